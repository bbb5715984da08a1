#pragma once

namespace wendlark {

// The tone of the icon buttons of the top bar and the sidebar: `normal` has an on look, `cta` is
// always drawn in the call-to-action colours.
enum class LarkButtonTone { normal, cta };

} // namespace wendlark
