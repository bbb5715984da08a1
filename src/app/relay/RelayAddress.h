#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace wendlark {

// The relay server address the user typed, as the relay uses and the settings show it: spaces and
// tabs removed from both ends, line breaks kept (they are part of what was typed). Empty means
// the relay of our own behind the tunnel.
QString trimmedRelayAddress(const QString &typed);

// A relay the user runs lets only the host that knows its token register; the user pastes the
// token into the address as its query parameter relaytext::hostTokenParameter. The client adds
// it after normalising the address (which appends "/" at the very end), so it is taken out first:
// the address without that parameter (other parameters and a fragment kept), and the token,
// percent-decoded (empty when there is none).
QString relayAddressWithoutHostToken(const QString &address);
QString relayHostToken(const QString &address);

// The address with `token` as its host token: a token already in `address` is replaced, one
// that is empty leaves the address without any (and as typed). With a token, spaces and tabs
// around the address go, so the token ends up inside it.
QString relayAddressWithHostToken(const QString &address, const QString &token);

// The WebSocket address the relay client joins for `address` (without its host token): the
// normalised form (RelayClient::normalizedAddress) when it is a valid ws or wss address with a
// host; nothing otherwise.
std::optional<QUrl> relayWebSocketURL(const QString &address);

// Whether a stored relay address can be used as it stands: empty (the relay of our own) or one
// that relayWebSocketURL takes once trimmed and without its host token.
bool isReadableRelayAddress(const QString &stored);

// The https (or, for a plain relay, http) address of the phone's page on the relay at `address`
// (a relay address as typed, or the tunnel's): the host token and any query or fragment go, and
// the WebSocket scheme turns back into the web's. Empty when it names no host.
QString relayPageAddress(const QString &address);

// The link a phone opens to pair: the page, with the code and the link secret in the fragment,
// which a browser never sends to a server: "<page>#c=<code>&k=<secret>".
QString relayPairingLink(const QString &pageAddress, const QString &code, const QString &linkSecret);

} // namespace wendlark
