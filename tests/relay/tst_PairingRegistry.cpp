#include "relayserver/PairingRegistry.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <memory>

using namespace wendlark;

// The relay's bookkeeping, driven through sequences of operations as the relay would call them.
class tst_PairingRegistry : public QObject {
    Q_OBJECT

private slots:
    void operationSequences_data();
    void operationSequences();
    void collidingDrawIsDrawnAgain_data();
    void collidingDrawIsDrawnAgain();
    void codesUseOnlyTheAlphabet();
};

namespace {

// What a new phone that presents `code` meets: "pairs" while a host waits under it, else
// "unknown" (a code whose pair stands is as unknown to it as a withdrawn one). Asked of a copy,
// so the registry stays as it was.
QString whatAPhoneMeets(PairingRegistry registry, const QString &code)
{
    QObject phone;
    return registry.tryPairClient(code, &phone).kind == PairingRegistry::PairResult::Kind::success
             ? QStringLiteral("pairs")
             : QStringLiteral("unknown");
}

// Runs one step of a sequence, such as "pair c1 p1 success:h1", against a registry and the
// writers and ids it has handed out so far. Returns why the step failed, or nothing.
//
//   register <host> <code name>            records the host's id and its new code
//   pair <code> <client> success:<host> | invalid | alreadyPaired
//   peer <code> <sender> <actor> | none
//   removePending <code> <owner> true | false
//   removeActive <code> <leaver> <actor> | none
//   phone <code> pairs | unknown            what a new phone presenting the code meets
//
// A code is a name given at registration, that name with ":lower" or ":padded" for a variant
// the lookup must not fold, or a literal.
class Script {
public:
    // A fixed seed keeps the codes the same from run to run.
    Script() : m_registry([this] { return m_random.generate(); }) {}

    QString run(const QString &step)
    {
        const QStringList w = step.split(u' ');
        const QString &op = w.value(0);
        if (op == u"register") {
            const auto registration = m_registry.registerHost(writer(w[1]));
            m_ids[w[1]] = registration.id;
            m_codes[w[2]] = registration.code;
            return {};
        }
        const QString code = codeOf(w.value(1));
        if (op == u"pair") {
            const auto result = m_registry.tryPairClient(code, writer(w[2]));
            if (w[3].startsWith(u"success:")) {
                if (result.kind != PairingRegistry::PairResult::Kind::success)
                    return QStringLiteral("no success");
                if (result.hostOutbound != writer(w[3].mid(8)))
                    return QStringLiteral("another host's writer");
                if (result.clientID.isNull())
                    return QStringLiteral("no client id");
                m_ids[w[2]] = result.clientID;
                return {};
            }
            const auto expected = w[3] == u"invalid" ? PairingRegistry::PairResult::Kind::invalidCode
                                                     : PairingRegistry::PairResult::Kind::alreadyPaired;
            return result.kind == expected ? QString() : QStringLiteral("another result");
        }
        if (op == u"peer")
            return sameWriter(m_registry.getPeerOutbound(code, idOf(w[2])), w[3]);
        if (op == u"removeActive")
            return sameWriter(m_registry.removeActive(code, idOf(w[2])), w[3]);
        if (op == u"removePending") {
            const bool removed = m_registry.removePending(code, idOf(w[2]));
            return removed == (w[3] == u"true") ? QString() : QStringLiteral("removed: %1").arg(removed);
        }
        if (op == u"phone") {
            const QString met = whatAPhoneMeets(m_registry, code);
            return met == w[2] ? QString() : QStringLiteral("the phone meets ") + met;
        }
        return QStringLiteral("unknown step");
    }

    const QHash<QString, QString> &codes() const { return m_codes; }

private:
    QObject *writer(const QString &actor)
    {
        auto &slot = m_writers[actor];
        if (!slot)
            slot = std::make_unique<QObject>();
        return slot.get();
    }

    // An actor that never registered or paired is a stranger with an id of its own.
    QUuid idOf(const QString &actor)
    {
        if (!m_ids.contains(actor))
            m_ids[actor] = QUuid::createUuid();
        return m_ids[actor];
    }

    QString codeOf(const QString &token) const
    {
        const QString name = token.section(u':', 0, 0);
        if (!m_codes.contains(name))
            return token;
        const QString code = m_codes[name];
        if (token.endsWith(u":lower"))
            return code.toLower();
        if (token.endsWith(u":padded"))
            return u' ' + code;
        return code;
    }

    QString sameWriter(const PairingRegistry::Outbound &got, const QString &expected)
    {
        if (expected == u"none")
            return got ? QStringLiteral("a writer where none was due") : QString();
        return got == writer(expected) ? QString() : QStringLiteral("another writer");
    }

    QRandomGenerator m_random{20240611};
    PairingRegistry m_registry;
    std::map<QString, std::unique_ptr<QObject>> m_writers;
    QHash<QString, QUuid> m_ids;
    QHash<QString, QString> m_codes;
};

} // namespace

void tst_PairingRegistry::operationSequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("an unknown code is invalid and changes nothing") << QStringList{
        "register h1 c1", "pair ZZZZZZ p1 invalid", "phone c1 pairs", "pair c1 p1 success:h1"};
    QTest::newRow("pairing joins the two sides") << QStringList{
        "register h1 c1", "pair c1 p1 success:h1", "phone c1 unknown", "peer c1 h1 p1", "peer c1 p1 h1"};
    QTest::newRow("two phones race for one code: the first wins, the second is invalid")
        << QStringList{"register h1 c1", "pair c1 p1 success:h1", "pair c1 p2 invalid", "peer c1 h1 p1",
                       "peer c1 p2 none"};
    QTest::newRow("a code differing in case or spacing is another code")
        << QStringList{"register h1 c1", "pair c1:lower p1 invalid", "pair c1:padded p1 invalid",
                       "phone c1 pairs", "pair c1 p1 success:h1"};
    QTest::newRow("a waiting host has no peer")
        << QStringList{"register h1 c1", "peer c1 h1 none", "peer c1 x none"};
    QTest::newRow("a stranger has no peer in a pair") << QStringList{
        "register h1 c1", "pair c1 p1 success:h1", "peer c1 x none", "peer ZZZZZZ h1 none"};
    QTest::newRow("the host leaving gives the phone's writer and ends the pair") << QStringList{
        "register h1 c1",  "pair c1 p1 success:h1", "removeActive c1 h1 p1",  "phone c1 unknown",
        "peer c1 h1 none", "peer c1 p1 none",       "removeActive c1 p1 none"};
    QTest::newRow("the phone leaving gives the host's writer")
        << QStringList{"register h1 c1", "pair c1 p1 success:h1", "removeActive c1 p1 h1",
                       "peer c1 h1 none", "pair c1 p2 invalid"};
    QTest::newRow("removeActive by a stranger still ends the pair, giving no writer")
        << QStringList{"register h1 c1",   "pair c1 p1 success:h1", "removeActive c1 x none",
                       "phone c1 unknown", "peer c1 h1 none",       "peer c1 p1 none"};
    QTest::newRow("removeActive of a waiting code changes nothing")
        << QStringList{"register h1 c1", "removeActive c1 h1 none", "phone c1 pairs"};
    QTest::newRow("the owner withdraws its waiting code")
        << QStringList{"register h1 c1", "removePending c1 h1 true", "phone c1 unknown",
                       "pair c1 p1 invalid", "removePending c1 h1 false"};
    QTest::newRow("another host cannot withdraw a waiting code") << QStringList{
        "register h1 c1", "register h2 c2", "removePending c1 h2 false", "removePending c1 x false",
        "phone c1 pairs", "phone c2 pairs", "pair c1 p1 success:h1"};
    QTest::newRow("withdrawing after pairing changes nothing")
        << QStringList{"register h1 c1", "pair c1 p1 success:h1", "removePending c1 h1 false",
                       "phone c1 unknown", "peer c1 p1 h1"};
    QTest::newRow("two hosts, each phone with the host whose code it presents") << QStringList{
        "register h1 c1",  "register h2 c2",        "pair c2 p2 success:h2", "pair c1 p1 success:h1",
        "peer c1 p1 h1",   "peer c2 p2 h2",         "peer c1 h1 p1",         "peer c2 h2 p2",
        "peer c1 p2 none", "removeActive c2 h2 p2", "peer c1 p1 h1"};
}

void tst_PairingRegistry::operationSequences()
{
    QFETCH(QStringList, steps);
    Script script;
    for (const QString &step : steps) {
        const QString failure = script.run(step);
        QVERIFY2(failure.isEmpty(), qPrintable(step + QStringLiteral(": ") + failure));
    }
    const QStringList codes = script.codes().values();
    QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size());
}

void tst_PairingRegistry::collidingDrawIsDrawnAgain_data()
{
    QTest::addColumn<bool>("firstPairs");
    QTest::newRow("with a waiting code") << false;
    QTest::newRow("with an active code") << true;
}

void tst_PairingRegistry::collidingDrawIsDrawnAgain()
{
    QFETCH(bool, firstPairs);
    // Draws 0..5 spell the first code; the second registration draws them again, then 6..11.
    const QList<quint32> draws{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 40, 41, 42, 43, 44, 45};
    qsizetype next = 0;
    PairingRegistry registry([&] { return draws.value(next++, 0); });
    QObject host1, host2, phone;

    const auto first = registry.registerHost(&host1);
    QCOMPARE(first.code, QStringLiteral("ABCDEF"));
    if (firstPairs)
        QCOMPARE(registry.tryPairClient(first.code, &phone).kind,
                 PairingRegistry::PairResult::Kind::success);
    const auto second = registry.registerHost(&host2);
    // 40..45 modulo 32 are 8..13: "JKLMNP".
    QCOMPARE(second.code, QStringLiteral("JKLMNP"));
    QCOMPARE(next, draws.size());
    // The first code keeps its waiting host, or its pair.
    if (firstPairs)
        QCOMPARE(registry.getPeerOutbound(first.code, first.id).data(), &phone);
    else
        QCOMPARE(whatAPhoneMeets(registry, first.code), QStringLiteral("pairs"));
    QCOMPARE(whatAPhoneMeets(registry, second.code), QStringLiteral("pairs"));
}

void tst_PairingRegistry::codesUseOnlyTheAlphabet()
{
    PairingRegistry registry;
    QObject host;
    const QString alphabet = PairingRegistry::allowedChars.toString();
    QSet<QChar> seen;
    QSet<QString> codes;
    QString first;
    for (int i = 0; i < 3000; ++i) {
        const QString code = registry.registerHost(&host).code;
        codes.insert(code);
        if (first.isEmpty())
            first = code;
        QCOMPARE(code.size(), 6);
        for (const QChar c : code) {
            QVERIFY2(alphabet.contains(c), qPrintable(code));
            QVERIFY2(!QStringLiteral("IO01").contains(c), qPrintable(code));
            seen.insert(c);
        }
    }
    // Each registration drew a code of its own, and none took over an earlier one's.
    QCOMPARE(codes.size(), 3000);
    QCOMPARE(whatAPhoneMeets(registry, first), QStringLiteral("pairs"));
    // A draw that could not reach part of the alphabet (a wrong modulus) shows here: over 18000
    // characters each of the 32 is due about 560 times.
    QCOMPARE(seen.size(), 32);
}

QTEST_GUILESS_MAIN(tst_PairingRegistry)
#include "tst_PairingRegistry.moc"
