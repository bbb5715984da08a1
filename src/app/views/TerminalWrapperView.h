#pragma once

#include <QWidget>

#include <functional>

namespace wendlark {

// Plain container that keeps the one terminal view it holds filling it, and reports its first
// layout of a usable size: that is what starts a tab's daemon session.
class TerminalWrapperView : public QWidget {
    Q_OBJECT

public:
    // Smallest width and height at which the terminal is laid out.
    static constexpr int minLayoutDimension = 32;

    explicit TerminalWrapperView(QWidget *parent = nullptr);
    // Hands the terminal back instead of destroying it: it outlives every wrapper.
    ~TerminalWrapperView() override;

    // Takes `terminal` out of its current container and makes it this wrapper's only content.
    void hold(QWidget *terminal);
    QWidget *terminal() const { return m_terminal; }

    std::function<void()> onFirstLayout;
    bool hasCalledFirstLayout() const { return m_hasCalledFirstLayout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutTerminal();

    QWidget *m_terminal = nullptr;
    bool m_hasCalledFirstLayout = false;
};

} // namespace wendlark
