#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace wendlark {

// The style flags a span carries.
struct ScreenSpanFlags {
    bool bold = false;
    bool dim = false;
    bool italic = false;
    bool underline = false;
    // Reverse video: the page swaps the two colours, a default one taking the tab's own.
    bool inverse = false;
    friend constexpr bool operator==(ScreenSpanFlags, ScreenSpanFlags) = default;
};

// A run of neighbouring cells with the same look. Each side's colour has exactly one of three
// forms, which the type itself keeps: a palette index, a true colour, or the terminal's default.
class ScreenSpan {
public:
    class Color {
    public:
        enum class Kind : uint8_t { Default, Palette, Rgb };
        constexpr Color() = default;
        static constexpr Color palette(uint8_t index) { return Color(Kind::Palette, index, 0, 0); }
        static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color(Kind::Rgb, r, g, b); }

        constexpr Kind kind() const { return m_kind; }
        std::optional<uint8_t> index() const
        {
            return kind() == Kind::Palette ? std::optional(m_a) : std::nullopt;
        }
        std::optional<uint8_t> red() const { return channel(m_a); }
        std::optional<uint8_t> green() const { return channel(m_b); }
        std::optional<uint8_t> blue() const { return channel(m_c); }

        friend constexpr bool operator==(Color, Color) = default;

    private:
        constexpr Color(Kind kind, uint8_t a, uint8_t b, uint8_t c)
            : m_kind(kind)
            , m_a(a)
            , m_b(b)
            , m_c(c)
        {
        }
        std::optional<uint8_t> channel(uint8_t v) const
        {
            return kind() == Kind::Rgb ? std::optional(v) : std::nullopt;
        }
        Kind m_kind = Kind::Default;
        uint8_t m_a = 0, m_b = 0, m_c = 0;
    };

    using Flags = ScreenSpanFlags;

    ScreenSpan(qint64 len, Color fg, Color bg, Flags flags = {})
        : m_len(len)
        , m_fg(fg)
        , m_bg(bg)
        , m_flags(flags)
    {
    }

    qint64 len() const { return m_len; }
    Color foreground() const { return m_fg; }
    Color background() const { return m_bg; }
    Flags flags() const { return m_flags; }

    // The fourteen fields by their wire names.
    std::optional<uint8_t> fg() const { return m_fg.index(); }
    std::optional<uint8_t> bg() const { return m_bg.index(); }
    std::optional<uint8_t> fgR() const { return m_fg.red(); }
    std::optional<uint8_t> fgG() const { return m_fg.green(); }
    std::optional<uint8_t> fgB() const { return m_fg.blue(); }
    std::optional<uint8_t> bgR() const { return m_bg.red(); }
    std::optional<uint8_t> bgG() const { return m_bg.green(); }
    std::optional<uint8_t> bgB() const { return m_bg.blue(); }
    bool bold() const { return m_flags.bold; }
    bool dim() const { return m_flags.dim; }
    bool italic() const { return m_flags.italic; }
    bool underline() const { return m_flags.underline; }
    bool inverse() const { return m_flags.inverse; }

    // Absent colour keys are left out (never null); the five flags are always written.
    void appendJson(QByteArray &out) const;
    // "len" (at least 1) and four flags are required; "inverse", which earlier peers do not
    // send, is false when absent. A side with some of its channels and
    // not others, or with both an index and channels, is refused, as is a value outside 0-255.
    static std::optional<ScreenSpan> fromJson(const QJsonValue &value);

    friend bool operator==(const ScreenSpan &, const ScreenSpan &) = default;

private:
    qint64 m_len;
    Color m_fg;
    Color m_bg;
    Flags m_flags;
};

} // namespace wendlark
