#pragma once

#include <QByteArrayView>

namespace wendlark {

// Whether a presented token equals ours, in time that does not depend on where the texts differ.
// An empty token of ours matches nothing.
bool tokensMatch(QByteArrayView given, QByteArrayView token);

} // namespace wendlark
