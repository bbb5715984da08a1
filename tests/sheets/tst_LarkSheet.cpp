// The in-panel sheet on its own (offscreen): one sheet at a time per panel, the keys that answer
// it, the keyboard focus held inside and given back to the widget that had it, and a title shown
// whole however long.

#include "style/LarkTheme.h"
#include "views/controls/LarkSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace wendlark;

namespace {

const LarkTheme dark(true, std::nullopt);

// A panel as the sheets meet it: a window whose card is the sheets' host, with a stand-in for
// the terminal that has the keyboard and another control that must never get it by accident.
struct Panel {
    QWidget window;
    QWidget *card = new QWidget(&window);
    QLineEdit *terminal = new QLineEdit(card);
    QLineEdit *other = new QLineEdit(card);
    bool active = false;

    Panel()
    {
        window.resize(450, 600);
        card->setGeometry(window.rect());
        LarkSheet::makeHost(card);
        terminal->setGeometry(10, 40, 300, 300);
        other->setGeometry(10, 10, 100, 20);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        terminal->setFocus();
    }

    LarkSheet *ask(QWidget *anchor, int defaultButton = 1, bool field = false)
    {
        LarkSheet::Content content;
        content.title = QStringLiteral("Close Tab?");
        content.message = QStringLiteral(
            "\"zsh\" has a process still running. Closing it will end the process.");
        if (field)
            content.field = LarkSheet::Field{QStringLiteral("Tab name"), QStringLiteral("Tab name"),
                                             QStringLiteral("zsh")};
        content.buttons = {{QStringLiteral("Close Tab"), LarkSheet::Role::destructive},
                           {QStringLiteral("Cancel"), LarkSheet::Role::cancel}};
        content.defaultButton = defaultButton;
        return LarkSheet::open(anchor, content, dark);
    }

    int visibleSheets() const
    {
        int count = 0;
        for (LarkSheet *sheet : window.findChildren<LarkSheet *>())
            count += sheet->isVisible() ? 1 : 0;
        return count;
    }
};

} // namespace

class tst_LarkSheet : public QObject {
    Q_OBJECT

private slots:
    void oneSheetAtATimePerPanel()
    {
        Panel panel;
        QVERIFY(panel.active);
        auto *deep = new QWidget(panel.card);
        LarkSheet *first = panel.ask(panel.terminal);
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), panel.card);
        QCOMPARE(first->geometry(), panel.card->rect());
        // Asked again, from anywhere in the panel: nothing new, the open one comes forward.
        panel.other->setFocus(); // as if something had taken the focus meanwhile
        deep->raise();
        QCOMPARE(panel.ask(deep), nullptr);
        QCOMPARE(panel.ask(panel.terminal), nullptr);
        QCOMPARE(panel.visibleSheets(), 1);
        QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(panel.card->children().last(), first); // on top

        // Another panel has its own.
        Panel second;
        QVERIFY(second.ask(second.terminal));
        QCOMPARE(panel.visibleSheets(), 1);

        // Once answered, the next request opens a new one at once.
        first->cancel();
        LarkSheet *next = panel.ask(panel.terminal);
        QVERIFY(next);
        QVERIFY(next != first);
    }

    void keysAnswerIt_data()
    {
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<bool>("field");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("answer");

        const int tab = Qt::Key_Tab;
        const int backtab = Qt::Key_Backtab;
        QTest::newRow("Return chooses the default") << 0 << false << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("Enter chooses the default") << 1 << false << QList<int>{Qt::Key_Enter} << 1;
        QTest::newRow("Escape chooses cancel, not the default")
            << 0 << false << QList<int>{Qt::Key_Escape} << 1;
        QTest::newRow("Return chooses the focused button")
            << 1 << false << QList<int>{backtab, Qt::Key_Return} << 0;
        QTest::newRow("Space presses the focused button")
            << 1 << false << QList<int>{backtab, Qt::Key_Space} << 0;
        QTest::newRow("Tab stays among the sheet's buttons")
            << 0 << false << QList<int>{tab, tab, tab, Qt::Key_Return} << 1;
        QTest::newRow("Return in the field chooses the default")
            << 0 << true << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("Tab from the field to the buttons and round")
            << 0 << true << QList<int>{tab, tab, tab, tab, Qt::Key_Space} << 0;
        QTest::newRow("Escape in the field cancels") << 0 << true << QList<int>{Qt::Key_Escape} << 1;
    }

    void keysAnswerIt()
    {
        QFETCH(int, defaultButton);
        QFETCH(bool, field);
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);

        Panel panel;
        QVERIFY(panel.active);
        LarkSheet *sheet = panel.ask(panel.terminal, defaultButton, field);
        QSignalSpy answered(sheet, &LarkSheet::answered);
        QCOMPARE(QApplication::focusWidget(),
                 field ? static_cast<QWidget *>(sheet->field()) : sheet->defaultButton());
        for (const int key : keys) {
            QVERIFY2(sheet->isAncestorOf(QApplication::focusWidget()), "the focus left the sheet");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toInt(), answer);
        QVERIFY(!LarkSheet::openOver(panel.card));
    }

    void theFocusGoesBackToTheWidgetThatHadIt()
    {
        Panel panel;
        QVERIFY(panel.active);
        LarkSheet *sheet = panel.ask(panel.terminal, 1, true);
        QSignalSpy answered(sheet, &LarkSheet::answered);
        // Typed keys are the field's, not the terminal's.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("build"));
        QCOMPARE(sheet->field()->text(), QStringLiteral("build"));
        QVERIFY(panel.terminal->text().isEmpty());
        // The focus is back before the answer is told.
        connect(sheet, &LarkSheet::answered, this,
                [&] { QCOMPARE(QApplication::focusWidget(), panel.terminal); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().at(1).toString(), QStringLiteral("build"));
        QCOMPARE(QApplication::focusWidget(), panel.terminal);

        // What had it is gone by the time the sheet closes: the panel's card takes it, not the
        // next control in the window.
        sheet = panel.ask(panel.terminal);
        delete panel.terminal;
        sheet->cancel();
        QCOMPARE(QApplication::focusWidget(), panel.card);
    }

    void theTitleIsShownWholeAndTheFieldLabelled()
    {
        Panel panel;
        panel.window.resize(260, 400);
        panel.card->setGeometry(panel.window.rect());
        LarkSheet::Content content;
        content.title = QStringLiteral("Delete Note? ") + QString(60, QLatin1Char('x'))
                      + QStringLiteral(" end of the title");
        content.field = LarkSheet::Field{QStringLiteral("Tab name"), QStringLiteral("Tab name"), {}};
        content.buttons = {{QStringLiteral("OK"), LarkSheet::Role::cancel}};
        LarkSheet *sheet = LarkSheet::open(panel.terminal, content, dark);
        QApplication::processEvents();
        QLabel *title = sheet->titleLabel();
        QCOMPARE(title->text(), content.title);
        // Wrapped onto as many lines as it takes, never cut.
        QVERIFY(title->wordWrap());
        QVERIFY(title->height() >= title->heightForWidth(title->width()));
        QVERIFY(title->height() > QFontMetrics(title->font()).height());
        QVERIFY(sheet->rect().contains(sheet->cardGeometry()));
        QVERIFY(sheet->fieldLabel()->isVisible());
        QCOMPARE(sheet->fieldLabel()->buddy(), sheet->field());
        QCOMPARE(sheet->field()->accessibleName(), QStringLiteral("Tab name"));
        // It follows the panel's size.
        panel.card->resize(400, 300);
        QCOMPARE(sheet->geometry(), panel.card->rect());
        QVERIFY(sheet->rect().contains(sheet->cardGeometry()));
    }
};

QTEST_MAIN(tst_LarkSheet)

#include "tst_LarkSheet.moc"
