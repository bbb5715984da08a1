#include "views/tabs/ActiveTabReveal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

namespace wendlark {

ActiveTabReveal::ActiveTabReveal(QScrollArea &area, int margin, std::function<QWidget *()> selected)
    : QObject(&area)
    , m_area(&area)
    , m_margin(margin)
    , m_selected(std::move(selected))
{
}

void ActiveTabReveal::request()
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &ActiveTabReveal::reveal, Qt::QueuedConnection);
}

void ActiveTabReveal::reveal()
{
    m_queued = false;
    QWidget *tab = m_selected ? m_selected() : nullptr;
    if (!m_area || !tab || tab->isHidden())
        return;
    // The list's new size reaches the area only through a chain of posted layout requests; the
    // tab's place is known once they have all run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_area->ensureWidgetVisible(tab, m_margin, m_margin);
}

} // namespace wendlark
