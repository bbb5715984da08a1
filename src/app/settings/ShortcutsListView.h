#pragma once

#include <QWidget>

class QLabel;

namespace wendlark {

class ShortcutRow;

// The reference card of keyboard shortcuts: the terminal's rows and the notes editor's, each under
// its heading and followed by a divider, then the footnote. Its colours come from the appearance
// alone; it reads and writes no state: its owner tells it the hot key's chord.
class ShortcutsListView : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int spacing = 8;

    explicit ShortcutsListView(bool isDark, QWidget *parent = nullptr);

    bool isDark() const { return m_isDark; }
    void setDark(bool isDark);

    QList<ShortcutRow *> rows() const;
    // The hot key's row shows `text` ("Ctrl+`" unless the user chose another chord).
    void setHotKeyText(const QString &text);

private:
    QLabel *addText(const QString &text, const QFont &font);
    void addDivider();

    bool m_isDark;
};

} // namespace wendlark
