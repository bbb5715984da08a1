#pragma once

#include <QWidget>

class QScrollArea;

namespace wendlark {

class LarkState;
class SettingsFooterCard;

// The settings popover's content: a fixed-width column of cards that scrolls, without a scroll
// bar, once it is taller than the popover may be. It keeps nothing of its own: every setting is
// the state's.
class SettingsPopoverView : public QWidget {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 280;
    static constexpr int maxHeight = 560;
    static constexpr int padding = 12;
    static constexpr int cardSpacing = 8;

    explicit SettingsPopoverView(LarkState &state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    QScrollArea *scrollArea() const { return m_scroll; }
    SettingsFooterCard *footer() const { return m_footer; }
    // The footer's own flags: both start false with every new popover.
    bool showShortcuts() const;
    bool showFeedback() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LarkState &m_state;
    QScrollArea *m_scroll;
    QWidget *m_column;
    SettingsFooterCard *m_footer;
};

} // namespace wendlark
