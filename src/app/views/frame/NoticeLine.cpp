/*
 * Builds the notice strip: a word-wrapped plain-text label that takes all spare width, and a small
 * close mark pinned to the top right whose click is re-emitted as dismissed. Colours go through
 * setColors. The widget's palette drives the filled background and the label text, while the close
 * mark keeps its own tint and repaints itself.
 */
#include "views/frame/NoticeLine.h"

#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>


namespace wendlark {

namespace {

constexpr int padding = 8;
constexpr int markSide = 16;

class CloseMark : public QAbstractButton {
public:
    explicit CloseMark(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setFixedSize(markSide, markSide);
        setAccessibleName(QStringLiteral("Dismiss"));
    }
    // Colour the mark is painted in; setColors reaches it through a cast.
    QColor tint = Qt::black;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal g = LarkIcon::glyphSize(LarkType::labelReg());
        // Centres a square the size of the label font's glyph in the button; for example, a
        // 12-unit glyph in the 16×16 mark starts at (2, 2).
        const QRectF r(width() / 2.0 - g / 2, height() / 2.0 - g / 2, g, g);
        LarkIcon::paint(painter, r, QStringLiteral("xmark"), tint);
    }
};

} // namespace

NoticeLine::NoticeLine(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_dismiss(new CloseMark(this))
{
    // Without this, the Window colour set by setColors would not be painted behind the strip.
    setAutoFillBackground(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(LarkType::labelReg());
    auto *layout = new QHBoxLayout(this);
    // A full padding on the leading left side and half on the other three sides.
    layout->setContentsMargins(padding, padding / 2, padding / 2, padding / 2);
    layout->setSpacing(padding / 2);
    layout->addWidget(m_label, 1);
    // Top alignment keeps the mark on the first line when the text wraps to several lines.
    layout->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QAbstractButton::clicked, this, &NoticeLine::dismissed);
}

void NoticeLine::setText(const QString &text)
{
    m_label->setText(text);
}

QString NoticeLine::text() const
{
    return m_label->text();
}

void NoticeLine::setColors(const QColor &background, const QColor &text, const QColor &mark)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    setPalette(palette);
    // The cast holds because the constructor always creates m_dismiss as a CloseMark.
    static_cast<CloseMark *>(m_dismiss)->tint = mark;
    m_dismiss->update();
}

} // namespace wendlark
