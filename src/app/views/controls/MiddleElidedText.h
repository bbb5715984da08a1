#pragma once

#include "views/controls/ThemeColor.h"

#include <QWidget>

namespace wendlark {

class PreferencesStore;

// One line of outside text (an address, a code) in a theme colour, shortened in the middle when
// the row is too narrow, so both its start and its end stay readable. Drawn as plain text.
class MiddleElidedText : public QWidget {
    Q_OBJECT

public:
    MiddleElidedText(PreferencesStore &preferences, const QFont &font, ThemeColor color,
                     QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
    ThemeColor m_color;
    QString m_text;
};

} // namespace wendlark
