#pragma once

#include <QColor>
#include <QFont>
#include <QScrollArea>

namespace wendlark {

class LarkTheme;
class LineNumberGutter;
class NoteLimitNotice;
class NoteTextEdit;

// The line-numbered plain-text editor that the notes panel and the notes tab place. Its
// properties are its bindings: `text` goes in through setText() and comes out through
// textEdited() on every user edit; the rest say how it looks and how it behaves.
//
// It is a scroll area around a NoteTextEdit that is never shorter than a page of lineLimit()
// numbered rows, so an empty note still scrolls through all its numbers. An edit refused for
// the line limit is told in a notice over the bottom of the editor.
class NotesEditorView : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textEdited)
    Q_PROPERTY(QFont textFont READ textFont WRITE setTextFont)
    Q_PROPERTY(QColor bgColor READ bgColor WRITE setBgColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor gutterBg READ gutterBg WRITE setGutterBg)
    Q_PROPERTY(QColor gutterFg READ gutterFg WRITE setGutterFg)
    Q_PROPERTY(QColor separatorColor READ separatorColor WRITE setSeparatorColor)
    Q_PROPERTY(int lineLimit READ lineLimit WRITE setLineLimit)
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive)

public:
    explicit NotesEditorView(QWidget *parent = nullptr);
    ~NotesEditorView() override;

    QString text() const;
    // Setting the text the editor already holds changes nothing (the undo history stays).
    void setText(const QString &text);

    QFont textFont() const;
    void setTextFont(const QFont &font);

    QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor &color);
    // Text and caret; the selection is this colour at 0.22 opacity.
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor gutterBg() const;
    void setGutterBg(const QColor &color);
    QColor gutterFg() const;
    void setGutterFg(const QColor &color);
    QColor separatorColor() const;
    void setSeparatorColor(const QColor &color);

    // The cap on lines: edits that would pass it are refused, a longer text is kept whole.
    int lineLimit() const;
    void setLineLimit(int limit);

    bool isDark() const { return m_isDark; }
    void setIsDark(bool dark);

    // While set, the editor takes the keyboard focus when it turns on and whenever its window
    // becomes active.
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

    // The note colours and appearance of `theme`, in one call.
    void applyTheme(const LarkTheme &theme);

    NoteTextEdit *textEdit() const { return m_textEdit; }
    LineNumberGutter *gutter() const;
    NoteLimitNotice *limitNotice() const { return m_notice; }

signals:
    void textEdited(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fitTextEdit();
    void followCursor();
    void requestFocus();
    void applyColors();
    void applyScrollBarLook();
    void placeNotice();

    NoteTextEdit *m_textEdit;
    NoteLimitNotice *m_notice;
    QColor m_bgColor;
    QColor m_textColor;
    bool m_isDark = true;
    bool m_isActive = false;
    bool m_wasActive = false;
    bool m_shownOnce = false;
};

} // namespace wendlark
