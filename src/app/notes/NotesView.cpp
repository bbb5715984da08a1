#include "NotesView.h"

#include "LarkState.h"
#include "PendingFeatureLabel.h"
#include "SectionTriggerRow.h"

#include <QVBoxLayout>

namespace wendlark {

namespace {

const QString pendingText = QStringLiteral("Notes are not available in this version.");

} // namespace

NotesView::NotesView(LarkState *state, bool showsTrigger, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *panel = new PendingFeatureLabel(state, pendingText, this);
    if (showsTrigger) {
        // The section lives in the sidebar's column: its row opens it through showNotes.
        auto *trigger = new SectionTriggerRow(state, QStringLiteral("Notes"), this);
        trigger->setObjectName(QStringLiteral("notesTrigger"));
        layout->addWidget(trigger);
        connect(trigger, &QAbstractButton::clicked, this, [this] {
            if (m_state)
                m_state->setShowNotes(!m_state->showNotes());
        });
        auto follow = [this, panel, trigger] {
            const bool open = m_state && m_state->showNotes();
            panel->setVisible(open);
            trigger->setOpen(open);
        };
        if (state)
            connect(state, &LarkState::showNotesChanged, panel, follow);
        follow();
    } else {
        setMinimumWidth(300);
    }
    layout->addWidget(panel);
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
