#pragma once

#include <QLatin1StringView>

// Every key of the settings file, in one place; only PreferencesStore reads or writes them. The
// names are those earlier builds wrote, so their files load unchanged.
namespace wendlark::SettingsKeys {

// The appearance record (SettingsSnapshot) as compact JSON.
inline constexpr QLatin1StringView settings{"Wendlark.Settings"};
// The font name alone, as older versions stored it; only ever read.
inline constexpr QLatin1StringView legacyFontName{"Wendlark.fontName"};

inline constexpr QLatin1StringView relayEnabled{"Wendlark.relayEnabled"};
inline constexpr QLatin1StringView allowPlainRelayPhones{"Wendlark.allowPlainRelayPhones"};
inline constexpr QLatin1StringView relayServerURL{"Wendlark.relayServerURL"};
inline constexpr QLatin1StringView tunnelURL{"Wendlark.tunnelURL"};
inline constexpr QLatin1StringView remoteToken{"Wendlark.remoteToken"};

// Set by hand, never written by the app.
inline constexpr QLatin1StringView serviceURL{"Wendlark.serviceURL"};
inline constexpr QLatin1StringView statsRepository{"Wendlark.statsRepository"};

// The single note of older versions, and whether it has moved into the list.
inline constexpr QLatin1StringView legacyNote{"Wendlark.Notes"};
inline constexpr QLatin1StringView legacyNoteMigrated{"Wendlark.NotesLegacyMigrated"};
inline constexpr QLatin1StringView notesList{"Wendlark.NotesList"};
inline constexpr QLatin1StringView notesViewMode{"Wendlark.NotesViewMode"};
inline constexpr QLatin1StringView notesDraft{"Wendlark.NotesDraft"};

inline constexpr QLatin1StringView sessionSnapshots{"Wendlark.sessionSnapshots"};

// A new tab starts in the active tab's directory (true when absent).
inline constexpr QLatin1StringView newTabsInActiveDirectory{"Wendlark.newTabsInActiveDirectory"};
// The panel's pin, and the notes tab ("open", "shown"; absent when closed), kept for the next start.
inline constexpr QLatin1StringView panelPinned{"Wendlark.panelPinned"};
inline constexpr QLatin1StringView notesTab{"Wendlark.notesTab"};

} // namespace wendlark::SettingsKeys
