#pragma once

#include "terminal/TerminalEngine.h"
#include "views/terminal/TerminalLink.h"
#include "views/terminal/TerminalPainter.h"
#include "terminal/TerminalSelection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QHelpEvent;

namespace wendlark {

// Draws one terminal engine and turns the user's keys, mouse and wheel into its input. It runs no
// process and owns no terminal: a tab's engine lives in its session, and the view attaches to it
// to show it (and sizes it to the view), then detaches without changing it. Unattached it shows an
// empty screen. Drawing is coalesced to at most one frame per 16 ms (about 30 a second while
// output floods in), and frames thin out when painting would take more than a fifth of the time,
// so a flood of output is not slowed by it.
class WendlarkTerminalView : public QWidget {
    Q_OBJECT

public:
    explicit WendlarkTerminalView(QWidget *parent = nullptr);
    ~WendlarkTerminalView() override;

    // Shows `engine` (none: the empty screen) and fits it to this view once the view is shown
    // and has a usable size; a hidden view leaves the engine's size as it is. The engine may go
    // first; the view then shows the empty screen.
    void attach(TerminalEngine *engine);
    bool isAttached() const { return m_engine != &m_blank; }
    TerminalEngine &engine() { return *m_engine; }
    const TerminalEngine &engine() const { return *m_engine; }

    // Below this many pixels either way the view does not size its engine: it is not laid out
    // yet, and a shell would get a meaningless size.
    static constexpr int minimumFitSize = 32;

    // When false, the cursor is drawn as if focused all the time.
    void setCursorFollowsFocus(bool follows);

    // Fits the engine's grid to the view's size now. Qt sends a hidden widget its resize event
    // only when it is shown; an owner that sizes the view while hidden and needs the grid at
    // once calls this.
    void fitGridToSize();

    qreal cellWidth() const { return m_painter.cellWidth(); }
    qreal cellHeight() const { return m_painter.cellHeight(); }

    bool findNext(const QString &text);
    bool findPrevious(const QString &text);
    // Forgets the current match and takes its mark away; the next find starts afresh.
    void clearSearch();

    bool hasSelection() const { return !m_selection.isEmpty(); }
    QString selectedText() const;
    void copy();
    void paste();
    void selectAll();
    void clearSelection();

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void scheduleFrame();
    void paintTerminal(const QRect &clip);
    void flushFrame()
    {
        m_frameHeld = false;
        showDamage(false);
    }
    // Painted before returning when `now`, so the first echo after a quiet spell does not wait
    // for the event loop to come round to a posted paint.
    void showDamage(bool now);
    QRectF rowRect(int row) const;
    int rowAt(qreal y) const;
    int columnAt(qreal x) const;
    TerminalPoint cellPoint(QPointF pos) const;
    TerminalPoint boundaryPoint(QPointF pos) const;
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    // The link of the cell under `pos`; one that opens nothing when there is none.
    TerminalLink linkAt(QPointF pos) const;
    void updatePointer(QPointF pos);
    // Over a link, its target (or why it does not open), before anyone clicks.
    void showLinkTarget(const QHelpEvent &event);
    bool openLinkAt(QPointF pos);
    void beginSelection(QMouseEvent *event, TerminalSelection::Unit unit);
    void copyToSelectionClipboard();

    // What an unattached view shows and types into: nothing reads it.
    TerminalEngine m_blank;
    TerminalEngine *m_engine = &m_blank;
    QList<QMetaObject::Connection> m_engineConnections;
    TerminalPainter m_painter;
    TerminalSelection m_selection;

    bool m_cursorFollowsFocus = true;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    qint64 m_lastPaintMs = 0;
    int m_waitedFrames = 0; // frames in a row that had to wait for their turn
    bool m_frameHeld = false; // the program is drawing a frame (synchronized output)
    int m_paintedCursorRow = -1;

    bool m_selecting = false;
    int m_reportedButton = 0; // a press that went to the program; its release goes there too
    QElapsedTimer m_sinceDoubleClick;
    QPointF m_doubleClickPos;
    double m_wheelRemainder = 0;
    QString m_preedit; // text being composed in an input method, shown at the cursor
};

} // namespace wendlark
