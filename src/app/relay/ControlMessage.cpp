/*
 * Builds the relay's host_registered text: the fixed prefix, the code as UTF-8, then the closing
 * quote and brace.
 */
#include "ControlMessage.h"

namespace wendlark {

QByteArray relaytext::hostRegistered(const QString &code)
{
    return hostRegisteredPrefix.toByteArray() + code.toUtf8() + "\"}";
}

std::optional<ControlMessage> ControlMessage::decode(QByteArrayView, QString *)
{
    return std::nullopt;
}

} // namespace wendlark
