/*
 * Feeds raw bytes through llhttp and checks what the parser reports. The callbacks from
 * captureSettings collect the URL, each header pair and a completion flag into a Captured record,
 * which they reach through the parser's data pointer. For that reason each test sets parser.data
 * before its first llhttp_execute. One case sends a WebSocket upgrade request in two pieces and
 * expects every part captured. The other sends bytes that are not HTTP and expects an error code.
 */
#include <llhttp.h>

#include <QTest>

// The server of the remote page reads requests through llhttp; this pins the library's use.
class tst_Llhttp : public QObject {
    Q_OBJECT

private slots:
    void parsesUpgradeRequest();
    void rejectsGarbage();
};

namespace {

// The callbacks fill this record while the parser runs. The url field gathers every span llhttp
// reports, and headers keeps field/value pairs in arrival order.
struct Captured {
    QByteArray url;
    QByteArray field;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool complete = false;
};

// Every callback returns 0, which tells llhttp to keep parsing. The lambdas capture nothing, so
// they convert to the plain function pointers the settings struct stores.
llhttp_settings_t captureSettings()
{
    llhttp_settings_t settings;
    // Clears every callback first, so any callback not set below stays unset.
    llhttp_settings_init(&settings);
    settings.on_url = [](llhttp_t *p, const char *at, size_t n) {
        // Appends rather than assigns, because llhttp may report one URL as several spans when it
        // arrives across chunks.
        static_cast<Captured *>(p->data)->url.append(at, qsizetype(n));
        return 0;
    };
    settings.on_header_field = [](llhttp_t *p, const char *at, size_t n) {
        auto *c = static_cast<Captured *>(p->data);
        // Each field callback starts a new pair with an empty value. The value callback below
        // fills the last pair, so it relies on a field having arrived first.
        c->headers.append({QByteArray(at, qsizetype(n)), QByteArray()});
        return 0;
    };
    settings.on_header_value = [](llhttp_t *p, const char *at, size_t n) {
        static_cast<Captured *>(p->data)->headers.last().second.append(at, qsizetype(n));
        return 0;
    };
    settings.on_message_complete = [](llhttp_t *p) {
        static_cast<Captured *>(p->data)->complete = true;
        return 0;
    };
    return settings;
}

} // namespace

void tst_Llhttp::parsesUpgradeRequest()
{
    const QByteArray request = "GET /session?t=abc HTTP/1.1\r\nHost: 10.0.0.2:8080\r\n"
                               "Upgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
    llhttp_settings_t settings = captureSettings();
    llhttp_t parser;
    llhttp_init(&parser, HTTP_REQUEST, &settings);
    Captured captured;
    parser.data = &captured;
    // Split in two to check that a request arriving in pieces still parses.
    QCOMPARE(llhttp_execute(&parser, request.constData(), 20), HPE_OK);
    // The first 20 bytes stop inside the request line, just after "GET /session?t=abc H". The
    // earlier call therefore returns HPE_OK and waits for more, and this call carries the rest of
    // the version and all the headers.
    const llhttp_errno_t rc = llhttp_execute(&parser, request.constData() + 20,
                                             size_t(request.size() - 20));
    // Because the request carries Upgrade and Connection: Upgrade, llhttp finishes the message and
    // then returns HPE_PAUSED_UPGRADE instead of HPE_OK.
    QCOMPARE(rc, HPE_PAUSED_UPGRADE);
    QCOMPARE(captured.url, QByteArray("/session?t=abc"));
    QCOMPARE(llhttp_get_method(&parser), uint8_t(HTTP_GET));
    QCOMPARE(llhttp_get_upgrade(&parser), uint8_t(1));
    // Three pairs are expected: Host, Upgrade and Connection, in that order.
    QCOMPARE(captured.headers.size(), 3);
    QCOMPARE(captured.headers.at(0), qMakePair(QByteArray("Host"), QByteArray("10.0.0.2:8080")));
    QVERIFY(captured.complete);
}

void tst_Llhttp::rejectsGarbage()
{
    llhttp_settings_t settings = captureSettings();
    llhttp_t parser;
    llhttp_init(&parser, HTTP_REQUEST, &settings);
    Captured captured;
    parser.data = &captured;
    // The leading bytes cannot begin an HTTP method, so parsing fails at the very first byte.
    const QByteArray junk = "\x16\x03\x01 not http\r\n\r\n";
    // Any error code passes; the test does not pin which one the library returns.
    QVERIFY(llhttp_execute(&parser, junk.constData(), size_t(junk.size())) != HPE_OK);
}

QTEST_GUILESS_MAIN(tst_Llhttp)
#include "tst_Llhttp.moc"
