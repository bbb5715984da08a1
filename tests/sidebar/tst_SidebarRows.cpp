/*
 * Tests for the sidebar's row widgets: the session row, the notes row and the help row. Each slot
 * builds a row from a fixture state's session, or stands one alone, then drives it with synthetic
 * hover, click and context-menu events. It checks geometry, theme colours, title cutting, emitted
 * signals and the sheets the rows open. Slots with a _data twin run once per table row through
 * QFETCH. Status cases use the shell fixture, whose daemon lets bringTo move a session into a real
 * status.
 */
#include "models/TerminalSession.h"
#include "TabStatusFixture.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/tabs/HelpTabRow.h"
#include "views/controls/LarkSheet.h"
#include "views/tabs/NotesTabRow.h"
#include "views/tabs/SidebarTabRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Sends Enter at the centre, or a bare Leave, straight to the widget, so hover state changes at
// once without moving the real pointer and can be checked on the next line.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QEnterEvent enter(at, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &enter);
    } else {
        // A Leave event carries no position, so a plain QEvent is enough.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

bool endsOnCharacterBoundary(const QString &whole, const QString &prefix)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    // Positions count UTF-16 code units, matching QString::size, so an emoji's surrogate pair
    // counts as two.
    finder.setPosition(prefix.size());
    return finder.isAtBoundary();
}

} // namespace

class tst_SidebarRows : public QObject {
    Q_OBJECT

private slots:
    // The sidebar's dot: the top bar's colours for idle, live and attn, but a grey dot without
    // glow for an ended shell; glow and pulse only where a shell is at work or waiting.
    void dotFollowsEffectiveStatus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("glows");
        QTest::addColumn<bool>("pulses");
        // Each status is added once per appearance, giving eight rows named like "dark idle".
        for (bool dark : {true, false}) {
            const char *look = dark ? "dark" : "light";
            QTest::addRow("%s idle", look) << dark << SessionStatus::idle << "dotIdle" << false << false;
            QTest::addRow("%s live", look) << dark << SessionStatus::live << "dotLive" << true << false;
            QTest::addRow("%s attn", look) << dark << SessionStatus::attn << "dotAttn" << true << true;
            QTest::addRow("%s dead", look) << dark << SessionStatus::dead << "fgMute" << false << false;
        }
    }
    void dotFollowsEffectiveStatus()
    {
        QFETCH(bool, dark);
        QFETCH(SessionStatus, status);
        QFETCH(QString, colour);
        QFETCH(bool, glows);
        QFETCH(bool, pulses);
        const LarkTheme theme(dark, std::nullopt);
        // Maps the table's colour names to this theme's colours, so the data table can hold plain
        // strings.
        const QHash<QString, QColor> named{{"dotIdle", theme.dotIdle()},
                                           {"dotLive", theme.dotLive()},
                                           {"dotAttn", theme.dotAttn()},
                                           {"fgMute", theme.fgMute()}};
        // dotLook is static, so the mapping is checked without building a widget.
        const auto look = SidebarTabRow::dotLook(status, theme);
        QCOMPARE(look.color, named.value(colour));
        QVERIFY(look.color != theme.dotDead());
        QCOMPARE(look.glow.has_value(), glows);
        if (glows) {
            QCOMPARE(look.glow->rgb(), look.color.rgb());
            // The glow repeats the dot's RGB at about 0.53 of its alpha, within 0.01; a fully
            // opaque dot gives a glow alpha near 0.53.
            QVERIFY(qAbs(look.glow->alphaF() - look.color.alphaF() * 0.53) < 0.01);
        }
        QCOMPARE(look.followsPulse, pulses);
    }

    // 32 high and as wide as given; the close mark exists only while active or hovered, and
    // while it is absent the title reaches the trailing padding.
    void rowGeometryFollowsHoverAndActive()
    {
        StateFixture f;
        auto state = f.make();
        TerminalSession *session = state->tabs().sessions().first();
        SidebarTabRow row(*session);
        // Asked for 40 high, the row stays 32: height is fixed, width follows the request.
        row.resize(164, 40);
        QCOMPARE(row.height(), 32);
        QCOMPARE(row.width(), 164);
        QVERIFY(!row.hasCloseMark());
        // titleRect's right edge is inclusive, hence the +1. At 164 wide, the title ends exactly
        // at 164 minus the padding while no close mark is shown.
        QCOMPARE(row.titleRect().right() + 1, row.width() - SidebarRowFrame::padding);
        QCOMPARE(row.titleFont(), LarkType::body());

        hover(&row, true);
        QVERIFY(row.hasCloseMark());
        QCOMPARE(row.closeMarkRect().size(), QSizeF(16, 16));
        // closeMarkRect is a QRectF, whose right() is x plus width, so it matches the padded edge
        // without the +1.
        QCOMPARE(row.closeMarkRect().right(), qreal(row.width() - SidebarRowFrame::padding));
        QVERIFY(row.titleRect().right() < row.closeMarkRect().left());
        hover(&row, false);
        QVERIFY(!row.hasCloseMark());

        // Being active alone brings back the close mark and switches the font to the emphasised
        // body face.
        row.setActive(true);
        QVERIFY(row.hasCloseMark());
        QCOMPARE(row.titleFont(), LarkType::bodyEmph());
    }

    // The title is cut by its width only, at the end, never inside a character.
    void titleIsCutByWidth_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("whole");
        // Whether these fit depends on the body font's advance for narrow letters at the 164-wide
        // row.
        QTest::addRow("23 narrow characters that fit") << QString(23, QLatin1Char('i')) << true;
        QTest::addRow("30 narrow characters that fit") << QString(30, QLatin1Char('l')) << true;
        QTest::addRow("wide letters") << QString(40, QLatin1Char('W')) << false;
        // Skin-tone and joiner sequences span several code units each, so a cut by code units
        // could split one; the boundary check below catches that.
        QTest::addRow("emoji with modifiers") << QString::fromUtf8(
            "build 👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻👩🏽‍💻")
                                              << false;
        QTest::addRow("combining marks") << QString::fromUtf8("e\u0301").repeated(40) << false;
    }
    void titleIsCutByWidth()
    {
        QFETCH(QString, title);
        QFETCH(bool, whole);
        StateFixture f;
        auto state = f.make();
        TerminalSession *session = state->tabs().sessions().first();
        session->setTitle(title);
        SidebarTabRow row(*session);
        row.resize(164, 32);
        const QString shown = row.displayedTitle();
        // Holds for every case, whole or cut: the shown text's advance fits inside the title rect.
        QVERIFY(QFontMetrics(row.titleFont()).horizontalAdvance(shown) <= row.titleRect().width());
        if (whole) {
            QCOMPARE(shown, title);
            return;
        }
        // A cut title ends in U+2026. What precedes it must be a leading part of the title and end
        // on a grapheme boundary.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        const QString kept = shown.chopped(1);
        QVERIFY(title.startsWith(kept));
        QVERIFY(endsOnCharacterBoundary(title, kept));
    }

    // Background: L3 active, L1 hovered, else clear; the active row casts its shadow only in the
    // dark appearance; the title colour follows only the active flag.
    void rowColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("dark") << true;
        QTest::addRow("light") << false;
    }
    void rowColours()
    {
        QFETCH(bool, dark);
        const LarkTheme theme(dark, std::nullopt);
        StateFixture f;
        auto state = f.make();
        SidebarTabRow row(*state->tabs().sessions().first());
        row.setDark(dark);
        row.resize(164, 32);
        // Neither hovered nor active, the background is fully transparent.
        QCOMPARE(row.background().alpha(), 0);
        QCOMPARE(row.titleColor(), theme.fgMid());
        hover(&row, true);
        QCOMPARE(row.background(), theme.L1());
        QCOMPARE(row.titleColor(), theme.fgMid());
        // Hover alone never casts a shadow, in either appearance.
        QVERIFY(!row.castsShadow());
        row.setActive(true);
        QCOMPARE(row.background(), theme.L3());
        QCOMPARE(row.titleColor(), theme.fg());
        // The shadow needs both the active flag and the dark appearance.
        QCOMPARE(row.castsShadow(), dark);
    }

    // The notes row always has its close mark and keeps its content colour on hover; the help
    // row always looks active and ignores hover.
    void notesAndHelpRowsLook()
    {
        // Neither row gets setDark before the checks, so both are compared against the dark theme.
        const LarkTheme theme(true, std::nullopt);
        NotesTabRow notes;
        notes.resize(164, 32);
        QVERIFY(notes.hasCloseMark());
        QCOMPARE(notes.titleFont(), LarkType::bodyEmph());
        QCOMPARE(notes.displayedTitle(), QStringLiteral("My Notes"));
        // The notes row's title stays fgMid both before and during hover, and turns fg only when
        // active.
        QCOMPARE(notes.titleColor(), theme.fgMid());
        hover(&notes, true);
        QCOMPARE(notes.background(), theme.L1());
        QCOMPARE(notes.titleColor(), theme.fgMid());
        notes.setActive(true);
        QCOMPARE(notes.background(), theme.L3());
        QCOMPARE(notes.titleColor(), theme.fg());

        HelpTabRow help;
        help.resize(164, 32);
        QVERIFY(help.hasCloseMark());
        QCOMPARE(help.displayedTitle(), QStringLiteral("CL Help"));
        // The help row shows the L3 background and a shadow without setActive; hover leaves it
        // unchanged.
        QCOMPARE(help.background(), theme.L3());
        QVERIFY(help.castsShadow());
        hover(&help, true);
        QCOMPARE(help.background(), theme.L3());
        // The light appearance drops its shadow, the same rule rowColours checks for session rows.
        help.setDark(false);
        QVERIFY(!help.castsShadow());
    }

    // Clicks: the body selects (the help row's body does nothing), the close mark closes the
    // notes and help tabs at once, and a secondary click opens no menu on either.
    void notesAndHelpRowClicks()
    {
        QWidget window;
        // The rows are children of a shown window, so simulated mouse and context-menu events
        // reach them.
        auto *notes = new NotesTabRow(&window);
        auto *help = new HelpTabRow(&window);
        notes->setGeometry(0, 0, 164, 32);
        help->setGeometry(0, 40, 164, 32);
        window.show();
        QSignalSpy notesSelect(notes, &NotesTabRow::selectRequested);
        QSignalSpy notesClose(notes, &NotesTabRow::closeRequested);
        QSignalSpy helpClose(help, &HelpTabRow::closeRequested);
        QSignalSpy helpBody(help, &SidebarRowFrame::bodyClicked);

        // A body click at x 80 selects. The close-mark click emits close and no second select, so
        // each count is 1.
        QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(80, 16));
        QTest::mouseClick(notes, Qt::LeftButton, {}, notes->closeMarkRect().center().toPoint());
        QCOMPARE(notesSelect.size(), 1);
        QCOMPARE(notesClose.size(), 1);

        QTest::mouseClick(help, Qt::LeftButton, {}, help->closeMarkRect().center().toPoint());
        QCOMPARE(helpClose.size(), 1);
        // HelpTabRow declares no selectRequested signal at all, so indexOfSignal yields -1.
        QCOMPARE(help->metaObject()->indexOfSignal("selectRequested()"), -1);

        // Both pointers are cast to QWidget so the initializer list has a single element type.
        for (QWidget *row : {static_cast<QWidget *>(notes), static_cast<QWidget *>(help)}) {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(40, 16),
                                        row->mapToGlobal(QPoint(40, 16)));
            QApplication::sendEvent(row, &menuEvent);
            // A secondary click must leave no QMenu child on either row.
            QVERIFY(row->findChildren<QMenu *>().isEmpty());
        }
    }

    // Through the menu: "Rename Tab" shows the full title; the typed name is trimmed of spaces
    // and tabs, and a blank one changes nothing.
    void renameFromTheMenu_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Only the ends are trimmed of spaces and tabs; the double space inside is kept.
        QTest::addRow("trimmed") << " \t build  logs \t"
                                 << "build  logs";
        // Input made only of spaces and tabs trims to empty, and the row then emits nothing.
        QTest::addRow("blank") << " \t  "
                               << "";
    }
    void renameFromTheMenu()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        StateFixture f;
        auto state = f.make();
        TerminalSession *session = state->tabs().sessions().first();
        // The title is long enough that the row shows it cut, while the rename field must hold it
        // in full.
        const QString full = QStringLiteral("a long title that the row cuts at its end for sure");
        session->setTitle(full);
        QWidget window;
        auto *row = new SidebarTabRow(*session, &window);
        row->setGeometry(0, 0, 164, 32);
        window.show();
        QSignalSpy renamed(row, &SidebarTabRow::renameRequested);

        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(40, 16),
                                    row->mapToGlobal(QPoint(40, 16)));
        QApplication::sendEvent(row, &menuEvent);
        // The menu is found by object name as a child of the row, after the context event built
        // it.
        auto *menu = row->findChild<QMenu *>(QStringLiteral("sidebarTabRowMenu"));
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Rename Tab"));
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Close Tab"));
        actions.at(0)->trigger();

        LarkSheet *sheet = LarkSheet::openOver(row);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Rename Tab"));
        QLineEdit *field = sheet->field();
        QCOMPARE(field->text(), full);
        field->setText(typed);
        // The QPointer turns null once the sheet is deleted after the button click. QTRY_VERIFY
        // waits, since deletion may be deferred.
        QPointer<LarkSheet> guard(sheet);
        sheet->button(QStringLiteral("Rename"))->click();
        QTRY_VERIFY(!guard);
        // A blank name emits nothing; otherwise one signal carries the trimmed text.
        QCOMPARE(renamed.size(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty())
            QCOMPARE(renamed.first().first().toString(), expected);
    }

    // The close mark asks first while the stored status has a process at work (also for an
    // acknowledged attention), and closes idle and dead sessions at once.
    void closeMarkFollowsStoredStatus_data()
    {
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QString>("tail");
        // An empty tail means the close mark closes at once and no sheet opens.
        QTest::addRow("idle") << SessionStatus::idle << false << "";
        QTest::addRow("dead") << SessionStatus::dead << false << "";
        QTest::addRow("live") << SessionStatus::live << false
                              << " is still running sleep. Closing it will end sleep.";
        QTest::addRow("attn") << SessionStatus::attn << false
                              << " is waiting on you. Closing it will end the process without saving.";
        QTest::addRow("acknowledged attn")
            << SessionStatus::attn << true
            << " is waiting on you. Closing it will end the process without saving.";
    }
    void closeMarkFollowsStoredStatus()
    {
        QFETCH(SessionStatus, status);
        QFETCH(bool, acknowledged);
        QFETCH(QString, tail);
        ShellStateFixture f;
        // bringTo needs the shell daemon, so the case stops here if it did not start.
        QVERIFY(f.daemonStarted);
        auto state = f.make();
        TerminalSession *session = state->tabs().sessions().first();
        session->setTitle(QStringLiteral("zsh"));
        QVERIFY(bringTo(session, status));
        session->setAttnAcknowledged(acknowledged);
        QWidget window;
        auto *row = new SidebarTabRow(*session, &window);
        row->setGeometry(0, 0, 164, 32);
        // Set active so the close mark exists without hovering.
        row->setActive(true);
        window.show();
        QSignalSpy closed(row, &SidebarTabRow::closeRequested);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->closeMarkRect().center().toPoint());
        if (tail.isEmpty()) {
            QCOMPARE(closed.size(), 1);
            QVERIFY(!LarkSheet::openOver(row));
            return;
        }
        QCOMPARE(closed.size(), 0);
        LarkSheet *box = LarkSheet::openOver(row);
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("Close Tab?"));
        // The message is the quoted title followed by the status's tail, for example "\"zsh\" is
        // still running sleep. Closing it will end sleep.".
        QCOMPARE(box->message(), QStringLiteral("\"zsh\"") + tail);
        // Confirming in the sheet emits closeRequested exactly once.
        box->button(QStringLiteral("Close Tab"))->click();
        QCOMPARE(closed.size(), 1);
    }

    // A session already waiting when the row is first shown pulses at once; acknowledging it
    // stops the pulse and shows a steady live dot with its glow.
    void attentionPulsesUntilAcknowledged()
    {
        ShellStateFixture f;
        QVERIFY(f.daemonStarted);
        auto state = f.make();
        TerminalSession *session = state->tabs().sessions().first();
        QVERIFY(bringTo(session, SessionStatus::attn));
        // The row is built after the session is already waiting, so the pulse must start at
        // construction, not only on a status change.
        SidebarTabRow row(*session);
        QVERIFY(row.isPulsing());
        session->setAttnAcknowledged(true);
        QCOMPARE(session->effectiveStatus(), SessionStatus::live);
        QVERIFY(!row.isPulsing());
        // After the pulse stops, the dot returns to full opacity; QTRY allows for a fade.
        QTRY_COMPARE(row.dotOpacity(), 1.0);
    }

    // The sidebar does not reorder: pressing and dragging a row starts nothing and selects it
    // only on release inside.
    void draggingARowStartsNoDrag()
    {
        StateFixture f;
        auto state = f.make();
        QWidget window;
        auto *row = new SidebarTabRow(*state->tabs().sessions().first(), &window);
        row->setGeometry(0, 0, 164, 32);
        window.show();
        QSignalSpy selected(row, &SidebarTabRow::selectRequested);
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, 16));
        // The pointer moves far below the 32-high row while the button is held.
        QTest::mouseMove(row, QPoint(40, 200));
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, 200));
        // A release outside the row selects nothing.
        QCOMPARE(selected.size(), 0);
        // No QDrag object is created under the window.
        QVERIFY(window.findChildren<QDrag *>().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication these widgets need and runs every slot in turn.
QTEST_MAIN(tst_SidebarRows)
#include "tst_SidebarRows.moc"
