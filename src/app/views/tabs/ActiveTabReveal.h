#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QScrollArea;
class QWidget;

namespace wendlark {

// Keeps the selected tab of a scrolling list of tabs in view: after the selection or the tabs
// change, the area scrolls the least it must to show the selected one, once the list has been
// laid out anew. A list the user scrolled by hand stays where it is until the next change.
class ActiveTabReveal : public QObject {
    Q_OBJECT

public:
    // `selected` names the tab to show now, or none; `margin` is kept clear around it, as the
    // list's own padding.
    ActiveTabReveal(QScrollArea &area, int margin, std::function<QWidget *()> selected);

    // The tabs or the selection changed.
    void request();

private:
    void reveal();

    QPointer<QScrollArea> m_area;
    int m_margin;
    std::function<QWidget *()> m_selected;
    // One reveal for a burst of changes, after the code that made them has returned.
    bool m_queued = false;
};

} // namespace wendlark
