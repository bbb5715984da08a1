/*
 * Draws one help entry as a clickable row: its command in the accent colour, its description
 * wrapped below, a hover fill and a hairline at the bottom. descriptionRect is the single layout
 * that both heightForWidth and paintEvent use, so the reported height matches the painted text. A
 * left press followed by a left release inside the row types the entry's typedText into the active
 * tab's session, then emits clicked with whether it was sent.
 */
#include "help/CommandLineHelpRow.h"

#include "models/TerminalSession.h"
#include "models/PreferencesStore.h"
#include "state/TabList.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/HoverAnimation.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace wendlark {

namespace {

constexpr int padding = 8;
constexpr int lineGap = 4;
constexpr int hoverFadeMs = 100;
constexpr qreal dividerHeight = 0.5;

} // namespace

CommandLineHelpRow::CommandLineHelpRow(TabList &tabs, const PreferencesStore &preferences,
                                       const CmdEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_preferences(preferences)
    , m_entry(entry)
    , m_hover(new HoverAnimation(this, hoverFadeMs))
{
    setObjectName(QStringLiteral("commandLineHelpRow"));
    setAccessibleName(entry.commandText());
    setAccessibleDescription(entry.desc);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets layouts give the row the height its description needs once it wraps at the width the
    // row actually gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
}

bool CommandLineHelpRow::isHovered() const
{
    return m_hover->isHovered();
}

bool CommandLineHelpRow::typeIntoActiveSession(TabList &tabs, const CmdEntry &entry)
{
    TerminalSession *session = tabs.activeSession();
    const QString text = entry.typedText();
    // send() marks the tab as typed into, as a key does.
    if (!session || !session->processStarted() || text.isEmpty())
        return false;
    session->send(text);
    return true;
}

QRect CommandLineHelpRow::descriptionRect(int width) const
{
    const QFontMetrics command(LarkType::bodyMono());
    // At least 1, so a row narrower than its padding still has a valid text width.
    const int textWidth = std::max(1, width - 2 * padding);
    // The 100000 height puts no limit on wrapping, so the bound's height is that of the whole
    // wrapped description.
    const QRect bound = QFontMetrics(LarkType::labelReg())
                            .boundingRect(QRect(0, 0, textWidth, 100000),
                                          Qt::TextWordWrap | Qt::AlignLeft, m_entry.desc);
    // With padding 8, a command line height of 16 and gap 4, the description starts at y = 28.
    return QRect(padding, padding + command.height() + lineGap, textWidth, bound.height());
}

int CommandLineHelpRow::heightForWidth(int width) const
{
    // bottom() is top + height − 1, so +1 gives the lower edge; then come the bottom padding and
    // one pixel for the divider. With top 28 and 32 of text: 59 + 1 + 8 + 1 = 69.
    return descriptionRect(width).bottom() + 1 + padding + 1;
}

QSize CommandLineHelpRow::sizeHint() const
{
    // A nominal width only; layouts that use heightForWidth work the height out again from the
    // real width.
    const int width = 180;
    return {width, heightForWidth(width)};
}

void CommandLineHelpRow::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    // The last pixel row is left to the divider.
    const QRectF body(0, 0, width(), height() - 1);
    if (m_hover->value() > 0) {
        QColor hover = theme.L3();
        // The theme colour's own alpha is scaled by the hover progress, from 0 to 1, so the fill
        // fades over hoverFadeMs.
        hover.setAlphaF(hover.alphaF() * m_hover->value());
        p.fillRect(body, hover);
    }
    const QFontMetrics command(LarkType::bodyMono());
    const int textWidth = std::max(1, width() - 2 * padding);
    p.setFont(LarkType::bodyMono());
    p.setPen(theme.accentReadable());
    p.drawText(QRect(padding, padding, textWidth, command.height()), Qt::AlignLeft | Qt::AlignVCenter,
               command.elidedText(m_entry.commandText(), Qt::ElideRight, textWidth));
    p.setFont(LarkType::labelReg());
    p.setPen(theme.fgMute());
    p.drawText(descriptionRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_entry.desc);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, height() - dividerHeight, width(), dividerHeight), theme.stroke1());
}

void CommandLineHelpRow::enterEvent(QEnterEvent *event)
{
    m_hover->setHovered(true);
    QWidget::enterEvent(event);
}

void CommandLineHelpRow::leaveEvent(QEvent *event)
{
    m_hover->setHovered(false);
    QWidget::leaveEvent(event);
}

void CommandLineHelpRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click; a press of any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CommandLineHelpRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row, or one not preceded by a left press on it, is not a click.
    const bool click = m_pressed && event->button() == Qt::LeftButton
                    && rect().contains(event->position().toPoint());
    // Cleared for every release, so the next click needs a new press.
    m_pressed = false;
    event->accept();
    if (!click)
        return;
    emit clicked(typeIntoActiveSession(m_tabs, m_entry));
}

} // namespace wendlark
