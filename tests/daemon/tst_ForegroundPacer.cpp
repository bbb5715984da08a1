// When the daemon looks at what runs in a session's foreground: after movement only, at most
// once per interval, and once more after the last movement, so an idle session costs no timer.
#include "ForegroundPacer.h"

#include <QTest>

using namespace wendlark;

class tst_ForegroundPacer : public QObject {
    Q_OBJECT

private slots:
    void schedule_data();
    void schedule();
};

namespace {

// Rows are written in these two constants, so they keep holding whatever values the pacer itself
// defines.
constexpr qint64 interval = ForegroundPacer::kIntervalMs;
constexpr qint64 settle = ForegroundPacer::kSettleMs;

} // namespace

// Each step: "move T" (output or input at T), "look T" or "look T changed" (a look at T, and
// whether it found something new), "due T" or "due none" (what the pacer then asks for).
void tst_ForegroundPacer::schedule_data()
{
    QTest::addColumn<QStringList>("steps");
    // Builds one step from a verb, a time and an optional tail: at("look", 100000, " changed")
    // gives "look 100000 changed".
    const auto at = [](const char *verb, qint64 t, const char *tail = "") {
        return QStringLiteral("%1 %2%3").arg(QLatin1String(verb)).arg(t).arg(QLatin1String(tail));
    };
    // A base time far from zero, so every step in a row is written as an offset from it.
    const qint64 t = 100000;

    QTest::newRow("nothing moves: nothing is due") << QStringList{"due none"};
    QTest::newRow("one movement: one look after it has settled, then nothing")
        << QStringList{at("move", t), at("due", t + settle), at("look", t + settle), "due none"};
    QTest::newRow("movements while a look waits share it")
        << QStringList{at("move", t), at("move", t + 10), at("move", t + 40), at("due", t + settle)};
    // The second movement comes one millisecond before the look at t + settle, yet the pacer still
    // asks for another look one interval after that look.
    QTest::newRow("a movement just before a look is looked at once more")
        << QStringList{at("move", t),
                       at("move", t + settle - 1),
                       at("look", t + settle),
                       at("due", t + settle + interval),
                       at("look", t + settle + interval),
                       "due none"};
    // Movements at t + 100 and t + 300 fall inside the first interval and only lead to the next
    // look; the last, at t + settle + interval - 1, earns one more look after it.
    QTest::newRow("steady output: one look per interval, the last after it stopped")
        << QStringList{at("move", t),
                       at("look", t + settle),
                       at("move", t + 100),
                       at("due", t + settle + interval),
                       at("move", t + 300),
                       at("move", t + settle + interval - 1),
                       at("look", t + settle + interval),
                       at("due", t + settle + 2 * interval),
                       at("look", t + settle + 2 * interval),
                       "due none"};
    // Two looks in a row that find something new, with no movement between them: after the second,
    // nothing is due.
    QTest::newRow("a change is checked once more, then nothing without movement") << QStringList{
        at("move", t), at("look", t + settle, " changed"), at("due", t + settle + interval),
        at("look", t + settle + interval, " changed"), "due none"};
    QTest::newRow("movement after a change allows another check")
        << QStringList{at("move", t),
                       at("look", t + settle, " changed"),
                       at("look", t + settle + interval, " changed"),
                       at("move", t + 2000),
                       at("look", t + 2000 + settle, " changed"),
                       at("due", t + 2000 + settle + interval)};
    // A look five milliseconds past the settle time of the only movement leaves nothing due.
    QTest::newRow("a look asked for (a client attached) covers the movements before it")
        << QStringList{at("move", t), at("look", t + settle + 5), "due none"};
    QTest::newRow("a look asked for right after a movement leaves it to a later look")
        << QStringList{at("move", t), at("look", t + 1), at("due", t + 1 + interval)};
}

// Replays the steps in order on one pacer: "move" and "look" feed it, and any other verb reads
// due() and compares it with the second word, as decimal text or "none".
void tst_ForegroundPacer::schedule()
{
    QFETCH(QStringList, steps);
    ForegroundPacer pacer;
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words[0] == QLatin1String("move")) {
            pacer.moved(words[1].toLongLong());
        } else if (words[0] == QLatin1String("look")) {
            // Any third word marks the look as having found a change; its text is not checked.
            pacer.looked(words[1].toLongLong(), words.size() > 2);
        } else {
            const std::optional<qint64> due = pacer.due();
            QCOMPARE(due ? QString::number(*due) : QStringLiteral("none"), words[1]);
        }
    }
}

QTEST_GUILESS_MAIN(tst_ForegroundPacer)
#include "tst_ForegroundPacer.moc"
