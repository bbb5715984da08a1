// Another application's window for the platform tests: an X11 client in a process of its own that
// reports on its standard output what reached it, one line each: "ready <window id>" once shown,
// "key <Qt key>", "click", "active 1" and "active 0".
// Arguments: x y width height (Qt's global coordinates).

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

void report(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class PeerWindow : public QWidget {
public:
    PeerWindow() { setWindowFlag(Qt::FramelessWindowHint); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        if (!m_ready) {
            m_ready = true;
            report("ready " + QByteArray::number(winId()));
        }
    }
    void keyPressEvent(QKeyEvent *event) override { report("key " + QByteArray::number(event->key())); }
    void mousePressEvent(QMouseEvent *) override { report("click"); }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ActivationChange)
            report(isActiveWindow() ? "active 1" : "active 0");
        QWidget::changeEvent(event);
    }

private:
    bool m_ready = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    PeerWindow window;
    window.setGeometry(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
    window.show();
    return app.exec();
}
