/*
 * Builds the strip that sits above a command list: a magnifying-glass glyph and a frameless line
 * edit in one horizontal row, with the theme's group background painted behind both. Each change
 * to the text leaves through `queryChanged` straight from the field's `textChanged`. The field's
 * colours are set from the current theme once at construction, and again whenever `onThemeChange`
 * reports a new theme.
 */
#include "help/CommandLineHelpSearchBar.h"

#include "help/CommandLineHelpParts.h"
#include "models/PreferencesStore.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/ThemeChanges.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace wendlark {

namespace {

constexpr int padding = 8;

} // namespace

CommandLineHelpSearchBar::CommandLineHelpSearchBar(const PreferencesStore &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("commandLineHelpSearchBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(8);
    row->addWidget(new CommandLineHelpGlyph(preferences, QStringLiteral("magnifyingglass"),
                                            LarkType::labelReg(), &LarkTheme::fgMute, this));
    m_field->setObjectName(QStringLiteral("commandLineHelpSearchField"));
    m_field->setFrame(false);
    m_field->setFont(LarkType::bodyReg());
    m_field->setPlaceholderText(QStringLiteral("Search commands\u2026"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(m_field, 1);
    // This joins signal to signal with no delay between them, so every keystroke, paste or
    // programmatic `clear()` emits `queryChanged` with the field's whole text.
    connect(m_field, &QLineEdit::textChanged, this, &CommandLineHelpSearchBar::queryChanged);
    applyTheme();
    // The theme is applied once by hand before the hook is registered, so the field starts in the
    // right colours before any theme change arrives.
    onThemeChange(preferences, this, [this] { applyTheme(); });
}

void CommandLineHelpSearchBar::applyTheme()
{
    const LarkTheme theme = m_preferences.theme();
    // The field follows the panel's appearance, not the desktop's.
    QPalette p = m_field->palette();
    // Both the base and the window are transparent, so the `groupBg` fill from `paintEvent` shows
    // through the field and the strip reads as one surface.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::Text, theme.fg());
    p.setColor(QPalette::PlaceholderText, theme.fgMute());
    // The selection takes the accent tint but its text stays in the normal foreground colour, so
    // selected text still reads against the tint.
    p.setColor(QPalette::Highlight, theme.accentTint());
    p.setColor(QPalette::HighlightedText, theme.fg());
    m_field->setPalette(p);
    update();
}

void CommandLineHelpSearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_preferences.theme().groupBg());
}

} // namespace wendlark
