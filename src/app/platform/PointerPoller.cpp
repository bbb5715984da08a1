#include "PointerPoller.h"

#include "QtScreens.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include "X11Support.h"

namespace wendlark {

namespace {

Q_LOGGING_CATEGORY(lcPointer, "com.wendlark.PointerPoller", QtInfoMsg)

bool loggedNoDisplay = false;

} // namespace

PointerPoller::PointerPoller(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(defaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PointerPoller::poll);
}

void PointerPoller::setEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    if (!enabled) {
        m_timer.stop();
        m_last.reset();
        return;
    }
    if (!X11Support::displayOrLogOnce(loggedNoDisplay, lcPointer(),
                                      "No X11 display: the pointer is not watched"))
        return;
    m_last = currentPosition();
    m_timer.start();
}

bool PointerPoller::isEnabled() const
{
    return m_timer.isActive();
}

void PointerPoller::setInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

std::optional<QPointF> PointerPoller::currentPosition() const
{
    if (!QGuiApplication::primaryScreen())
        return std::nullopt;
    return QtScreens::pointer();
}

void PointerPoller::poll()
{
    const std::optional<QPointF> position = currentPosition();
    if (!position || position == m_last)
        return;
    m_last = position;
    emit pointerMoved(*position);
}

} // namespace wendlark
