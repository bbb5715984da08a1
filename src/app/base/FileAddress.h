#pragma once

#include <QString>

#include <optional>

// A `file:` address as shells (OSC 7) and programs (OSC 8 links) report it, read as RFC 8089
// reads it: the path is percent-encoded UTF-8, and the address names a host.
namespace wendlark::FileAddress {

bool isFileAddress(const QString &text);

// The local path `address` names, percent-decoded. Empty when the address is not a `file:`
// address, names another host than this one (empty, "localhost" or `localHostName`, in any
// letter case), has no absolute path, or decodes to bytes that are not UTF-8 or hold a NUL.
std::optional<QString> localPath(const QString &address, const QString &localHostName);

// This machine's host name, as `localPath` compares it.
QString machineHostName();

} // namespace wendlark::FileAddress
