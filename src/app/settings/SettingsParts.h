#pragma once

#include "style/LarkTheme.h"

#include <QLabel>
#include <QWidget>

class QVBoxLayout;

namespace wendlark {

class LarkState;
class PreferencesStore;

// A colour of the current theme, read afresh on every draw.
using ThemeColor = QColor (LarkTheme::*)() const;

// The look every card of the settings popover shares: a rounded group background with a hairline
// inside its edge. Its rows are stacked without spacing and pad themselves.
class SettingsCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowPadding = 12;

    explicit SettingsCard(PreferencesStore &preferences, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

    PreferencesStore &m_preferences;

private:
    QVBoxLayout *m_layout;
};

// The thin rule between the rows of a card, inset 8 on both sides.
class SectionDivider : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 8;
    static constexpr qreal thickness = 0.5;

    explicit SectionDivider(PreferencesStore &preferences, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
};

// A plain-text label in one of the type scale's fonts and a theme colour that follows the
// appearance and the accent. Outside text stays plain: it is never read as rich text.
class SettingsText : public QLabel {
    Q_OBJECT

public:
    SettingsText(PreferencesStore &preferences, const QString &text, const QFont &font, ThemeColor color,
                 QWidget *parent = nullptr);

    void setColor(ThemeColor color);

private:
    void applyTheme();

    PreferencesStore &m_preferences;
    ThemeColor m_color;
};

// A symbol drawn in a theme colour at the size it takes beside text of `font`, centred in a column
// of fixed width (16, so the titles of a card's rows line up).
class SettingsSymbol : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 16;

    SettingsSymbol(PreferencesStore &preferences, const QString &symbol, const QFont &font, ThemeColor color,
                   QWidget *parent = nullptr, int width = columnWidth);

    QString symbol() const { return m_symbol; }
    void setColor(ThemeColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
    QString m_symbol;
    qreal m_size;
    ThemeColor m_color;
};

// A filled circle in a theme colour, the status dots of the cards.
class SettingsDot : public QWidget {
    Q_OBJECT

public:
    SettingsDot(PreferencesStore &preferences, qreal diameter, ThemeColor color, QWidget *parent = nullptr);

    void setColor(ThemeColor color);
    ThemeColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
    qreal m_diameter;
    ThemeColor m_color;
};

} // namespace wendlark
