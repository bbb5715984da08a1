/*
 * One settings row showing the current font size between a minus and a plus button. The buttons
 * only call the store's zoomOut() and zoomIn(); the card never sets a size itself. The number is
 * refreshed only from the store's fontSizeChanged signal, plus once at construction, so it always
 * shows the stored value and never the result of a click.
 */
#include "settings/FontSizeCard.h"

#include "settings/FontStepButton.h"
#include "models/PreferencesStore.h"
#include "style/LarkType.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace wendlark {

FontSizeCard::FontSizeCard(PreferencesStore &preferences, QWidget *parent)
    : SettingsCard(preferences, parent)
{
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    row->setSpacing(8);
    row->addWidget(new SymbolLabel(preferences, QStringLiteral("textformat.size"), LarkType::body(),
                                   &LarkTheme::fgMute, body));
    row->addWidget(new ThemeLabel(preferences, QStringLiteral("Font Size"), LarkType::formValue(),
                                  &LarkTheme::fg, body));
    row->addStretch(1);

    auto *stepper = new QHBoxLayout;
    stepper->setSpacing(4);
    m_minus = new FontStepButton(preferences, QStringLiteral("minus"), body);
    m_minus->setObjectName(QStringLiteral("fontSizeMinus"));
    m_minus->setAccessibleName(QStringLiteral("Smaller font"));
    m_plus = new FontStepButton(preferences, QStringLiteral("plus"), body);
    m_plus->setObjectName(QStringLiteral("fontSizePlus"));
    m_plus->setAccessibleName(QStringLiteral("Larger font"));
    m_value = new ThemeLabel(preferences, QString(), LarkType::bodyMonoEmph(), &LarkTheme::fg, body);
    m_value->setObjectName(QStringLiteral("fontSizeValue"));
    // A fixed, centred width keeps the buttons from shifting as the number of digits changes.
    m_value->setFixedWidth(26);
    m_value->setAlignment(Qt::AlignCenter);
    stepper->addWidget(m_minus);
    stepper->addWidget(m_value);
    stepper->addWidget(m_plus);
    row->addLayout(stepper);
    contentLayout()->addWidget(body);

    // The store's steps clamp at the limits and assign, save and reach every tab each time.
    connect(m_minus, &QAbstractButton::clicked, this, [this] { m_preferences.zoomOut(); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { m_preferences.zoomIn(); });
    connect(&preferences, &PreferencesStore::fontSizeChanged, this, &FontSizeCard::showSize);
    // Fills the label once now, since the signal fires only on later changes.
    showSize();
}

// Truncates toward zero: 13.9 shows as "13" and -0.5 as "0".
QString FontSizeCard::sizeText(double size)
{
    return QString::number(qint64(std::trunc(size)));
}

// The text currently shown, as sizeText() formatted it.
QString FontSizeCard::valueText() const
{
    return m_value->text();
}

void FontSizeCard::showSize()
{
    // Reads the store rather than taking the signal's arguments, so this slot also serves the
    // first fill.
    m_value->setText(sizeText(m_preferences.fontSize()));
}

} // namespace wendlark
