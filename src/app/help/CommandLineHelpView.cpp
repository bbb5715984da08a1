#include "CommandLineHelpView.h"

#include "LarkState.h"
#include "PendingFeatureLabel.h"
#include "SectionTriggerRow.h"

#include <QVBoxLayout>

namespace wendlark {

namespace {

const QString pendingText = QStringLiteral("Command-line help is not available in this version.");

} // namespace

CommandLineHelpView::CommandLineHelpView(LarkState *state, bool showsTrigger, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *panel = new PendingFeatureLabel(state, pendingText, this);
    if (showsTrigger) {
        auto *trigger = new SectionTriggerRow(state, QStringLiteral("Command Line Help"), this);
        trigger->setObjectName(QStringLiteral("commandLineHelpTrigger"));
        layout->addWidget(trigger);
        connect(trigger, &QAbstractButton::clicked, this, [this] {
            if (m_state)
                m_state->setShowCommandHelp(!m_state->showCommandHelp());
        });
        auto follow = [this, panel, trigger] {
            const bool open = m_state && m_state->showCommandHelp();
            panel->setVisible(open);
            trigger->setOpen(open);
        };
        if (state)
            connect(state, &LarkState::showCommandHelpChanged, panel, follow);
        follow();
    } else {
        setMinimumWidth(300);
    }
    layout->addWidget(panel);
}

HelpTabFullView::HelpTabFullView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PendingFeatureLabel(state, pendingText, this));
}

} // namespace wendlark
