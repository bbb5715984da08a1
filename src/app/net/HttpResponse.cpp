/*
 * Builds the bytes of an HTTP/1.1 answer: the status line, the caller's headers without
 * Content-Length or headers that would break lines, a Content-Length taken from the body, a blank
 * line, then the body.
 */
#include "net/HttpResponse.h"

namespace wendlark {

namespace {

bool isContentLength(const QByteArray &name)
{
    // Compared without case, so a caller's "content-length" in any spelling is dropped as well.
    return QByteArrayView(name).compare("Content-Length", Qt::CaseInsensitive) == 0;
}

// A header that would split the head of the answer is dropped rather than sent.
bool isSafeHeader(const QPair<QByteArray, QByteArray> &header)
{
    const auto unsafe = [](const QByteArray &s) { return s.contains('\r') || s.contains('\n'); };
    // A name must be non-empty and free of ':', and a CR or LF in either part would start a new
    // line in the head.
    return !header.first.isEmpty() && !header.first.contains(':') && !unsafe(header.first)
        && !unsafe(header.second);
}

} // namespace

QByteArray HttpResponse::standardReason(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Statuses not listed fall back by class: 302 gets "OK" and 418 gets "Error".
    default: return status < 400 ? "OK" : "Error";
    }
}

QByteArray HttpResponse::serialize() const
{
    QByteArray out;
    // Reserving room for the body plus a margin for the head cuts down regrowth while appending.
    out.reserve(128 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(status) + ' '
         + (reason.isEmpty() ? standardReason(status) : reason) + "\r\n";
    for (const auto &header : headers) {
        if (isContentLength(header.first) || !isSafeHeader(header))
            continue;
        out += header.first + ": " + header.second + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

HttpResponse HttpResponse::error(int status)
{
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Connection", "close"}};
    // The body is the reason phrase and a newline, for example "Not Found\n" for 404.
    response.body = standardReason(status) + '\n';
    return response;
}

} // namespace wendlark
