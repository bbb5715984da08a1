#include "CommandLineHelpView.h"

#include "LarkState.h"
#include "PendingFeatureLabel.h"

#include <QVBoxLayout>

namespace wendlark {

namespace {

const QString pendingText = QStringLiteral("Command-line help is not available in this version.");

} // namespace

CommandLineHelpView::CommandLineHelpView(LarkState *state, bool showsTrigger, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    std::optional<PendingSectionFlag> flag;
    if (showsTrigger)
        flag = PendingSectionFlag{&LarkState::showCommandHelp, &LarkState::setShowCommandHelp,
                                  &LarkState::showCommandHelpChanged};
    buildPendingSection(this, state, pendingText, QStringLiteral("Command Line Help"),
                        QStringLiteral("commandLineHelpTrigger"), flag);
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
