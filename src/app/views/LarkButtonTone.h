#pragma once

namespace wendlark {

enum class LarkButtonTone { normal, cta };

} // namespace wendlark
