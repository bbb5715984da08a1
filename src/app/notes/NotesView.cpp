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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PendingFeatureLabel(state, pendingText, this));
    // Only the popover has a width of its own; with its trigger the section lives in the
    // sidebar's 180-point column.
    if (!showsTrigger)
        setMinimumWidth(300);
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
