#pragma once

#include "style/LarkTheme.h"
#include "views/controls/ThemeChanges.h"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

namespace wendlark {

class PreferencesStore;

// The help views' hairline between their parts, in the theme's faintest stroke.
class CommandLineHelpDivider : public QWidget {
public:
    explicit CommandLineHelpDivider(const PreferencesStore &preferences, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PreferencesStore &m_preferences;
};

// "Open as Tab": the accent's text and symbol on the accent's tint.
class CommandLineHelpOpenAsTabButton : public QAbstractButton {
public:
    explicit CommandLineHelpOpenAsTabButton(const PreferencesStore &preferences,
                                            QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PreferencesStore &m_preferences;
};

// One symbol, sized as a glyph of `font`, in a colour the theme gives at each paint.
class CommandLineHelpGlyph : public QWidget {
public:
    using Tint = QColor (LarkTheme::*)() const;

    CommandLineHelpGlyph(const PreferencesStore &preferences, QString symbol, const QFont &font,
                         Tint tint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PreferencesStore &m_preferences;
    QString m_symbol;
    Tint m_tint;
};

} // namespace wendlark
