#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

namespace wendlark {

// Every motion of the pointer that the X server handles, from real devices, XTest and pointer
// warps alike, as the server's RECORD extension copies it to us: nothing arrives while the pointer
// rests, and nothing is asked of the server per move. (XInput 2 raw motion misses warps, the way
// xdotool moves the pointer, and enter events would need a window of ours under the pointer, which
// would take the clicks meant for the window beneath the pill.) Records motion only, never keys or
// buttons, on two connections of its own: RECORD takes one of them over for its data.
class MotionRecorder : public QObject {
    Q_OBJECT

public:
    // Opens the connections and the record; isAvailable() tells whether that worked (it needs X11
    // with RECORD, and a server that lets us use it).
    explicit MotionRecorder(QObject *parent = nullptr);
    ~MotionRecorder() override;

    bool isAvailable() const;
    // Motion is copied to us only while recording; the server sends nothing otherwise. Returns
    // once the server has taken the change, so a move made after it is seen (or not).
    void setRecording(bool recording);
    bool isRecording() const;

signals:
    // The pointer's position after the last motion of a batch read at once, in the X server's
    // pixels (root window coordinates), and whether a mouse button was held then (a drag).
    void moved(QPoint rootPosition, bool buttonHeld);

private:
    struct Private;
    void readRecord();

    std::unique_ptr<Private> d;
};

} // namespace wendlark
