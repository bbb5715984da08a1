#pragma once

#include "help/CmdEntry.h"

#include <QWidget>

namespace wendlark {

class HoverAnimation;
class PreferencesStore;
class TabList;

// One entry of the command-line help list: the command with its arguments on one line (cut at
// the tail), the description wrapped below, and a divider under it. A click types the command
// into the active tab without Return; the list's owner hears of it afterwards through `clicked`,
// with whether anything was typed.
class CommandLineHelpRow : public QWidget {
    Q_OBJECT

public:
    CommandLineHelpRow(TabList &tabs, const PreferencesStore &preferences, const CmdEntry &entry,
                       QWidget *parent = nullptr);

    const CmdEntry &entry() const { return m_entry; }
    bool isHovered() const;

    // Types `entry` into the state's active tab as keyboard input, control characters removed
    // and no line end added; nothing when there is no tab or its shell was never started.
    // Whether it typed anything.
    static bool typeIntoActiveSession(TabList &tabs, const CmdEntry &entry);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void clicked(bool typed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect descriptionRect(int width) const;

    TabList &m_tabs;
    const PreferencesStore &m_preferences;
    const CmdEntry m_entry;
    HoverAnimation *m_hover;
    bool m_pressed = false;
};

} // namespace wendlark
