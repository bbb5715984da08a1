/*
 * Finds request headers by case-insensitive name, scanning in arrival order so that the first of
 * several duplicates wins.
 */
#include "net/HttpRequest.h"

namespace wendlark {

namespace {

bool sameName(const QByteArray &a, QByteArrayView b)
{
    // The length test rejects names of unequal size before any character comparison.
    return a.size() == b.size() && QByteArrayView(a).compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return true;
    }
    return false;
}

} // namespace wendlark
