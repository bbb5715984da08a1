#include "NotesView.h"

#include "LarkState.h"
#include "PendingFeatureLabel.h"

#include <QVBoxLayout>

namespace wendlark {

namespace {

const QString pendingText = QStringLiteral("Notes are not available in this version.");

} // namespace

NotesView::NotesView(LarkState *state, bool showsTrigger, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    std::optional<PendingSectionFlag> flag;
    if (showsTrigger)
        flag = PendingSectionFlag{&LarkState::showNotes, &LarkState::setShowNotes,
                                  &LarkState::showNotesChanged};
    buildPendingSection(this, state, pendingText, QStringLiteral("Notes"),
                        QStringLiteral("notesSectionTrigger"), flag);
}

NotesTabFullView::NotesTabFullView(LarkState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PendingFeatureLabel(state, pendingText, this));
}

} // namespace wendlark
