#pragma once

#include "net/HttpRequest.h"

#include <QByteArrayView>

#include <memory>

namespace wendlark {

// Reads one request at a time from a byte stream that arrives in pieces; the only code that
// touches llhttp. It stops right after a request ends, so the bytes behind it (a pipelined
// request, or the first WebSocket frames after an upgrade) stay where they are.
class HttpRequestParser {
public:
    enum class State { NeedMore, Complete, Failed };

    HttpRequestParser(qsizetype maxHeaderBytes, qsizetype maxBodyBytes);
    ~HttpRequestParser();
    HttpRequestParser(const HttpRequestParser &) = delete;
    HttpRequestParser &operator=(const HttpRequestParser &) = delete;

    // Feeds the bytes that follow those fed before. Once Complete or Failed, feed nothing more
    // until reset().
    State feed(QByteArrayView bytes);
    void reset();

    // Valid after Complete.
    const HttpRequest &request() const;
    // How many bytes since the last reset the finished request took.
    qsizetype consumed() const;
    bool keepAlive() const;
    // After Failed: the status to answer with (400, 413 or 431).
    int errorStatus() const;
    // Whether any byte of the current request has arrived.
    bool started() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace wendlark
