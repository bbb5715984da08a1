#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace wendlark {

// Plain container that keeps the one terminal view it holds filling it, and reports its first
// layout of a usable size: that is what starts a tab's daemon session.
class TerminalWrapperView : public QWidget {
    Q_OBJECT

public:
    explicit TerminalWrapperView(QWidget *parent = nullptr);
    // Hands the terminal back instead of destroying it: it outlives every wrapper.
    ~TerminalWrapperView() override;

    // Takes `terminal` out of its current container and makes it this wrapper's only content.
    void hold(QWidget *terminal);
    // The terminal while this wrapper holds it; none once another wrapper took it.
    QWidget *terminal() const;

    // Called once, at the first usable layout at which this wrapper holds a terminal and has the
    // callback: a layout before both are in place is not the first one.
    void setOnFirstLayout(std::function<void()> callback);
    bool hasCalledFirstLayout() const { return m_hasCalledFirstLayout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutTerminal();

    QPointer<QWidget> m_terminal;
    std::function<void()> m_onFirstLayout;
    bool m_hasCalledFirstLayout = false;
};

} // namespace wendlark
