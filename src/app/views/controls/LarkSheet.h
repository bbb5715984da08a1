#pragma once

#include "style/LarkTheme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace wendlark {

class LarkSheetButton;

// A question asked inside the panel, in the panel's own colours: a scrim over the panel's card
// and on it a card with the full title (wrapped, never cut), a message, a labelled text field
// where one is asked for, and the buttons. It is a child widget, not a window, so the panel keeps
// the desktop's keyboard the whole time. One sheet at a time per panel: a request while one is
// open brings that one forward and opens nothing. While open it holds the keyboard focus: Return
// chooses the focused button or else the default one, Escape the cancel button, and Tab stays
// among its controls. Closing gives the focus back to the widget that had it (the terminal),
// then reports the answer.
class LarkSheet : public QWidget {
    Q_OBJECT

public:
    enum class Role { plain, cancel, destructive };
    struct Button {
        QString text;
        Role role = Role::plain;
    };
    struct Field {
        QString label; // shown above the field, and its accessible name
        QString placeholder;
        QString text; // selected whole at the start
    };
    struct Content {
        QString title;
        QString message; // plain text; none when empty
        std::optional<Field> field;
        QList<Button> buttons; // left to right
        int defaultButton = 0;
    };

    static constexpr int margin = 16;
    static constexpr int padding = 18;
    static constexpr int maxCardWidth = 340;

    // Opens `content` over the panel that holds `anchor`: the nearest host above it (makeHost),
    // else its window. When a sheet is open there already, that one comes forward and nothing
    // opens: null.
    static LarkSheet *open(QWidget *anchor, const Content &content, const LarkTheme &theme);
    // The sheet open now over the panel that holds `widget`, if any.
    static LarkSheet *openOver(const QWidget *widget);
    // The sheet that `widget` lies in, if any.
    static LarkSheet *containing(const QWidget *widget);
    // Sheets asked for from inside `host` cover it: the panel's card, so that one rule counts
    // the sheets of all its parts. The scrim keeps to the card's rounded corners.
    static void makeHost(QWidget *host, qreal cornerRadius = 0);

    QString title() const;
    QString message() const;
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *field() const { return m_field; }
    QLabel *fieldLabel() const { return m_fieldLabel; }
    QList<QAbstractButton *> buttons() const;
    QAbstractButton *button(const QString &text) const;
    QAbstractButton *defaultButton() const;
    // Where the card lies, in the sheet's coordinates.
    QRect cardGeometry() const;

    // Chooses the button at `index` as a click does.
    void choose(int index);
    // As Escape: chooses the cancel button (index -1 when there is none).
    void cancel();
    // Raised over the panel's other parts, with the keyboard focus inside.
    void bringForward();
    // What gets the keyboard when the sheet closes, in place of what had it when the sheet
    // opened: a sheet that opened before the panel took the keyboard knew nothing to give it to.
    void setReturnFocus(QWidget *widget);

signals:
    // The sheet closed with the button at `index`; `fieldText` is what the field held. Sent once
    // the sheet has gone and the focus is back where it was.
    void answered(int index, const QString &fieldText);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LarkSheet(QWidget *host, const Content &content, const LarkTheme &theme);

    void build(const Content &content);
    void applyColours();
    void place();
    void focusInside();
    void giveFocusBack();
    QList<QWidget *> focusables() const;

    LarkTheme m_theme;
    QWidget *m_host;
    qreal m_hostRadius = 0;
    QWidget *m_card;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLineEdit *m_field = nullptr;
    QList<LarkSheetButton *> m_buttons;
    QList<Role> m_roles;
    int m_default = 0;
    QPointer<QWidget> m_returnFocus;
    bool m_closing = false;
};

} // namespace wendlark
