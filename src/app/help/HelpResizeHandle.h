#pragma once

#include <QWidget>

namespace wendlark {

class PreferencesStore;

// The grip under the compact help list: dragging it sets the list's height. Each step is measured
// from the press, so moving back returns the list to its height at the press. It keeps every
// press to itself: the panel window never moves from here.
class HelpResizeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal initialHeight = 248;
    static constexpr qreal minimumHeight = 80;
    static constexpr qreal maximumHeight = 384;
    static constexpr int handleHeight = 16;

    explicit HelpResizeHandle(const PreferencesStore &preferences, QWidget *parent = nullptr);

    // The list's height as its owner last set it; the next drag starts from it.
    qreal currentHeight() const { return m_currentHeight; }
    void setCurrentHeight(qreal height) { m_currentHeight = height; }

    // The height a drag asks for: the height at the press plus the pointer's move downwards,
    // kept within the limits.
    static qreal draggedHeight(qreal heightAtPress, qreal pressY, qreal pointerY);

signals:
    void heightChangeRequested(qreal height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const PreferencesStore &m_preferences;
    qreal m_currentHeight = initialHeight;
    qreal m_dragStartY = 0;
    qreal m_dragStartHeight = 0;
    bool m_dragging = false;
};

} // namespace wendlark
