#pragma once

#include <QString>
#include <QStringList>

// A phone on a relay at a loopback port, speaking as the page does, for the tests that can see
// the relay only as a phone would.
namespace wendlark::test {

// What a phone that presents `code` hears: the relay's answer and, after "paired", the next text.
QStringList phoneHearsOnCode(quint16 port, const QString &code, int timeoutMs);

// The relay's first answer to a phone that joins `route`: "paired" while a host holds it.
QString answerOnRoute(quint16 port, const QString &route, int timeoutMs);

// After the host that held `code` left: phones present it until one is told the code is unknown,
// with its connection kept. Until the relay has seen the host go, a phone may still be paired, and
// is then told at once that its peer left. Empty when so; otherwise what a phone heard instead.
QString codeWithdrawnAfterHostLeft(quint16 port, const QString &code, int timeoutMs);

} // namespace wendlark::test
