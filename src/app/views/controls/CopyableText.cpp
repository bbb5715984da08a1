/*
 * Builds the text row and the banner beneath it, then wires them. A click hands the label's
 * current text to the banner. The banner's raisedChanged switches the row's bottom margin between
 * 0 and the margin from the look.
 */
#include "views/controls/CopyableText.h"

#include "views/controls/CopiedBanner.h"
#include "views/controls/MiddleElidedText.h"
#include "views/controls/SymbolLabel.h"
#include "views/controls/FlatButton.h"
#include "views/controls/SystemFont.h"
#include "state/LarkState.h"
#include "style/LarkTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

CopyableText CopyableText::add(LarkState &state, QVBoxLayout *column, QWidget *parent, const QFont &font,
                               const Look &look)
{
    auto *rowWidget = new QWidget(parent);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(look.rowMargins);
    row->setSpacing(8);
    if (look.linkSymbol) {
        row->addWidget(new SymbolLabel(state.preferences(), QStringLiteral("link"), systemFont(10),
                                       &LarkTheme::accent, rowWidget, symbolWidth(systemFont(10))));
    }
    CopyableText made;
    made.text = new MiddleElidedText(state.preferences(), font, &LarkTheme::fg, rowWidget);
    row->addWidget(made.text);
    row->addStretch(1);
    FlatButton *copy = makeCopyIconButton(state.preferences(), rowWidget);
    row->addWidget(copy);
    // The row is added to the column before the banner, so the banner lies under it.
    column->addWidget(rowWidget);

    made.banner = new CopiedBanner(state, look.bannerMessage, systemFont(11), look.bannerGap, parent);
    column->addWidget(made.banner);
    QObject::connect(copy, &QAbstractButton::clicked, made.banner,
                     [text = made.text, banner = made.banner] { banner->copy(text->text()); });
    // The original bottom margin is captured once, so lowering restores that value rather than the
    // row's current margin.
    const int bottom = look.rowMargins.bottom();
    QObject::connect(made.banner, &CopiedBanner::raisedChanged, row, [row, bottom](bool raised) {
        QMargins margins = row->contentsMargins();
        margins.setBottom(raised ? 0 : bottom);
        row->setContentsMargins(margins);
    });
    return made;
}

} // namespace wendlark
