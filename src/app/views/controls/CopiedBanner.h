#pragma once

#include <QFont>
#include <QWidget>

class QVariantAnimation;

namespace wendlark {

class LarkState;

// The confirmation a copy action shows under what it copied: a hairline, then a green band with
// a check mark and a message, across the card. It fades and slides in from the bottom when raised
// and out again when lowered; every copy raises it and lowers it `shownMs` later. A later copy
// does not put off an earlier lowering, so a banner never stays up for longer than `shownMs` after
// the copy that raised it.
class CopiedBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int shownMs = 2000;
    static constexpr int transitionMs = 150;
    static constexpr int hairlineInset = 8;
    static constexpr int bandPadding = 8;
    static constexpr int bandSpacing = 6;

    // `checkFont` sizes the check mark; `gap` is the space the surrounding column keeps between
    // the hairline and the band.
    CopiedBanner(LarkState &state, const QString &message, const QFont &checkFont, int gap = 0,
                 QWidget *parent = nullptr);

    QString message() const { return m_message; }
    // Raised: from a copy until its lowering is due, the transition out aside.
    bool isRaised() const { return m_raised; }

    // Puts `text` on the clipboard as plain text, raises the banner and lowers it `shownMs` later.
    // Whether the clipboard took the text is not known here; the banner shows all the same.
    void copy(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void raisedChanged(bool raised);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setRaised(bool raised);
    int bandHeight() const;

    LarkState &m_state;
    QString m_message;
    QFont m_checkFont;
    int m_gap;
    bool m_raised = false;
    // 0 while gone, 1 in place; drives the fade and the slide.
    qreal m_presence = 0;
    bool m_slides = true;
    QVariantAnimation *m_transition;
};

} // namespace wendlark
