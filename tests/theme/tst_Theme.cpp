/*
 * Checks the colour and type helpers through Qt Test. colorFromHex and hexString are run against a
 * table of accepted and rejected texts and a 256-colour round trip. Each LarkTheme colour member
 * is read through a name-to-accessor table, and the readable-accent clamp, tint and focus border
 * are checked on chosen accents. LarkType's styles are checked for pixel sizes and families, and
 * its family lookup for its fallback. Each _data slot fills the rows that the slot of the same
 * name fetches, and a theme member left out of members() is never checked.
 */
#include "style/HexColor.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"

#include <QFontDatabase>
#include <QTest>

#include <functional>

using namespace wendlark;

// QTEST_MAIN runs every private slot, and Qt Test runs each test slot once per row of the matching
// _data slot.
class tst_Theme : public QObject {
    Q_OBJECT

private slots:
    void readHex_data();
    void readHex();
    void writeHex_data();
    void writeHex();
    void hexRoundTrip();
    void membersFollowAccentOrAppearance_data();
    void membersFollowAccentOrAppearance();
    void defaultAccents();
    void readableAccent_data();
    void readableAccent();
    void accentTintAndFocusBorder();
    void typeScale_data();
    void typeScale();
    void monospaceFallback();
};

namespace {

// The tolerance is about half of one 8-bit step (1/255 ≈ 0.0039), so a component rounded to 8 bits
// still matches its float value.
bool near(float a, float b)
{
    return std::abs(a - b) < 0.002f;
}

// Compares components one by one within the tolerance, so two colours built by different routes
// match despite float rounding.
bool sameRgba(const QColor &a, const QColor &b)
{
    return near(a.redF(), b.redF()) && near(a.greenF(), b.greenF()) && near(a.blueF(), b.blueF())
        && near(a.alphaF(), b.alphaF());
}

// One theme colour: its name gives the test row's name and read calls the accessor on a given
// theme.
struct Member {
    const char *name;
    std::function<QColor(const LarkTheme &)> read;
};

// Stringizes the accessor name for the row and wraps the call in a lambda, so each entry is
// written once.
#define MEMBER(name)                                                                                    \
    Member                                                                                              \
    {                                                                                                   \
#name, [](const LarkTheme &t) { return t.name(); }                                              \
    }

// The list is built on first use and kept. Rows store an index into it, so the _data slot and the
// test slot must see the same order.
const QList<Member> &members()
{
    static const QList<Member> list{
        MEMBER(nsTermBg),
        MEMBER(nsTermFg),
        MEMBER(nsTermSelectionBg),
        MEMBER(defaultAccent),
        MEMBER(L0),
        MEMBER(L1),
        MEMBER(L2),
        MEMBER(L3),
        MEMBER(stroke0),
        MEMBER(stroke1),
        MEMBER(stroke2),
        MEMBER(stroke3),
        MEMBER(mapStroke),
        MEMBER(fg),
        MEMBER(fgMid),
        MEMBER(fgMute),
        MEMBER(innerHighlight),
        MEMBER(accent),
        MEMBER(accentReadable),
        MEMBER(termBg),
        MEMBER(groupBg),
        MEMBER(danger),
        MEMBER(hoverBg),
        MEMBER(pressedBg),
        MEMBER(glassBg),
        MEMBER(glassBgHover),
        MEMBER(arrowBg),
        MEMBER(arrowBgHover),
        MEMBER(iconFg),
        MEMBER(iconFgMute),
        MEMBER(scrim),
        MEMBER(ctaBg),
        MEMBER(ctaBgHover),
        MEMBER(scrollCTABg),
        MEMBER(scrollCTABgHover),
        MEMBER(scrollCTABgUrgent),
        MEMBER(scrollCTABgUrgentHover),
        MEMBER(ctaFg),
        MEMBER(pillBg),
        MEMBER(pillBorder),
        MEMBER(dotIdle),
        MEMBER(dotLive),
        MEMBER(dotAttn),
        MEMBER(dotDead),
        MEMBER(accentTint),
        MEMBER(ctaBorder),
        MEMBER(focusBorder),
        MEMBER(aboutBg),
        MEMBER(noteHeaderBg),
        MEMBER(aboutLinkedInBg),
        MEMBER(aboutLinkBlue),
        MEMBER(aboutLinkBlueHover),
        MEMBER(nsNoteBg),
        MEMBER(nsNoteFg),
        MEMBER(nsNoteGutterBg),
        MEMBER(nsNoteGutterFg),
        MEMBER(nsNoteGutterSeparator),
    };
    return list;
}

#undef MEMBER

} // namespace

void tst_Theme::readHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Rows that must be rejected carry 0 here, and readHex never looks at it.
    QTest::addColumn<int>("rgb"); // 0xRRGGBB when valid

    auto good = [](const char *name, const QString &text, int rgb) {
        QTest::newRow(name) << text << true << rgb;
    };
    auto bad = [](const char *name, const QString &text) { QTest::newRow(name) << text << false << 0; };
    good("default accent", "#35d07f", 0x35d07f);
    good("upper case without #", "35D07F", 0x35d07f);
    good("space before, tab after", " #35d07f\t", 0x35d07f);
    good("other space separators", u"\u3000\u00a0#35d07f\u2009"_qs, 0x35d07f);
    good("mixed case", "#FfA0c9", 0xffa0c9);
    good("black", "#000000", 0x000000);
    good("white", "#ffffff", 0xffffff);
    // A sign counts as one of the six characters: "+5d07f" reads as 0x05d07f. A minus is accepted
    // only with five zeros after it.
    good("plus and five digits", "+5d07f", 0x05d07f);
    good("# then plus and five digits", "#+fffff", 0x0fffff);
    good("minus and five zeros", "-00000", 0x000000);
    // Line feed, carriage return and vertical tab are rejected, while space, tab and the Unicode
    // space separators above are trimmed.
    bad("trailing line feed", "#35d07f\n");
    bad("leading line feed", "\n#35d07f");
    bad("trailing carriage return", "#35d07f\r");
    bad("vertical tab", "#35d07f\v");
    bad("two #", "##35d07f");
    bad("five digits", "#35d07");
    bad("seven digits", "#35d07f0");
    bad("eight digits with alpha", "#35d07fff");
    bad("three-digit short form", "#3d7");
    bad("non-hex character", "#35d0zf");
    bad("blank inside", "#35 07f");
    bad("0x prefix", "0x35d0");
    bad("minus with a non-zero digit", "-00001");
    bad("plus then minus", "+-0000");
    bad("two plus signs", "++0000");
    bad("sign alone with padding", "#+");
    bad("full-width digits", u"\uff13\uff15\uff44\uff10\uff17\uff46"_qs);
    bad("empty", "");
    bad("only #", "#");
    bad("only blanks", " \t ");
}

void tst_Theme::readHex()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, rgb);
    const std::optional<QColor> color = colorFromHex(text);
    QCOMPARE(color.has_value(), valid);
    if (!valid)
        return;
    // rgb() carries the alpha in its top byte, so only the low 24 bits are compared. Alpha is
    // checked on its own and must be opaque.
    QCOMPARE(color->rgb() & 0xffffff, QRgb(rgb));
    QCOMPARE(color->alpha(), 255);
}

void tst_Theme::writeHex_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("text");

    QTest::newRow("read from upper case") << colorFromHex("#35D07F").value() << "#35d07f";
    QTest::newRow("opacity not written") << QColor(255, 0, 0, 10) << "#ff0000";
    // Rounds to the nearest step: 0.5 × 255 = 127.5 gives 128 (0x80), and 0.498 × 255 ≈ 126.99
    // gives 127 (0x7f).
    QTest::newRow("nearest, upwards") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "#808080";
    QTest::newRow("nearest, downwards") << QColor::fromRgbF(0.498f, 0.0f, 1.0f) << "#7f00ff";
    QTest::newRow("other colour model") << QColor::fromHsv(120, 255, 255) << "#00ff00";
    // An extended-range component is clamped: the text stays a valid "#rrggbb".
    QTest::newRow("extended range above") << QColor::fromRgbF(1.2f, 0.5f, 0.0f) << "#ff8000";
    QTest::newRow("extended range below") << QColor::fromRgbF(-0.3f, 0.0f, 1.5f) << "#0000ff";
    // An invalid colour writes an empty string, and writeHex then skips the read-back.
    QTest::newRow("invalid colour") << QColor() << "";
}

void tst_Theme::writeHex()
{
    QFETCH(QColor, color);
    QFETCH(QString, text);
    QCOMPARE(hexString(color), text);
    // What is written is read back as the same text.
    if (!text.isEmpty())
        QCOMPARE(hexString(colorFromHex(text).value()), text);
}

// Walks 256 colours whose channels all vary. For example, v = 40 gives (40, 215, 24). Each colour
// must read back equal from both lower- and upper-case text. value_or turns a rejected text into
// an invalid colour, so the comparison fails instead of throwing.
void tst_Theme::hexRoundTrip()
{
    for (int v = 0; v < 256; ++v) {
        const QColor color(v, 255 - v, (v * 7) % 256);
        const QString text = hexString(color);
        QCOMPARE(colorFromHex(text).value_or(QColor()), color);
        QCOMPARE(colorFromHex(text.toUpper()).value_or(QColor()), color);
    }
}

// One row per theme member. followsAccent holds only for the four accent-derived names, and
// sameInBothAppearances only for the seven fixed ones.
void tst_Theme::membersFollowAccentOrAppearance_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("followsAccent");
    QTest::addColumn<bool>("sameInBothAppearances");

    const QStringList accentMembers{"accent", "accentReadable", "accentTint", "focusBorder"};
    const QStringList fixedMembers{"pillBg",  "pillBorder",    "dotLive",        "dotAttn",
                                   "dotDead", "defaultAccent", "aboutLinkedInBg"};
    for (int i = 0; i < members().size(); ++i) {
        const QString name = QString::fromLatin1(members().at(i).name);
        QTest::newRow(members().at(i).name)
            << i << accentMembers.contains(name) << fixedMembers.contains(name);
    }
}

// In each appearance, a custom accent must change the member exactly when the row says it follows
// the accent, and two themes built alike must agree. The defaults of the two appearances must then
// match only for fixed members.
void tst_Theme::membersFollowAccentOrAppearance()
{
    QFETCH(int, index);
    QFETCH(bool, followsAccent);
    QFETCH(bool, sameInBothAppearances);
    const auto &read = members().at(index).read;

    // Changed by the clamp in the light appearance, untouched in the dark one.
    const QColor custom(200, 30, 30);
    for (bool dark : {true, false}) {
        const QColor plain = read(LarkTheme(dark, std::nullopt));
        QVERIFY(plain.isValid());
        QCOMPARE(read(LarkTheme(dark, custom)) != plain, followsAccent);
        QCOMPARE(read(LarkTheme(dark, custom)), read(LarkTheme(dark, custom)));
    }
    QCOMPARE(read(LarkTheme(Appearance::dark, std::nullopt))
                 == read(LarkTheme(Appearance::light, std::nullopt)),
             sameInBothAppearances);
}

void tst_Theme::defaultAccents()
{
    const LarkTheme dark(true, std::nullopt);
    const LarkTheme light(false, std::nullopt);
    // Each appearance has its own default, and the one offered as the default is the dark one.
    QVERIFY(dark.accent() != light.accent());
    QCOMPARE(light.defaultAccent(), dark.accent());

    // The dark default lies inside its range and passes; the light one is lowered to 0.4.
    QVERIFY(sameRgba(dark.accentReadable(), dark.accent()));
    // The light default is too bright, so its value is cut to 0.4 while its hue and saturation
    // stay.
    QVERIFY(near(light.accentReadable().valueF(), 0.4f));
    QVERIFY(near(light.accentReadable().hsvHueF(), light.accent().hsvHueF()));
    QVERIFY(near(light.accentReadable().hsvSaturationF(), light.accent().hsvSaturationF()));
}

// In the dark appearance the value is raised to at least 0.62; in the light one it is lowered to
// at most 0.4. For example, (0, 0, 100) has value 100/255 ≈ 0.39 and is lifted to 0.62, while
// yellow (255, 200, 0) has value 1.0 and drops to 0.4 when light.
void tst_Theme::readableAccent_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("accent");
    QTest::addColumn<float>("brightness");

    QTest::newRow("black lifted to mid grey") << true << QColor(Qt::black) << 0.62f;
    QTest::newRow("dark blue lifted") << true << QColor(0, 0, 100) << 0.62f;
    QTest::newRow("exactly at the lower bound") << true << QColor::fromHsvF(0.5f, 1.0f, 0.62f) << 0.62f;
    QTest::newRow("bright stays when dark") << true << QColor(255, 200, 0) << 1.0f;
    QTest::newRow("white lowered when light") << false << QColor(Qt::white) << 0.4f;
    QTest::newRow("yellow lowered") << false << QColor(255, 200, 0) << 0.4f;
    // Already below 0.4, so the light clamp leaves 0.3 as it is.
    QTest::newRow("dim stays when light") << false << QColor::fromHsvF(0.9f, 0.5f, 0.3f) << 0.3f;
    QTest::newRow("black stays when light") << false << QColor(Qt::black) << 0.0f;
    QTest::newRow("translucent keeps opacity") << true << QColor(0, 40, 0, 128) << 0.62f;
}

// Saturation and opacity must survive the clamp. The QVERIFY2 message prints the value actually
// reached.
void tst_Theme::readableAccent()
{
    QFETCH(bool, dark);
    QFETCH(QColor, accent);
    QFETCH(float, brightness);
    const QColor readable = LarkTheme(dark, accent).accentReadable();
    QVERIFY2(near(readable.valueF(), brightness), qPrintable(QString::number(readable.valueF())));
    QVERIFY(near(readable.hsvSaturationF(), accent.hsvSaturationF()));
    QVERIFY(near(readable.alphaF(), accent.alphaF()));
    // Hue has no meaning for a grey or for black, so those cases check only that red equals blue.
    if (accent.hsvSaturationF() > 0 && readable.valueF() > 0)
        QVERIFY(near(readable.hsvHueF(), accent.hsvHueF()));
    else
        QCOMPARE(readable.redF(), readable.blueF()); // a grey stays a grey
}

// The focus border is the clamped readable accent at 0.55 opacity. The tint is the raw accent at
// 0.12 opacity, so white stays white in the tint.
void tst_Theme::accentTintAndFocusBorder()
{
    // White in the light appearance: the readable accent is clamped, the tint is not.
    const LarkTheme theme(false, QColor(Qt::white));
    QColor readableAt55 = theme.accentReadable();
    readableAt55.setAlphaF(0.55f);
    QCOMPARE(theme.focusBorder(), readableAt55);
    QVERIFY(sameRgba(theme.accentTint(), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.12f)));

    // An invalid accent has no brightness to clamp and comes back as it was.
    QVERIFY(!LarkTheme(true, QColor()).accentReadable().isValid());
}

void tst_Theme::typeScale_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<bool>("mono");

// The row name is the style name, and the mono column is set when that name contains "Mono".
#define STYLE(name) QTest::newRow(#name) << LarkType::name() << QByteArray(#name).contains("Mono")
    STYLE(body);
    STYLE(bodyEmph);
    STYLE(bodyReg);
    STYLE(bodyMono);
    STYLE(bodyMonoEmph);
    STYLE(label);
    STYLE(labelEmph);
    STYLE(labelReg);
    STYLE(labelMono);
    STYLE(labelMonoReg);
    STYLE(caption);
    STYLE(captionEmph);
    STYLE(captionStrong);
    STYLE(captionBold);
    STYLE(micro);
    STYLE(microReg);
    STYLE(microMono);
    STYLE(microStrong);
    STYLE(chevron);
    STYLE(chevronStrong);
    STYLE(pip);
    STYLE(closeGlyph);
    STYLE(formValue);
    STYLE(formValueEmph);
    STYLE(formValueStrong);
    STYLE(heroXL);
    STYLE(heroL);
    STYLE(heroM);
    STYLE(titleL);
    STYLE(titleM);
    STYLE(badgeBold);
    STYLE(iconGlyphCTA);
    STYLE(iconGlyphFAB);
    STYLE(iconGlyphXL);
#undef STYLE
}

void tst_Theme::typeScale()
{
    QFETCH(QFont, font);
    QFETCH(bool, mono);
    // Points are logical pixels: every size is a pixel size, never a point size, so text keeps
    // its size on screens of any density.
    QVERIFY(font.pixelSize() > 0);
    QCOMPARE(font.pointSize(), -1);
    // Mono styles must use the chosen monospace family, and every other style must use the
    // application font's family.
    QCOMPARE(font.family(), mono ? LarkType::monospaceFamily() : QGuiApplication::font().family());
}

// With no listed family installed, the lookup falls back to the system fixed font. Otherwise it
// returns the first installed family in list order, so {missing, installed, fixed} gives
// installed.
void tst_Theme::monospaceFallback()
{
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QCOMPARE(LarkType::firstInstalledFamily({"No Such Family Wl7", "Nor This Wl8"}), fixed);

    // value(0) gives an empty string when the font database lists no family, and the test is then
    // skipped.
    const QString installed = QFontDatabase::families().value(0);
    if (installed.isEmpty())
        QSKIP("no font installed");
    QCOMPARE(LarkType::firstInstalledFamily({"No Such Family Wl7", installed, fixed}), installed);

    const QString chosen = LarkType::monospaceFamily();
    QVERIFY(QFontDatabase::hasFamily(chosen) || chosen == fixed);
}

QTEST_MAIN(tst_Theme)
#include "tst_Theme.moc"
