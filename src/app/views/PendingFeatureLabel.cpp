#include "PendingFeatureLabel.h"

#include "LarkState.h"
#include "LarkTheme.h"
#include "LarkType.h"

namespace wendlark {

PendingFeatureLabel::PendingFeatureLabel(LarkState *state, const QString &text, QWidget *parent)
    : QLabel(text, parent)
    , m_state(state)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(16);
    setFont(LarkType::body());
    applyTheme();
    if (m_state)
        connect(m_state, &LarkState::appearanceChanged, this, &PendingFeatureLabel::applyTheme);
}

void PendingFeatureLabel::applyTheme()
{
    if (!m_state)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_state->theme().fgMute());
    setPalette(p);
}

} // namespace wendlark
