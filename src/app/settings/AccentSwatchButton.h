#pragma once

#include <QAbstractButton>

class QPainter;

namespace wendlark {

class PreferencesStore;
class LarkTheme;

// One preset accent colour: a click makes it the accent. It is selected exactly while the accent
// text equals its own (same characters, same case), and then carries a ring in its colour with a
// gap of the popover's background between ring and swatch.
class AccentSwatchButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int slotWidth = 40;
    static constexpr int slotHeight = 24;

    AccentSwatchButton(PreferencesStore &preferences, const QString &hex, const QString &name,
                       QWidget *parent = nullptr);

    QString hex() const { return m_hex; }
    bool isSelected() const;

    // The look every swatch shares, drawn centred in a 40 by 24 slot: the selection ring when
    // `selected`, the 34 by 18 swatch, and its edge (a hairline, or the custom swatch's dashes).
    enum class Edge { hairline, none, dashed };
    static void paintSwatch(QPainter &p, const QRectF &slot, const QColor &color, bool selected,
                            Edge edge, const LarkTheme &theme);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click asks for the accent; the checked state (what screen readers hear) follows the store.
    void nextCheckState() override {}

private:
    void followAccent();

    PreferencesStore &m_preferences;
    QString m_hex;
    QColor m_color;
};

} // namespace wendlark
