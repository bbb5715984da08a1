/*
 * Drives the feedback form the way a user would, and checks three things: what the form shows,
 * what reaches the feedback folder, and when the form asks to be dismissed. Each test builds a
 * fresh Form, which owns the state fixture, the state and the shown view, and finds widgets by
 * their object names. A save is made to fail by putting a plain file where the feedback folder
 * belongs. While that happens, StdoutCapture collects the store's one-line complaint so it can be
 * checked and kept out of the test log. Appearance tests sample a single pixel of the Send plate,
 * and the last test saves screenshots of the empty, failed and thanked form.
 */
#include "about/FeedbackFormView.h"
#include "services/FeedbackEntry.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "StdoutCapture.h"
#include "TestDirs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Receives the file addresses the form asks the desktop to open, in place of a file manager.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // Every address handed to open, in call order, so a test can compare the whole list and catch
    // both a missing call and a repeated one.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this slot by the name given to setUrlHandler, with the address the
    // form asked to open.
    void open(const QUrl &url) { urls << url; }
};

// Members are built in declaration order, so the fixture exists before make() is called and the
// state exists before the view takes a reference to it. They are destroyed in reverse, so the view
// goes before the state it refers to.
struct Form {
    StateFixture fixture;
    std::unique_ptr<LarkState> state = fixture.make();
    FeedbackFormView view{*state};

    // Showing the view makes isVisible meaningful for its children; the visibility checks in the
    // tests depend on it.
    Form() { view.show(); }

    template<typename T>
    T *child(const char *name) const
    {
        // The widget is looked up by object name, so renaming a widget in the form breaks these
        // lookups.
        T *found = view.findChild<T *>(QLatin1String(name));
        // qFatal stops the whole run with the missing name, rather than letting a test dereference
        // null.
        if (!found)
            qFatal("the form has no %s", name);
        return found;
    }
    QLineEdit *name() const { return child<QLineEdit>("feedbackName"); }
    QLineEdit *email() const { return child<QLineEdit>("feedbackEmail"); }
    QPlainTextEdit *message() const { return child<QPlainTextEdit>("feedbackMessage"); }
    QAbstractButton *send() const { return child<QAbstractButton>("feedbackSend"); }
    QLabel *error() const { return child<QLabel>("feedbackError"); }
    QWidget *formContent() const { return child<QWidget>("feedbackFormContent"); }
    QWidget *success() const { return child<QWidget>("feedbackSuccess"); }

    // Sets the texts programmatically, which is enough to re-evaluate Send, as the enabled checks
    // after it show.
    void fill(const QString &n, const QString &e, const QString &m) const
    {
        name()->setText(n);
        email()->setText(e);
        message()->setPlainText(m);
    }
    void click(const char *button) const
    {
        // A real mouse click: a disabled button ignores it, which is how the tests prove a
        // disabled Send stores nothing.
        QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton);
    }

    QString folder() const { return fixture.feedbackFolder(); }
    QStringList savedFiles() const { return QDir(folder()).entryList(QDir::Files); }
    // Yields an entry only when exactly one file was saved, so a duplicate save, or a file left by
    // a failed save, also fails the callers' QVERIFY.
    std::optional<FeedbackEntry> onlySavedEntry() const
    {
        const QStringList files = savedFiles();
        if (files.size() != 1)
            return std::nullopt;
        QFile file(QDir(folder()).filePath(files.first()));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return FeedbackEntry::fromJson(file.readAll());
    }
    // A file where the feedback folder belongs: every save fails, whoever runs the test.
    void blockFolder() const
    {
        // The parent must exist first, or opening the blocker below would fail for a reason other
        // than the one under test.
        QDir().mkpath(QFileInfo(folder()).path());
        QFile blocker(folder());
        if (!blocker.open(QIODevice::WriteOnly))
            qFatal("cannot block the feedback folder");
    }
    // Removing the blocker lets the next save create the folder normally.
    void unblockFolder() const { QFile::remove(folder()); }
};

// The form's pixel in the middle of the left end of a button's plate, clear of its label.
QColor plateColour(Form &form, QAbstractButton *button)
{
    // The grab is in device pixels, so the logical point found below is scaled by the image's
    // device pixel ratio before sampling. For example, point (3, 12) becomes (6, 24) at ratio 2.
    const QImage shot = form.view.grab().toImage();
    const QPoint at = button->mapTo(&form.view, QPoint(3, button->height() / 2));
    return shot.pixelColor(at * shot.devicePixelRatio());
}

} // namespace

class tst_FeedbackFormView : public QObject {
    Q_OBJECT

private slots:
    void sendFollowsTheSubmitRules_data();
    void sendFollowsTheSubmitRules();
    void sendStoresTrimmedTextsAndShowsThanks();
    void failedSaveKeepsTheTextsAndShowsTheErrorUntilASaveWorks();
    void onlyCancelAndDoneDismiss();
    void sendPlateFollowsAppearanceAndState_data();
    void sendPlateFollowsAppearanceAndState();
    void leavesScreenshotsInBothAppearances();
};

// The rows pin the rule down. A name and a message are both needed and the e-mail is optional.
// Blank means spaces, tabs and Unicode spaces such as the no-break and ideographic ones. A message
// made only of line breaks still counts as text.
void tst_FeedbackFormView::sendFollowsTheSubmitRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("nothing typed") << ""
                                   << ""
                                   << "" << false;
    QTest::newRow("a name alone") << "Ada"
                                  << "ada@example.com"
                                  << "" << false;
    QTest::newRow("a message alone") << ""
                                     << "ada@example.com"
                                     << "Hello" << false;
    QTest::newRow("a name of spaces") << "   "
                                      << ""
                                      << "Hello" << false;
    QTest::newRow("a message of spaces and tabs") << "Ada"
                                                  << ""
                                                  << " \t \t " << false;
    QTest::newRow("no-break and ideographic spaces") << QString::fromUtf8("\u00a0\u3000\u2009") << ""
                                                     << "Hello" << false;
    QTest::newRow("a message of line breaks") << "Ada"
                                              << ""
                                              << "\n\n"
                                              << true;
    QTest::newRow("no e-mail") << "Ada"
                               << ""
                               << "Hello" << true;
    QTest::newRow("padded texts") << "\t Ada "
                                  << " ada@example.com "
                                  << " Hello\t" << true;
}

// Checks the button, the static canSubmit and a real click against the same expectation, so the
// widget and the rule cannot drift apart.
void tst_FeedbackFormView::sendFollowsTheSubmitRules()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, message);
    QFETCH(bool, enabled);

    Form form;
    // Send starts disabled before anything is typed, whatever the row.
    QVERIFY(!form.send()->isEnabled());
    form.fill(name, email, message);
    QCOMPARE(form.send()->isEnabled(), enabled);
    // canSubmit takes no e-mail, which matches the rows where the e-mail never changes the
    // outcome.
    QCOMPARE(FeedbackFormView::canSubmit(name, message), enabled);

    // A click reaches the store exactly when Send is enabled.
    form.click("feedbackSend");
    QCOMPARE(form.view.didSubmit(), enabled);
    // A disabled Send leaves no file, and an enabled one leaves exactly one.
    QCOMPARE(form.savedFiles().size(), enabled ? 1 : 0);

    if (!enabled) {
        // Taking the text away again disables Send once more.
        form.fill(QStringLiteral("Ada"), QString(), QStringLiteral("Hello"));
        QVERIFY(form.send()->isEnabled());
        form.message()->setPlainText(QStringLiteral(" \t"));
        QVERIFY(!form.send()->isEnabled());
    }
}

// The name is typed key by key rather than set, so the typing path enables Send too. The stored
// texts show the trimming: "  Ada Lovelace " becomes "Ada Lovelace", and the trailing ideographic
// space leaves the message.
void tst_FeedbackFormView::sendStoresTrimmedTextsAndShowsThanks()
{
    const QString previousVersion = QCoreApplication::applicationVersion();
    // The version is set before the form exists and put back right after the click, so the stored
    // "4.5.6" comes from the application and later tests see the old value.
    QCoreApplication::setApplicationVersion(QStringLiteral("4.5.6"));
    Form form;
    QSignalSpy dismissed(&form.view, &FeedbackFormView::dismissRequested);

    QTest::keyClicks(form.name(), QStringLiteral("  Ada Lovelace "));
    form.email()->setText(QStringLiteral(" ada@example.com\t"));
    form.message()->setPlainText(QString::fromUtf8("\t line one\nline two \u3000"));
    form.click("feedbackSend");
    QCoreApplication::setApplicationVersion(previousVersion);

    const std::optional<FeedbackEntry> entry = form.onlySavedEntry();
    QVERIFY(entry);
    QCOMPARE(entry->name(), QStringLiteral("Ada Lovelace"));
    QCOMPARE(entry->email(), QStringLiteral("ada@example.com"));
    QCOMPARE(entry->message(), QStringLiteral("line one\nline two"));
    QCOMPARE(entry->appVersion(), QStringLiteral("4.5.6"));

    QVERIFY(form.view.didSubmit());
    QVERIFY(form.success()->isVisible());
    QVERIFY(!form.formContent()->isVisible());
    // Sending swaps in the thanks, but only Done may close the form.
    QCOMPARE(dismissed.count(), 0);
}

// Blocks the folder, fails twice, then succeeds once unblocked, checking that each failure keeps
// the untrimmed texts and a usable Send.
void tst_FeedbackFormView::failedSaveKeepsTheTextsAndShowsTheErrorUntilASaveWorks()
{
    Form form;
    TempDir scratch;
    QSignalSpy dismissed(&form.view, &FeedbackFormView::dismissRequested);
    const QString name = QStringLiteral(" Ada ");
    const QString email = QStringLiteral("\tada@example.com ");
    const QString message = QStringLiteral(" Hello\n");
    form.fill(name, email, message);
    form.blockFolder();

    // A second attempt proves the failed state is stable, not a one-off.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A fresh capture for each attempt truncates the file, so each check sees only that
        // click's output.
        StdoutCapture capture(scratch.file(QStringLiteral("stdout")));
        form.click("feedbackSend");
        // The store prints its failure and the form still reports it through errored, both at
        // once.
        QVERIFY(capture.finish().startsWith("FeedbackStore: failed to write feedback-"));
        QVERIFY(form.view.errored());
        QVERIFY(form.error()->isVisible());
        QVERIFY(form.formContent()->isVisible());
        QVERIFY(!form.success()->isVisible());
        QCOMPARE(form.name()->text(), name);
        QCOMPARE(form.email()->text(), email);
        QCOMPARE(form.message()->toPlainText(), message);
        QVERIFY(form.send()->isEnabled());
    }

    form.unblockFolder();
    form.click("feedbackSend");
    QVERIFY(form.view.didSubmit());
    QVERIFY(form.success()->isVisible());
    QVERIFY(!form.formContent()->isVisible());
    const std::optional<FeedbackEntry> entry = form.onlySavedEntry();
    QVERIFY(entry);
    // After trimming, the stored message has lost its leading space but kept its trailing line
    // break.
    QCOMPARE(entry->message(), QStringLiteral("Hello\n"));
    // Closing is never triggered by a failure or by a success.
    QCOMPARE(dismissed.count(), 0);
}

void tst_FeedbackFormView::onlyCancelAndDoneDismiss()
{
    OpenedUrls opened;
    // Routes file addresses to OpenedUrls, so no real file manager opens during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    // The guard runs even when a QVERIFY returns early, so later tests never inherit the handler.
    auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

    Form form;
    QSignalSpy dismissed(&form.view, &FeedbackFormView::dismissRequested);
    form.click("feedbackCancel");
    // Cancel asks to be dismissed but hides nothing itself; the form content stays visible.
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(form.formContent()->isVisible());

    form.fill(QStringLiteral("Ada"), QString(), QStringLiteral("Hello"));
    form.click("feedbackSend");
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(form.success()->isVisible());

    // The folder is shown even after someone removed it, and showing it closes nothing.
    QVERIFY(QDir(QFileInfo(form.folder()).path()).removeRecursively());
    // Opening the folder recreates it first; the isDir check below depends on that.
    form.click("feedbackOpenFolder");
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(form.folder())});
    QVERIFY(QFileInfo(form.folder()).isDir());
    QCOMPARE(dismissed.count(), 1);

    form.click("feedbackDone");
    QCOMPARE(dismissed.count(), 2);
}

void tst_FeedbackFormView::sendPlateFollowsAppearanceAndState_data()
{
    // The expected colours are the button plate blended over the form background, matched per
    // channel with a tolerance of two.
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("expected");

    // The call-to-action colour, at 0.4 of itself while disabled, over the form's background.
    QTest::newRow("light, enabled") << Appearance::light << true << QColor(172, 219, 233);
    QTest::newRow("light, disabled") << Appearance::light << false << QColor(216, 235, 240);
    QTest::newRow("dark, enabled") << Appearance::dark << true << QColor(67, 81, 99);
    QTest::newRow("dark, disabled") << Appearance::dark << false << QColor(50, 58, 76);
}

void tst_FeedbackFormView::sendPlateFollowsAppearanceAndState()
{
    QFETCH(Appearance, appearance);
    QFETCH(bool, enabled);
    QFETCH(QColor, expected);

    // Each row builds its own form, so one row's appearance never carries over into the next.
    Form form;
    // The change arrives after the form was built, as a user's switch would.
    form.state->preferences().setAppearance(appearance);
    // The disabled rows leave the form empty, and an empty form keeps Send disabled.
    if (enabled)
        form.fill(QStringLiteral("Ada"), QString(), QStringLiteral("Hello"));
    const QColor seen = plateColour(form, form.send());
    // Two units per channel absorb rounding in blending and antialiasing.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    QVERIFY2(near(seen.red(), expected.red()) && near(seen.green(), expected.green())
                 && near(seen.blue(), expected.blue()),
             qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), expected.name())));
}

// Saves three screenshots for each appearance, and checks after each one what the picture should
// show, so a saved image is never of the wrong state.
void tst_FeedbackFormView::leavesScreenshotsInBothAppearances()
{
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        const QString look = appearance == Appearance::dark ? QStringLiteral("dark")
                                                            : QStringLiteral("light");
        Form form;
        TempDir scratch;
        form.state->preferences().setAppearance(appearance);
        const QImage empty = form.view.grab().toImage();
        // The file name carries the appearance, so the dark and light pictures do not overwrite
        // each other.
        QVERIFY(empty.save(artifactPath(QStringLiteral("feedback-form-empty-%1.png").arg(look))));
        // What each picture shows, read back: the empty form with nothing to send, ...
        QVERIFY(form.formContent()->isVisible() && !form.success()->isVisible());
        QVERIFY(!form.error()->isVisible());
        QVERIFY(!form.send()->isEnabled());

        form.fill(
            QStringLiteral("Ada Lovelace"), QString(),
            QStringLiteral("The panel is lovely.\nCould the notes tab remember its scroll position?"));
        form.blockFolder();
        {
            // The scope ends the capture right after the click, keeping the store's failure line
            // out of the test log.
            StdoutCapture capture(scratch.file(QStringLiteral("stdout")));
            form.click("feedbackSend");
        }
        QVERIFY(form.view.errored());
        const QImage errored = form.view.grab().toImage();
        QVERIFY(errored.save(artifactPath(QStringLiteral("feedback-form-error-%1.png").arg(look))));
        // ... the filled form with the reason it was not saved, ...
        QVERIFY(form.error()->isVisible() && !form.error()->text().isEmpty());
        QCOMPARE(form.name()->text(), QStringLiteral("Ada Lovelace"));
        // The filled form with its error must look different from the empty one.
        QVERIFY(errored != empty);

        form.unblockFolder();
        form.click("feedbackSend");
        QVERIFY(form.view.didSubmit());
        // The thank-you view fades in; its effect goes once it is opaque.
        QTRY_VERIFY_WITH_TIMEOUT(form.success()->graphicsEffect() == nullptr,
                                 10 * FeedbackFormView::successFadeMs);
        const QImage thanks = form.view.grab().toImage();
        QVERIFY(thanks.save(artifactPath(QStringLiteral("feedback-form-thanks-%1.png").arg(look))));
        // ... and the thanks in place of the form.
        QVERIFY(form.success()->isVisible() && !form.formContent()->isVisible());
        // The thanks picture must differ from the error picture, so the swap really happened.
        QVERIFY(thanks != errored);
    }
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_FeedbackFormView)
#include "tst_FeedbackFormView.moc"
