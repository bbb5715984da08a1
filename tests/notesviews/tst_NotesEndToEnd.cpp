// The real application under a real X server (Xvfb with openbox), driven by xdotool like a user:
// text typed into the notes without a title is still there after a SIGTERM and a restart; a note
// given a title is stored, and after a restart the notes tab shows it in its menu and opens it
// into the editor.
//
// Where a control sits is asked of the same views built in this process at the panel's size with
// the stored notes (never shown on the screen), so the test clicks what a user sees.

#include "AppProcess.h"
#include "AppRig.h"
#include "models/Note.h"
#include "ImageColors.h"
#include "models/NotesStore.h"
#include "notes/NoteMenuItem.h"
#include "notes/NotesEditorView.h"
#include "notes/NotesMenuView.h"
#include "notes/NotesTabFullView.h"
#include "panel/ExpandedView.h"
#include "panel/WendlarkViewPresenter.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
XServer *server = nullptr;

void screenshot(const QString &name, const QRect &crop)
{
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(shot.copy(crop).save(artifactPath(name)));
}

} // namespace

class tst_NotesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void untitledDraftSurvivesSigterm();
    void titledNoteIsStoredAndOpensAfterARestart();

private:
    QString socket() const { return m_rig->socket(); }
    QString settingsDir() const { return m_rig->settingsDir(); }
    AppProcess::Options options() const;
    QJsonObject storedDraft() const;
    QList<Note> storedNotes() const;
    // Starts the application, opens its panel and waits until the panel has the keyboard (keys
    // typed while the window manager is still handing it over reach the window before) and its
    // opening motion has settled (until then a tab that a shortcut opens is not shown yet, and
    // keys typed into it reach the terminal that had the keyboard).
    bool startWithTheKeyboard();
    // Where the notes tab's control that `find` picks lies on the screen now: the same views
    // are built here at the panel's size with the stored notes and the notes tab open, and asked.
    QPoint locate(const std::function<QWidget *(NotesTabFullView &)> &find) const;
    // The screen area of that control; empty when it is not shown.
    QRect locateArea(const std::function<QWidget *(NotesTabFullView &)> &find) const;

    std::unique_ptr<AppRig> m_rig;
};

void tst_NotesEndToEnd::initTestCase()
{
    // The views built to find controls have no daemon; their start failures say nothing here.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*=false"));
}

void tst_NotesEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
}

void tst_NotesEndToEnd::cleanup()
{
    m_rig.reset();
}

AppProcess::Options tst_NotesEndToEnd::options() const
{
    AppProcess::Options o = m_rig->options();
    return o;
}

QJsonObject tst_NotesEndToEnd::storedDraft() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return QJsonDocument::fromJson(disk.value(QStringLiteral("Wendlark.NotesDraft")).toByteArray())
        .object();
}

QList<Note> tst_NotesEndToEnd::storedNotes() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return Note::decodeList(disk.value(QStringLiteral("Wendlark.NotesList")).toByteArray())
        .value_or(QList<Note>{});
}

bool tst_NotesEndToEnd::startWithTheKeyboard()
{
    if (!m_rig->app.launch(options(), waitMs) || !m_rig->app.openPanel(waitMs))
        return false;
    const QByteArray panel = QByteArray::number(m_rig->app.panel());
    const bool keyboard = QTest::qWaitFor(
        [&] {
        return server->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                   .value_or(QByteArray())
                   .trimmed()
            == panel;
        },
        waitMs);
    // A user's eye and hand are slower than the motion.
    QTest::qWait(int(4 * 1000 * WendlarkViewPresenter::spring.settleSeconds()));
    return keyboard;
}

QPoint tst_NotesEndToEnd::locate(const std::function<QWidget *(NotesTabFullView &)> &find) const
{
    const QRect area = locateArea(find);
    return area.isEmpty() ? QPoint() : area.center();
}

QRect tst_NotesEndToEnd::locateArea(const std::function<QWidget *(NotesTabFullView &)> &find) const
{
    const QRect panel = m_rig->app.panelGeometry();
    StateFixture fixture;
    auto state = fixture.make();
    state->notesStore().setNotesList(storedNotes());
    state->tabs().openNotesTab();
    ExpandedView view(*state);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(panel.size());
    view.show();
    QCoreApplication::processEvents();
    auto *tab = view.findChild<NotesTabFullView *>();
    QWidget *widget = tab ? find(*tab) : nullptr;
    if (!widget || !widget->isVisible())
        return QRect();
    return QRect(panel.topLeft() + widget->mapTo(&view, QPoint(0, 0)), widget->size());
}

void tst_NotesEndToEnd::titledNoteIsStoredAndOpensAfterARestart()
{
    QVERIFY(startWithTheKeyboard());
    QVERIFY(server->key(QStringLiteral("ctrl+shift+n")));
    // The tab's editor takes the keyboard as the tab opens; the untitled text stays a draft.
    QVERIFY(server->type(QStringLiteral("milk")));
    QTRY_COMPARE_WITH_TIMEOUT(storedDraft().value(QStringLiteral("content")).toString(),
                              QStringLiteral("milk"), waitMs);
    QVERIFY(storedNotes().isEmpty());
    QVERIFY(server->key(QStringLiteral("Return")));
    QVERIFY(server->type(QStringLiteral("eggs")));
    const QPoint titleField = locate(
        [](NotesTabFullView &tab) -> QWidget * { return tab.titleField(); });
    QVERIFY(!titleField.isNull());
    QVERIFY(server->clickAt(titleField));
    QVERIFY(server->type(QStringLiteral("Groceries")));
    QTRY_VERIFY_WITH_TIMEOUT(storedNotes().size() == 1
                                 && storedNotes().constFirst().title == QLatin1String("Groceries"),
                             waitMs);
    QCOMPARE(storedNotes().constFirst().content, QStringLiteral("milk\neggs"));
    QVERIFY(m_rig->app.terminate(waitMs));
    QCOMPARE(storedNotes().size(), 1);
    const Note stored = storedNotes().constFirst();
    QCOMPARE(stored.title, QStringLiteral("Groceries"));
    QCOMPARE(stored.content, QStringLiteral("milk\neggs"));

    // After a restart the menu shows the note; picking it loads it into the editor, where typing
    // goes on at its end.
    QVERIFY(startWithTheKeyboard());
    QCOMPARE(storedNotes(), QList<Note>{stored});
    // The notes tab was in front at the quit, so it is in front again.
    const QPoint card = locate([&stored](NotesTabFullView &tab) -> QWidget * {
        for (NoteMenuItem *item : tab.menu()->items())
            if (item->note().id == stored.id)
                return item;
        return nullptr;
    });
    QVERIFY(!card.isNull());
    screenshot(QStringLiteral("notes-tab-after-restart.png"), m_rig->app.panelGeometry());
    QVERIFY(server->clickAt(card));
    const QPoint editor = locate([](NotesTabFullView &tab) -> QWidget * { return tab.editor(); });
    QVERIFY(server->clickAt(editor));
    QVERIFY(server->key(QStringLiteral("ctrl+End")));
    QVERIFY(server->type(QStringLiteral(" bread")));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes().value(0).content, QStringLiteral("milk\neggs bread"),
                              waitMs);
    QCOMPARE(storedNotes().size(), 1);
    QCOMPARE(storedNotes().constFirst().id, stored.id);
    QTest::qWait(300); // painted at most once per frame
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QVERIFY(shot.copy(m_rig->app.panelGeometry()).save(artifactPath(u"notes-tab-note-picked.png"_qs)));
    // What the picture shows: the picked note's row in the accent's tint over the band around it
    // (the band's colour is read beside the row, so the panel's translucency does not matter).
    const QRect row = locateArea([&stored](NotesTabFullView &tab) -> QWidget * {
        for (NoteMenuItem *item : tab.menu()->items())
            if (item->note().id == stored.id)
                return item;
        return nullptr;
    });
    QVERIFY(!row.isEmpty());
    const QColor band = shot.pixelColor(row.topLeft() - QPoint(0, 2));
    const QColor drawn = mostCommonColor(shot, row.adjusted(2, 2, -2, -2));
    StateFixture look;
    const QColor expected = over(look.make()->preferences().theme().accentTint(), band);
    QVERIFY2(nearColor(drawn, expected, 3),
             qPrintable(QStringLiteral("%1, expected %2").arg(drawn.name(), expected.name())));
}

void tst_NotesEndToEnd::untitledDraftSurvivesSigterm()
{
    QVERIFY(startWithTheKeyboard());
    QVERIFY(server->key(QStringLiteral("ctrl+shift+n")));
    QVERIFY(server->type(QStringLiteral("kept words")));
    QTRY_COMPARE_WITH_TIMEOUT(storedDraft().value(QStringLiteral("content")).toString(),
                              QStringLiteral("kept words"), waitMs);
    QVERIFY(m_rig->app.terminate(waitMs));
    QCOMPARE(storedDraft().value(QStringLiteral("content")).toString(), QStringLiteral("kept words"));

    // The next start reads the draft back and keeps it under its key.
    QVERIFY(m_rig->app.launch(options(), waitMs));
    QVERIFY(m_rig->app.terminate(waitMs));
    QCOMPARE(storedDraft().value(QStringLiteral("content")).toString(), QStringLiteral("kept words"));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_NotesEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_NotesEndToEnd.moc"
