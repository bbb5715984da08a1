// The rules that the top bar's tabs and the sidebar's rows share: what closing asks, how a new
// name is cleaned, how titles are cut (never inside a character), the text a
// dragged tab carries, and when the attention dot pulses.

#include "base/SpaceTrim.h"
#include "about/FeedbackFormView.h"
#include "style/LarkType.h"
#include "views/tabs/TabDialogs.h"
#include "views/tabs/TabRules.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTextBoundaryFinder>

#include <optional>

using namespace wendlark;

// Tests the shared tab rules as plain functions on strings and UUIDs, plus the AttentionPulse
// timer; each _data slot lists rows and the matching slot compares TabRules results with them. The
// helpers build titles from repeated one-grapheme pieces and check cut points with a grapheme
// QTextBoundaryFinder, so a character here is a user-perceived character, not a QChar. The trim
// rows also drive SpaceTrim and FeedbackFormView::canSubmit, tying all three to one trimming rule.
Q_DECLARE_METATYPE(wendlark::SessionStatus)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Concatenates piece times times; zero or fewer gives an empty string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Asks a grapheme boundary finder whether position falls between user-perceived characters of
// whole.
bool endsOnCharacterBoundary(const QString &whole, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// A single QChar, so chopped(1) removes exactly the ellipsis from a cut title.
const QString ellipsis(QChar(0x2026));

} // namespace

class tst_TabRules : public QObject {
    Q_OBJECT

private slots:
    // Without a program name, idle, dead and live all get the same running-process warning, and
    // only attn says it is waiting. With a name, both live and attn name the program twice.
    void closeQuestionNamesWhatRuns_data()
    {
        QTest::addColumn<SessionStatus>("stored");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("message");

        // A null QString as the program gives the unnamed wording.
        const QString unknown;
        QTest::newRow("idle") << SessionStatus::idle << unknown
                              << "\"zsh\" has a process still running. Closing it will end the process.";
        QTest::newRow("dead") << SessionStatus::dead << unknown
                              << "\"zsh\" has a process still running. Closing it will end the process.";
        QTest::newRow("live") << SessionStatus::live << unknown
                              << "\"zsh\" has a process still running. Closing it will end the process.";
        QTest::newRow("attn")
            << SessionStatus::attn << unknown
            << "\"zsh\" is waiting on you. Closing it will end the process without saving.";
        // The daemon named what runs: the question names it.
        QTest::newRow("live, named") << SessionStatus::live << "make"
                                     << "\"zsh\" is still running make. Closing it will end make.";
        QTest::newRow("attn, named")
            << SessionStatus::attn << "vim"
            << "\"zsh\" is waiting on you in vim. Closing it will end vim without saving.";
    }

    void closeQuestionNamesWhatRuns()
    {
        QFETCH(SessionStatus, stored);
        QFETCH(QString, program);
        QFETCH(QString, message);

        // The title is the same for every row.
        QCOMPARE(TabRules::closeConfirmationTitle(), QStringLiteral("Close Tab?"));
        QCOMPARE(TabRules::closeConfirmationMessage(QStringLiteral("zsh"), stored, program), message);
    }

    // One rule for every field that trims: tabs and every Unicode space separator come off both
    // ends, line breaks and what is not a space stay; the feedback form's fields follow it too.
    void renameTrimsEveryUnicodeSpace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored");

        QTest::newRow("plain") << "build" << std::optional<QString>("build");
        QTest::newRow("spaces and tabs around") << " \t build \t" << std::optional<QString>("build");
        QTest::newRow("inner spaces kept") << "  my  server  " << std::optional<QString>("my  server");
        QTest::newRow("line breaks are not trimmed") << "\nname\n" << std::optional<QString>("\nname\n");
        // Rows where nothing is left after trimming expect nullopt, meaning the rename is refused.
        QTest::newRow("only spaces and tabs") << " \t  \t" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("only no-break spaces")
            << QStringLiteral("\u00a0\u00a0\u00a0") << std::optional<QString>();
        QTest::newRow("only ideographic, em, thin and narrow no-break spaces")
            << QStringLiteral("\u3000\u2003\u2009\u202f\u205f\u1680") << std::optional<QString>();
        QTest::newRow("unicode spaces around, inner no-break space kept")
            << QStringLiteral("\u00a0\u2002db\u00a0box\u3000\t")
            << std::optional<QString>(QStringLiteral("db\u00a0box"));
        QTest::newRow("a line separator is a line break")
            << QStringLiteral("\u2028name\u2028")
            << std::optional<QString>(QStringLiteral("\u2028name\u2028"));
        // U+200B is a format character, not a space separator, so it survives and the title is
        // kept.
        QTest::newRow("a zero-width space is no space")
            << QStringLiteral("\u200b") << std::optional<QString>(QStringLiteral("\u200b"));
    }

    void renameTrimsEveryUnicodeSpace()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, stored);
        // Each row checks three users of the rule: renamedTitle; SpaceTrim::trimmed, which gives
        // empty text where renamedTitle refuses; and canSubmit, which accepts the typed name only
        // when something remains.
        QCOMPARE(TabRules::renamedTitle(typed), stored);
        QCOMPARE(SpaceTrim::trimmed(typed), stored.value_or(QString()));
        QCOMPARE(FeedbackFormView::canSubmit(typed, QStringLiteral("message")), stored.has_value());
    }

    void cutByCharactersKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("count");

        // Each piece is one user-perceived character built from several code units (combining
        // marks, a ZWJ family, a skin-tone modifier, a regional-indicator flag), plus one CJK
        // ideograph.
        const QString combining = QStringLiteral("e\u0301\u0323");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
        const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
        const QString wide = QStringLiteral("\u6F22");
        // The counts sit around the limit of 22: 21 and 22 fit, and 23 and 40 must be cut.
        for (int count : {21, 22, 23, 40}) {
            const QByteArray n = QByteArray::number(count);
            QTest::newRow("ascii " + n) << "a" << count;
            QTest::newRow("combining marks " + n) << combining << count;
            QTest::newRow("emoji ZWJ sequence " + n) << family << count;
            QTest::newRow("emoji with modifier " + n) << thumb << count;
            QTest::newRow("flag " + n) << flag << count;
            QTest::newRow("wide CJK " + n) << wide << count;
        }
        // Zero pieces give an empty title, which is never cut.
        QTest::newRow("empty") << "a" << 0;
    }

    void cutByCharactersKeepsWholeCharacters()
    {
        QFETCH(QString, piece);
        QFETCH(int, count);
        const int limit = 22;
        const QString title = repeated(piece, count);
        // characterCount counts pieces, not QChars: 23 family pieces count as 23 even though each
        // spans several UTF-16 units.
        QCOMPARE(TabRules::characterCount(title), count);

        const QString shown = TabRules::truncatedByCharacters(title, limit);
        if (count <= limit) {
            QCOMPARE(shown, title);
            return;
        }
        // A cut keeps limit - 1 whole pieces and adds the ellipsis, so 23 ascii pieces show as 21
        // a's and the ellipsis, still 22 characters.
        QCOMPARE(shown, repeated(piece, limit - 1) + ellipsis);
        QCOMPARE(TabRules::characterCount(shown), limit);
    }

    void cutByWidthNeverSplitsACharacter_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");

        const QString mixed = QStringLiteral(
            "build e\u0301\u0323 \U0001F468\u200D\U0001F469\u200D\U0001F467 "
            "\U0001F44D\U0001F3FD \u6F22\u5B57\u304B\u306A done");
        // Widths from 0 to 140 move the cut through each kind of character in the mixed title.
        for (int width : {0, 8, 20, 35, 60, 90, 140})
            QTest::newRow(qPrintable(QStringLiteral("mixed at %1").arg(width))) << mixed << width;
        QTest::newRow("fits whole") << QStringLiteral("zsh") << 400;
        QTest::newRow("wide only") << repeated(QStringLiteral("\u6F22"), 30) << 70;
    }

    void cutByWidthNeverSplitsACharacter()
    {
        QFETCH(QString, title);
        QFETCH(int, width);
        const QFont font = LarkType::label();
        const QFontMetrics metrics(font);

        // The same label font is used for cutting and for measuring, so the widths agree.
        const QString shown = TabRules::truncatedToWidth(title, font, width);
        if (metrics.horizontalAdvance(title) <= width) {
            QCOMPARE(shown, title);
            return;
        }
        QVERIFY(shown.endsWith(ellipsis));
        // Dropping the ellipsis leaves the kept text, which must be a prefix of the title and end
        // on a grapheme boundary.
        const QString kept = shown.chopped(1);
        QVERIFY(title.startsWith(kept));
        QVERIFY2(endsOnCharacterBoundary(title, kept.size()), qPrintable(shown));
        // The width bound is checked only when some text is kept, so a bare ellipsis at width 0 is
        // not measured.
        if (!kept.isEmpty())
            QVERIFY(metrics.horizontalAdvance(shown) <= width);
    }

    void dragTextRoundTrips()
    {
        // dragText is the UUID as 36 upper-case characters without braces, and parsing accepts
        // either case.
        const QUuid id = QUuid::createUuid();
        const QString text = TabRules::dragText(id);
        QCOMPARE(text, text.toUpper());
        QCOMPARE(text.size(), 36);
        QVERIFY(!text.startsWith(QLatin1Char('{')));
        QCOMPARE(TabRules::parseDragText(text), std::optional<QUuid>(id));
        QCOMPARE(TabRules::parseDragText(text.toLower()), std::optional<QUuid>(id));
    }

    void dragTextRejectsJunk_data()
    {
        QTest::addColumn<QString>("text");
        // Each row fails a different check: emptiness, length, hex digits, trailing text, braces,
        // or the nil UUID, which has the right shape but is still refused.
        QTest::newRow("empty") << "";
        QTest::newRow("words from another program") << "hello world";
        QTest::newRow("too short") << "12345678-1234-1234-1234-12345678901";
        QTest::newRow("not hex") << "ZZZZZZZZ-1234-1234-1234-123456789012";
        QTest::newRow("uuid with text after it") << "12345678-1234-1234-1234-123456789012 and more";
        QTest::newRow("in braces") << "{12345678-1234-1234-1234-123456789012}";
        QTest::newRow("nil uuid") << "00000000-0000-0000-0000-000000000000";
    }

    void dragTextRejectsJunk()
    {
        QFETCH(QString, text);
        QCOMPARE(TabRules::parseDragText(text), std::nullopt);
    }

    void attentionPulsesFromTheFirstShowing_data()
    {
        QTest::addColumn<SessionStatus>("first");
        QTest::addColumn<bool>("pulses");
        QTest::newRow("attn") << SessionStatus::attn << true;
        QTest::newRow("live") << SessionStatus::live << false;
        QTest::newRow("idle") << SessionStatus::idle << false;
        QTest::newRow("dead") << SessionStatus::dead << false;
    }

    // The first status alone decides whether the pulse starts; any other first status leaves the
    // dot steady at full opacity.
    void attentionPulsesFromTheFirstShowing()
    {
        QFETCH(SessionStatus, first);
        QFETCH(bool, pulses);
        AttentionPulse pulse;
        pulse.setEffectiveStatus(first);
        QCOMPARE(pulse.isPulsing(), pulses);
        if (!pulses) {
            QCOMPARE(pulse.opacity(), 1.0);
            return;
        }
        // The dot fades towards 0.25 within one half period.
        QTRY_VERIFY_WITH_TIMEOUT(pulse.opacity() < 0.9, 2 * AttentionPulse::halfPeriodMs);
        // The fade never goes below lowOpacity, allowing 0.01 for timing.
        QVERIFY(pulse.opacity() >= AttentionPulse::lowOpacity - 0.01);
    }

    // A later attn starts the pulse from idle, and live stops it.
    void attentionChangesStartAndEndThePulse()
    {
        AttentionPulse pulse;
        pulse.setEffectiveStatus(SessionStatus::idle);
        QVERIFY(!pulse.isPulsing());

        pulse.setEffectiveStatus(SessionStatus::attn);
        QVERIFY(pulse.isPulsing());
        QTRY_VERIFY_WITH_TIMEOUT(pulse.opacity() < 0.9, 2 * AttentionPulse::halfPeriodMs);

        // A repeated attn keeps the running pulse rather than jumping back to full.
        const qreal before = pulse.opacity();
        pulse.setEffectiveStatus(SessionStatus::attn);
        QVERIFY(pulse.isPulsing());
        QVERIFY(pulse.opacity() < 1.0 && std::abs(pulse.opacity() - before) < 0.2);

        // Acknowledged (shown live): steady at full opacity at once.
        pulse.setEffectiveStatus(SessionStatus::live);
        QVERIFY(!pulse.isPulsing());
        QCOMPARE(pulse.opacity(), 1.0);
    }
};

QTEST_MAIN(tst_TabRules)
#include "tst_TabRules.moc"
