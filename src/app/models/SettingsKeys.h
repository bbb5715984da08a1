#pragma once

#include <QLatin1StringView>

// Every key of the settings file, in one place; only PreferencesStore reads or writes them. The
// names are those earlier builds wrote, so their files load unchanged.
namespace wendlark::SettingsKeys {

// The appearance record (SettingsSnapshot) as compact JSON, with the panel's size and dock.
inline constexpr QLatin1StringView settings{"Wendlark.Settings"};
// The font name alone, as older versions stored it; only ever read.
inline constexpr QLatin1StringView legacyFontName{"Wendlark.fontName"};

inline constexpr QLatin1StringView relayEnabled{"Wendlark.relayEnabled"};
inline constexpr QLatin1StringView allowPlainRelayPhones{"Wendlark.allowPlainRelayPhones"};
inline constexpr QLatin1StringView relayServerURL{"Wendlark.relayServerURL"};
inline constexpr QLatin1StringView tunnelURL{"Wendlark.tunnelURL"};
inline constexpr QLatin1StringView remoteToken{"Wendlark.remoteToken"};
// Whether a phone's notification of a waiting tab holds the prompt's line, which a locked phone
// shows to whoever holds it.
inline constexpr QLatin1StringView promptInPhoneNotifications{"Wendlark.promptInPhoneNotifications"};
// The phone server on the local network: the user's switch, and the port it keeps across starts.
inline constexpr QLatin1StringView phoneOnNetwork{"Wendlark.phoneOnNetwork"};
inline constexpr QLatin1StringView remotePort{"Wendlark.remotePort"};
// The SHA-256 fingerprint (hex) of a relay certificate the user chose to trust.
inline constexpr QLatin1StringView trustedRelayCertificate{"Wendlark.trustedRelayCertificate"};
// The phones that stay paired through a relay, with their device secrets (PairedDevice::encodeList).
inline constexpr QLatin1StringView pairedPhones{"Wendlark.pairedPhones"};
// The phones forgotten lately: routing names and proofs, no secrets (ForgottenPhone::encodeList).
inline constexpr QLatin1StringView forgottenPhones{"Wendlark.forgottenPhones"};

// Set by hand, never written by the app.
inline constexpr QLatin1StringView serviceURL{"Wendlark.serviceURL"};
inline constexpr QLatin1StringView statsRepository{"Wendlark.statsRepository"};

// The single note of older versions, and whether it has moved into the list.
inline constexpr QLatin1StringView legacyNote{"Wendlark.Notes"};
inline constexpr QLatin1StringView legacyNoteMigrated{"Wendlark.NotesLegacyMigrated"};
inline constexpr QLatin1StringView notesList{"Wendlark.NotesList"};
inline constexpr QLatin1StringView notesViewMode{"Wendlark.NotesViewMode"};
inline constexpr QLatin1StringView notesDraft{"Wendlark.NotesDraft"};

// Where the panel opens: a monitor's name, or empty for the monitor that has the pointer.
inline constexpr QLatin1StringView openOnScreen{"Wendlark.openOnScreen"};
// Whether zoom and the resize handles may reach the monitor's whole visible area.
inline constexpr QLatin1StringView panelFillsScreen{"Wendlark.panelFillsScreen"};

inline constexpr QLatin1StringView sessionSnapshots{"Wendlark.sessionSnapshots"};

// The global hot key's chord as HotKey::encode writes it.
inline constexpr QLatin1StringView hotKey{"Wendlark.hotKey"};
// The user answered the one offer to add the hot key as a GNOME shortcut (yes or no).
inline constexpr QLatin1StringView gnomeShortcutOfferAnswered{"Wendlark.gnomeShortcutOfferAnswered"};
// The hot key's preferred trigger as the desktop's shortcuts portal last bound it ("CTRL+grave"):
// while the chord is unchanged a start does not ask the portal to bind it again.
inline constexpr QLatin1StringView portalBoundTrigger{"Wendlark.portalBoundTrigger"};
// A new tab starts in the active tab's directory (true when absent).
inline constexpr QLatin1StringView newTabsInActiveDirectory{"Wendlark.newTabsInActiveDirectory"};
// The panel's pin, and the notes tab ("open", "shown"; absent when closed), kept for the next start.
inline constexpr QLatin1StringView panelPinned{"Wendlark.panelPinned"};
inline constexpr QLatin1StringView notesTab{"Wendlark.notesTab"};

// The fields of the record under `settings`.
namespace Record {
// Where the panel is: its frame's bottom-left corner in screen space, and its size.
inline constexpr QLatin1StringView panelPosition{"panelPosition"};
inline constexpr QLatin1StringView expandedSize{"expandedSize"};
// The dock: the edge the pill rests on and its low end along that edge.
inline constexpr QLatin1StringView dockedEdge{"dockedEdge"};
inline constexpr QLatin1StringView pillEdgeOffset{"pillEdgeOffset"};
inline constexpr QLatin1StringView appearance{"appearance"};
inline constexpr QLatin1StringView tabLayout{"tabLayout"};
inline constexpr QLatin1StringView accentHex{"accentHex"};
inline constexpr QLatin1StringView fontSize{"fontSize"};
inline constexpr QLatin1StringView fontName{"fontName"};
// Written by older builds; the pin has its own key (panelPinned) and this one is only read.
inline constexpr QLatin1StringView isPinned{"isPinned"};
} // namespace Record

} // namespace wendlark::SettingsKeys
