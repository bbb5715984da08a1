#pragma once

#include "models/NoteLineLimit.h"

#include <QList>
#include <QPlainTextEdit>

class QMimeData;

namespace wendlark {

class LineNumberGutter;

// The note's text widget. It never scrolls by itself: it is as tall as its text, and never
// shorter than a page of lineLimit() rows, so the scroll area around it can always scroll through
// every numbered row. Its gutter sits in its left viewport margin and scrolls with it.
//
// Edits that would grow the text past lineLimit() lines are refused before they happen where the
// widget can see them coming (line breaks typed, text pasted or dropped) and undone afterwards
// where it cannot (an input method, an undo step), so no user edit is ever cut short. Each
// refusal is announced with the words the user is told.
class NoteTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit NoteTextEdit(QWidget *parent = nullptr);
    ~NoteTextEdit() override;

    // The text with every line break as a line feed and every other character as it is:
    // QPlainTextEdit::toPlainText() would turn non-breaking spaces into plain ones.
    QString text() const;
    // Replaces the text from outside, without reporting it as an edit. The same text changes
    // nothing, so the undo history survives a binding that hands the editor's own text back.
    // The selection stays where the new text allows. A text longer than the cap is kept whole.
    void setText(const QString &text);

    int lineLimit() const { return m_lineLimit; }
    void setLineLimit(int limit);

    // Height of a row of the current font, as the layout gives it to a line of text.
    qreal rowHeight() const;
    // A page of lineLimit() rows and one more, with the margins above and below.
    qreal minDocumentHeight() const;
    // The height this widget wants: its text's, but at least minDocumentHeight().
    int paddedHeight() const;

    // How far the page keys move: the height of the scroll area's view of this widget.
    void setPageHeight(int height) { m_pageHeight = height; }

    LineNumberGutter *gutter() const { return m_gutter; }

    // The first row of every line of the text that meets [top, bottom), in this widget's
    // coordinates, and where the text's last row ends.
    struct LineRow {
        int number;
        qreal top;
        qreal height;
    };
    struct LineRows {
        QList<LineRow> rows;
        qreal textBottom = 0;
        int lineCount = 0;
    };
    LineRows lineRows(qreal top, qreal bottom) const;

    // Line breaks of any kind as line feeds, everything else unchanged.
    static QString withLineFeeds(QString text);

signals:
    // A user edit that stands; carries the whole new text.
    void textEdited(const QString &text);
    void paddedHeightChanged(int height);
    // An edit was refused for the line limit; `message` says so.
    void lineLimitRefused(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool acceptsReplacingSelection(const QString &insertion) const;
    void announceRefusal(NoteLineLimit::Refusal refusal);
    void onTextChanged();
    void refuseEdit();
    void movePage(bool down, QTextCursor::MoveMode mode);
    void updateGutterWidth();
    void updatePadding();
    qreal contentHeight() const;

    LineNumberGutter *m_gutter;
    int m_lineLimit;
    // The last text that stood: what a refused edit goes back to.
    QString m_acceptedText;
    bool m_settingText = false;
    // A drop inserts through the paste path; it is not told as a paste.
    bool m_dropping = false;
    int m_pageHeight = 0;
    int m_lastPaddedHeight = -1;
};

} // namespace wendlark
