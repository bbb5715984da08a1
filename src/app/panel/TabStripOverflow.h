#pragma once

#include <QWidget>

class QScrollArea;

namespace wendlark {

class PreferencesStore;

// The top bar's sign that tabs lie beyond an edge of its strip: at each edge with tabs past it, a
// fade over the last tab shown and a chevron pointing the way. It lies over the strip, takes no
// clicks (a click there is the tab's, and a drag the bar's), and follows the strip's scrolling and
// size.
class TabStripOverflow : public QWidget {
    Q_OBJECT

public:
    static constexpr int markWidth = 22;

    enum class Side { left, right };

    TabStripOverflow(QScrollArea &strip, const PreferencesStore &preferences, Side side);

    // Whether tabs lie beyond this side now.
    bool isShown() const { return !isHidden(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QScrollArea &m_strip;
    const PreferencesStore &m_preferences;
    const Side m_side;
};

} // namespace wendlark
