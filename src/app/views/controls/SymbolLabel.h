#pragma once

#include "views/controls/ThemeColor.h"

#include <QWidget>

namespace wendlark {

class PreferencesStore;

// A symbol drawn in a theme colour at the size it takes beside text of `font`, centred in a column
// of fixed width (16, so the titles of a card's rows line up).
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 16;

    SymbolLabel(PreferencesStore &preferences, const QString &symbol, const QFont &font,
                ThemeColor color, QWidget *parent = nullptr, int width = columnWidth);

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

} // namespace wendlark
