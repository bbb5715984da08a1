/*
 * The button's size and look come entirely from its row layout. paintEvent draws nothing, so only
 * the parts in the row are seen, and those parts let presses fall through to the button itself.
 */
#include "views/controls/FlatButton.h"

#include "views/controls/SymbolLabel.h"
#include "views/controls/SystemFont.h"
#include "style/LarkType.h"

#include <QHBoxLayout>

namespace wendlark {

FlatButton::FlatButton(QWidget *parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
}

void FlatButton::addToRow(QWidget *part, int stretch)
{
    // With mouse events passing through, presses on a part reach QAbstractButton, which turns them
    // into clicked.
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->addWidget(part, stretch);
}

QSize FlatButton::sizeHint() const
{
    // Both size hints come from the layout, so the button is exactly as large as its parts plus
    // the row's zero margins.
    return m_row->sizeHint();
}

QSize FlatButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

// QAbstractButton::paintEvent is pure virtual, so this empty body is what lets the button draw
// nothing of its own.
void FlatButton::paintEvent(QPaintEvent *)
{
}

FlatButton *makeCopyIconButton(PreferencesStore &preferences, QWidget *parent)
{
    auto *button = new FlatButton(parent);
    button->setObjectName(QStringLiteral("copyButton"));
    button->setAccessibleName(QStringLiteral("Copy"));
    button->addToRow(new SymbolLabel(preferences, QStringLiteral("square.on.square"),
                                     LarkType::captionEmph(), &LarkTheme::fgMute, button,
                                     symbolWidth(LarkType::captionEmph())));
    return button;
}

} // namespace wendlark
