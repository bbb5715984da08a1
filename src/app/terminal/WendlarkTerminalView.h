#pragma once

#include "LarkStateTypes.h"
#include "TerminalEngine.h"
#include "TerminalPainter.h"
#include "TerminalSelection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace wendlark {

struct TerminalPalette;
class TerminalProcessDelegate;

// The terminal of one tab. It runs no process: what the user types leaves as programInput, and the
// program's output comes in through receiveOutput(). Drawing is coalesced to at most one frame per 16 ms (about 30 a second while
// output floods in), and frames thin out when painting would take more than a fifth of the time,
// so a flood of output is not slowed by it.
class WendlarkTerminalView : public QWidget {
    Q_OBJECT

public:
    explicit WendlarkTerminalView(QWidget *parent = nullptr);
    ~WendlarkTerminalView() override;

    TerminalEngine &engine() { return m_engine; }
    const TerminalEngine &engine() const { return m_engine; }

    bool userScrolledUp() const { return m_userScrolledUp; }
    double pinnedScrollPosition() const { return m_pinnedScrollPosition; }
    qint64 outputCount() const { return m_outputCount; }
    Appearance currentAppearance() const { return m_currentAppearance; }
    void setCurrentAppearance(Appearance appearance) { m_currentAppearance = appearance; }

    // One chunk of program output: counted, rewritten for the appearance, announced by
    // outputReceived (as the program wrote it), drawn, and the reader's scroll position kept.
    void receiveOutput(const QByteArray &chunk);
    // Program output fed as it is, without the steps above.
    void feed(QByteArrayView bytes);
    // Text sent to the program as if typed.
    void send(const QString &text);
    // Bytes sent to the program unchanged, as a phone's keys arrive: the same road as typed keys.
    void sendBytes(QByteArrayView bytes);
    // Empties the screen and the scrollback on our side only; the program is not told.
    void clearScreenAndScrollback();

    // A tab starts its program only once its terminal is laid out at least this large each way:
    // smaller, the shell would start with a meaningless size.
    static constexpr int minimumStartSize = 32;

    // Not owned; the owner clears it before the delegate goes away.
    void setProcessDelegate(TerminalProcessDelegate *delegate) { m_delegate = delegate; }

    void setTerminalColors(const QColor &background, const QColor &foreground, const QColor &selection);
    void setAnsiPalette(const std::array<QColor, 16> &colors);
    void applyTerminalPalette(const TerminalPalette &palette);
    // When false, the cursor is drawn as if focused all the time.
    void setCursorFollowsFocus(bool follows);

    // Fits the grid to the widget's size now. Qt sends a hidden widget its resize event only when
    // it is shown; an owner that sizes the view while hidden and needs the grid at once calls this.
    void fitGridToSize();

    qreal cellWidth() const { return m_painter.cellWidth(); }
    qreal cellHeight() const { return m_painter.cellHeight(); }

    bool canScroll() const { return m_engine.canScroll(); }
    double scrollPosition() const { return m_engine.scrollPosition(); }
    void scrollToPosition(double position) { m_engine.scrollToPosition(position); }
    void scrollLines(int lines) { m_engine.scrollLines(lines); }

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

signals:
    // Bytes for the program behind the terminal: keys, pastes, reports.
    void programInput(const QByteArray &bytes);
    // Every chunk that receiveOutput() takes, once, in order, before it is drawn.
    void outputReceived(const QByteArray &chunk);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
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
    void onScrollReport(double position);
    void scheduleFrame();
    void paintTerminal(const QRect &clip);
    void flushFrame();
    QRectF rowRect(int row) const;
    int rowAt(qreal y) const;
    int columnAt(qreal x) const;
    TerminalPoint cellPoint(QPointF pos) const;
    TerminalPoint boundaryPoint(QPointF pos) const;
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    void beginSelection(QMouseEvent *event, TerminalSelection::Unit unit);
    void copyToSelectionClipboard();

    TerminalEngine m_engine;
    TerminalPainter m_painter;
    TerminalSelection m_selection;
    TerminalProcessDelegate *m_delegate = nullptr;

    bool m_userScrolledUp = false;
    double m_pinnedScrollPosition = 1.0;
    Appearance m_currentAppearance = Appearance::dark;
    qint64 m_outputCount = 0;

    QColor m_selectionColor;
    bool m_cursorFollowsFocus = true;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    qint64 m_lastPaintMs = 0;
    int m_waitedFrames = 0; // frames in a row that had to wait for their turn
    int m_paintedCursorRow = -1;

    bool m_selecting = false;
    int m_reportedButton = 0; // a press that went to the program; its release goes there too
    QElapsedTimer m_sinceDoubleClick;
    QPointF m_doubleClickPos;
    double m_wheelRemainder = 0;
    QString m_preedit; // text being composed in an input method, shown at the cursor
};

} // namespace wendlark
