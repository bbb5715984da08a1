#pragma once

#include "style/LarkTheme.h"
#include "views/ThemeChanges.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

namespace wendlark {

class LarkState;

// The help views' hairline between their parts, in the theme's faintest stroke.
class CommandLineHelpDivider : public QWidget {
public:
    explicit CommandLineHelpDivider(LarkState &state, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LarkState &m_state;
};

// "Open as Tab": the accent's text and symbol on the accent's tint.
class CommandLineHelpOpenAsTabButton : public QAbstractButton {
public:
    explicit CommandLineHelpOpenAsTabButton(LarkState &state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LarkState &m_state;
};

// One symbol, sized as a glyph of `font`, in a colour the theme gives at each paint.
class CommandLineHelpGlyph : public QWidget {
public:
    using Tint = QColor (LarkTheme::*)() const;

    CommandLineHelpGlyph(LarkState &state, QString symbol, const QFont &font, Tint tint,
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LarkState &m_state;
    QString m_symbol;
    Tint m_tint;
};

} // namespace wendlark
