#pragma once

#include "style/LarkTheme.h"

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace wendlark {

// The application's own on/off switch: a rounded track in the theme's colours with a white thumb
// that slides right when on. A click anywhere in its 28 by 16 frame flips the flag; the thumb
// slides (ease-in-out, 0.15 s) on every change, from a click or from the caller, while the track
// switches colour at once. No hover effect, no dragging, no keyboard focus.
class LarkToggle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY toggled)
    Q_PROPERTY(qreal thumbOffset READ thumbOffset WRITE setThumbOffset)

public:
    static constexpr int trackWidth = 28;
    static constexpr int trackHeight = 16;
    static constexpr qreal trackCornerRadius = 8;
    static constexpr qreal thumbSize = 12;
    static constexpr qreal thumbCornerRadius = 6;
    // From the track's left end; not symmetric: 1 pt from the left when off, 3 pt from the right
    // when on.
    static constexpr qreal thumbOffsetOff = 1;
    static constexpr qreal thumbOffsetOn = 13;
    static constexpr int slideMs = 150;

    explicit LarkToggle(const LarkTheme &theme, QWidget *parent = nullptr);

    bool isOn() const { return m_isOn; }
    // A change from the caller: the thumb slides, the track changes at once. Emits toggled().
    void setOn(bool on);

    void setTheme(const LarkTheme &theme);
    const LarkTheme &theme() const { return m_theme; }

    // Binds the switch to a bool property of `target` that has a NOTIFY signal: it shows the
    // property and writes it on a click, so the flag keeps one owner. Returns false (and binds
    // nothing) when there is no such property.
    bool bindTo(QObject *target, const char *propertyName);

    // Where the thumb is drawn now; moves while it slides.
    qreal thumbOffset() const { return m_thumbOffset; }

    QSize sizeHint() const override { return QSize(trackWidth, trackHeight); }

signals:
    void toggled(bool isOn);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void readBoundProperty();

private:
    void setThumbOffset(qreal offset);
    void flip();

    LarkTheme m_theme;
    bool m_isOn = false;
    qreal m_thumbOffset = thumbOffsetOff;
    bool m_pressed = false;
    QPropertyAnimation *m_slide = nullptr;
    QPointer<QObject> m_target;
    QByteArray m_propertyName;
};

} // namespace wendlark
