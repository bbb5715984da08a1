#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace wendlark {

class PanelStore;
class PreferencesStore;
class LarkTheme;
class WendlarkTerminalView;

// The search strip over the top of a terminal area. The query is the state's one shared query;
// the bar counts its occurrences in the shown tab's terminal, lets the terminal jump to one as the
// query changes, steps through them and closes. It keeps its place (and its count) when the area
// shows another tab: only what it searches changes.
class FindBarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 38;
    static constexpr qreal itemHeight = 22;
    static constexpr qreal padH = 12;
    static constexpr qreal padV = 8;
    static constexpr qreal spacing = 8;
    static constexpr qreal navButtonWidth = 26;

    // Searches whatever tab `terminal` shows; the terminal outlives the bar.
    FindBarView(PanelStore &panel, const PreferencesStore &preferences, WendlarkTerminalView &terminal,
                QWidget *parent = nullptr);
    // The bar going away takes the terminal's mark with it.
    ~FindBarView() override;

    // Focuses the field and counts the query: what the bar does as it comes into view.
    void appear();

    int matchCount() const { return m_matchCount; }
    // What the bar shows as the count: empty with no match.
    QString countText() const;
    QLineEdit *field() const { return m_field; }

    void recomputeAndJump();
    void goToNext();
    void goToPrevious();
    void close();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Layout {
        QRectF field;
        QRectF decoration;
        QRectF edit;
        QRectF count;
        QRectF clear;
        QRectF nav;
        QRectF previous;
        QRectF next;
        QRectF done;
    };
    Layout layoutFor(qreal width) const;
    void relayout();
    void applyTheme();
    void queryChanged();
    void setMatchCount(int count);
    LarkTheme theme() const;

    PanelStore &m_panel;
    const PreferencesStore &m_preferences;
    WendlarkTerminalView &m_terminal;
    QLineEdit *m_field;
    QAbstractButton *m_clear;
    QAbstractButton *m_previous;
    QAbstractButton *m_next;
    QAbstractButton *m_done;
    int m_matchCount = 0;
    bool m_appeared = false;
};

} // namespace wendlark
