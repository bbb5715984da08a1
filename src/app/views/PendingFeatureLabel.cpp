/*
 * Builds placeholder sections: a centred, wrapping label in the theme's muted colour that
 * recolours itself when the appearance changes, and a helper that stacks it under an optional
 * trigger row. With a flag, a click on the row only flips the state's boolean through the flag's
 * member pointers. The state's change signal then sets both the label's visibility and the row's
 * chevron, so the view follows the state and not the click.
 */
#include "views/PendingFeatureLabel.h"

#include "state/LarkState.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/SectionTriggerRow.h"

#include <QVBoxLayout>

namespace wendlark {

PendingFeatureLabel::PendingFeatureLabel(LarkState &state, const QString &text, QWidget *parent)
    : QLabel(text, parent)
    , m_state(state)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(16);
    setFont(LarkType::body());
    applyTheme();
    // The state is held by reference and must outlive the label.
    connect(&m_state, &LarkState::appearanceChanged, this, &PendingFeatureLabel::applyTheme);
}

void PendingFeatureLabel::applyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_state.theme().fgMute());
    setPalette(p);
}

void buildPendingSection(QWidget *owner, LarkState &state, const QString &pendingText,
                         const QString &triggerText, const QString &triggerName,
                         std::optional<PendingSectionFlag> flag)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *panel = new PendingFeatureLabel(state, pendingText, owner);
    if (flag) {
        auto *trigger = new SectionTriggerRow(state, triggerText, owner);
        trigger->setObjectName(triggerName);
        layout->addWidget(trigger);
        QObject::connect(trigger, &QAbstractButton::clicked, owner,
                         [&state, flag] { (state.*flag->set)(!(state.*flag->get)()); });
        auto follow = [&state, panel, trigger, flag] {
            const bool open = (state.*flag->get)();
            panel->setVisible(open);
            trigger->setOpen(open);
        };
        QObject::connect(&state, flag->changed, panel, follow);
        // Run once at build time so the panel and row start in step with the flag before any
        // change signal arrives.
        follow();
    } else {
        owner->setMinimumWidth(300);
    }
    layout->addWidget(panel);
}

} // namespace wendlark
