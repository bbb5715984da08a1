#pragma once

#include <QWidget>

namespace wendlark {

// The panel's content view: hosts the root view, filling it, and reports every time the pointer
// leaves it, whether or not the panel has the keyboard. It takes the keyboard focus itself when
// the panel resigns, so no terminal keeps it while the panel is in the background.
class TrackingHostingView : public QWidget {
    Q_OBJECT

public:
    explicit TrackingHostingView(QWidget *rootView, QWidget *parent = nullptr);

    QWidget *rootView() const { return m_rootView; }

signals:
    void onMouseExit();

protected:
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_rootView;
};

} // namespace wendlark
