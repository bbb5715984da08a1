/*
 * Parses one HTTP request at a time from bytes fed in pieces, using llhttp. The callbacks in the
 * settings reach this Impl through the parser's data pointer and append URL, header and body
 * fragments to the request being built. feed() limits how many head bytes reach llhttp and
 * enforces the bounds; on_message_complete pauses llhttp so the error position marks where the
 * request ended, and finishRequest() then fills in the method, upgrade flag, path and query.
 * reset() must run before the next request, because it reinitialises llhttp and sets data to point
 * at this Impl again.
 */
#include "net/HttpRequestParser.h"

#include <llhttp.h>

#include <QUrl>

namespace wendlark {

struct HttpRequestParser::Impl {
    Impl(qsizetype maxHeader, qsizetype maxBody) : maxHeaderBytes(maxHeader), maxBodyBytes(maxBody)
    {
        llhttp_settings_init(&settings);
        // llhttp may deliver the target in several fragments across feed() calls, so each fragment
        // is appended.
        settings.on_url = [](llhttp_t *p, const char *at, size_t n) {
            self(p)->request.target.append(at, qsizetype(n));
            return 0;
        };
        settings.on_header_field = [](llhttp_t *p, const char *at, size_t n) {
            Impl *d = self(p);
            // A field fragment that follows a value starts a new pair; consecutive field fragments
            // extend the same name, since llhttp may split one name across chunks.
            if (!d->inField)
                d->request.headers.append(QPair<QByteArray, QByteArray>());
            d->inField = true;
            d->request.headers.last().first.append(at, qsizetype(n));
            return 0;
        };
        settings.on_header_value = [](llhttp_t *p, const char *at, size_t n) {
            Impl *d = self(p);
            d->inField = false;
            // llhttp reports a value only after its field, so last() is the pair the field
            // callback created.
            d->request.headers.last().second.append(at, qsizetype(n));
            return 0;
        };
        settings.on_headers_complete = [](llhttp_t *p) {
            self(p)->headersDone = true;
            return 0;
        };
        settings.on_body = [](llhttp_t *p, const char *at, size_t n) {
            Impl *d = self(p);
            // Checked before appending, so the body never exceeds the bound: with a bound of 100,
            // 80 bytes held and 30 arriving, this fails with 413 and HPE_USER stops llhttp.
            if (d->request.body.size() + qsizetype(n) > d->maxBodyBytes) {
                d->failStatus = 413;
                return int(HPE_USER);
            }
            d->request.body.append(at, qsizetype(n));
            return 0;
        };
        // Pausing here leaves the bytes after this request unparsed, whatever they are.
        settings.on_message_complete = [](llhttp_t *p) {
            // feed() counts a pause as the end of a request only when this flag is set.
            self(p)->complete = true;
            return int(HPE_PAUSED);
        };
        reset();
    }

    static Impl *self(llhttp_t *p) { return static_cast<Impl *>(p->data); }

    void reset()
    {
        // data is set after init so that the static callbacks, which receive only the llhttp_t,
        // can reach this Impl.
        llhttp_init(&parser, HTTP_REQUEST, &settings);
        parser.data = this;
        request = HttpRequest();
        inField = false;
        headersDone = false;
        complete = false;
        failStatus = 0;
        headerBytes = 0;
        consumed = 0;
    }

    bool finishRequest()
    {
        request.method = llhttp_method_name(llhttp_method_t(parser.method));
        request.upgrade = parser.upgrade != 0;
        const QByteArray &target = request.target;
        // An origin-form target is split at its first '?': "/a?b=1" gives path "/a" and query
        // "b=1", both taken as Latin-1, with percent escapes left as sent.
        if (target.startsWith('/')) {
            const qsizetype q = target.indexOf('?');
            request.path = QString::fromLatin1(q < 0 ? target : target.left(q));
            if (q >= 0)
                request.query = QUrlQuery(QString::fromLatin1(target.mid(q + 1)));
            return true;
        }
        const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || !url.path().startsWith(u'/'))
            return false;
        request.path = url.path(QUrl::FullyEncoded);
        request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
        return true;
    }

    llhttp_t parser{};
    llhttp_settings_t settings{};
    HttpRequest request;
    qsizetype maxHeaderBytes;
    qsizetype maxBodyBytes;
    bool inField = false;
    bool headersDone = false;
    bool complete = false;
    int failStatus = 0;
    qsizetype headerBytes = 0;
    qsizetype consumed = 0;
};

HttpRequestParser::HttpRequestParser(qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
    : d(std::make_unique<Impl>(maxHeaderBytes, maxBodyBytes))
{
}

HttpRequestParser::~HttpRequestParser() = default;

void HttpRequestParser::reset()
{
    d->reset();
}

HttpRequestParser::State HttpRequestParser::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        // While the head is incomplete, feed no more than it may still grow, so an endless
        // header line is caught at the bound and not after it.
        qsizetype chunk = remaining;
        if (!d->headersDone)
            chunk = qMin(chunk, d->maxHeaderBytes - d->headerBytes);
        // chunk reaches zero once the head is still open after exactly the bound, for example 8192
        // head bytes already fed against a bound of 8192.
        if (chunk <= 0) {
            d->failStatus = 431;
            return State::Failed;
        }
        const llhttp_errno_t rc = llhttp_execute(&d->parser, p, size_t(chunk));
        if (rc == HPE_OK) {
            // The chunk in which the head ends is counted whole, body bytes included; after it,
            // headersDone stops any further counting.
            if (!d->headersDone)
                d->headerBytes += chunk;
            d->consumed += chunk;
            p += chunk;
            remaining -= chunk;
            continue;
        }
        // On a pause, the error position is the first byte not consumed, so its distance from p is
        // the part of this chunk the request took: a 100-byte chunk whose request ends after 60
        // adds 60. An upgrade request pauses with HPE_PAUSED_UPGRADE instead.
        if ((rc == HPE_PAUSED || rc == HPE_PAUSED_UPGRADE) && d->complete) {
            d->consumed += qsizetype(llhttp_get_error_pos(&d->parser) - p);
            if (!d->finishRequest()) {
                d->failStatus = 400;
                return State::Failed;
            }
            return State::Complete;
        }
        // A 413 already set by on_body is kept; any other llhttp error, or a pause without a
        // finished request, becomes 400.
        if (d->failStatus == 0)
            d->failStatus = 400;
        return State::Failed;
    }
    // All bytes went in, but the head is still open at the bound, so this fails now rather than on
    // the next feed.
    if (!d->headersDone && d->headerBytes >= d->maxHeaderBytes) {
        d->failStatus = 431;
        return State::Failed;
    }
    return State::NeedMore;
}

const HttpRequest &HttpRequestParser::request() const
{
    return d->request;
}

qsizetype HttpRequestParser::consumed() const
{
    return d->consumed;
}

bool HttpRequestParser::keepAlive() const
{
    // llhttp decides from the HTTP version and the Connection header of the request just parsed.
    return llhttp_should_keep_alive(&d->parser) != 0;
}

int HttpRequestParser::errorStatus() const
{
    return d->failStatus;
}

bool HttpRequestParser::started() const
{
    // True after any accepted chunk or finished request since reset(); bytes the caller has not
    // fed yet do not count.
    return d->consumed > 0 || d->headerBytes > 0;
}

} // namespace wendlark
