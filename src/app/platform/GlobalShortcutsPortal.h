#pragma once

namespace wendlark::GlobalShortcutsPortal {

// The version of the desktop portal's GlobalShortcuts interface on the session bus, or 0 when
// the session has none (no bus, no portal, or a portal without that interface). Asked once at
// start, with a short wait: a portal that does not answer counts as none.
unsigned version();

} // namespace wendlark::GlobalShortcutsPortal
