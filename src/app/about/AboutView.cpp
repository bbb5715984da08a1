/*
 * Builds the About card: logo, name and version, tagline, an author card that opens the service
 * home page, a caption, an update section, and a support card with a swinging turtle. The update
 * section is rebuilt from LarkState each time updateStateChanged fires. The local widget classes
 * read the current theme from LarkState each time they paint. Labels carry a colour role property,
 * which applyTheme turns into a palette colour when the appearance changes. Link addresses come
 * from the configured service URL; without one the author and support cards are disabled, and the
 * update section says no service is configured.
 */
#include "about/AboutView.h"

#include "services/ServiceAddress.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/BundleImages.h"
#include "views/controls/ThemeChanges.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace wendlark {

namespace {

// Where a label takes its colour from the theme; kept on the label, so a change of appearance
// recolours every label without knowing which one it is.
const char *const colorRole = "aboutColorRole";

// An unknown or empty role falls back to fgMute, the role addLabel gives every label by default.
QColor roleColor(const LarkTheme &theme, const QString &role)
{
    if (role == QLatin1String("fg"))
        return theme.fg();
    if (role == QLatin1String("fgMid"))
        return theme.fgMid();
    return theme.fgMute();
}

// The drawing keeps its aspect ratio and is centred in the frame: a default size of 100×50 in a
// 40×40 frame becomes 40×20, drawn from y 10 to y 30. An invalid renderer draws nothing.
void paintSvg(QPainter &p, QSvgRenderer &renderer, const QRectF &frame)
{
    if (!renderer.isValid())
        return;
    QSizeF size = renderer.defaultSize();
    size.scale(frame.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(frame.center());
    renderer.render(&p, target);
}

QRectF roundedBox(const QWidget *widget)
{
    return QRectF(widget->rect());
}

void openLink(const std::optional<QUrl> &url)
{
    // An empty optional or an invalid URL opens nothing.
    if (url && url->isValid())
        QDesktopServices::openUrl(*url);
}

class LogoImage : public QWidget {
public:
    explicit LogoImage(QWidget *parent) : QWidget(parent), m_renderer(BundleImages::logoSvg())
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSvg(p, m_renderer, rect());
    }

private:
    QSvgRenderer m_renderer;
};

class Separator : public QWidget {
public:
    Separator(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A half-pixel line of stroke2 along the top of the one-pixel-high widget; the colour is
        // read on each paint, so it follows the appearance.
        p.fillRect(QRectF(0, 0, width(), 0.5), m_state.preferences().theme().stroke2());
    }

private:
    LarkState &m_state;
};

// A flat button that shows a hover background of its own while the pointer is over it.
class HoverCard : public QAbstractButton {
public:
    HoverCard(LarkState &state, QWidget *parent) : QAbstractButton(parent), m_state(state)
    {
        setFocusPolicy(Qt::NoFocus);
    }

    // A disabled card never shows hover, so a card without a link stays flat under the pointer.
    bool hovered() const { return m_hovered && isEnabled(); }

protected:
    // Subclasses draw over the hover background, which paintEvent has already filled.
    virtual void paintContent(QPainter &p, const LarkTheme &theme) = 0;

    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme theme = m_state.preferences().theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered()) {
            QPainterPath shape;
            shape.addRoundedRect(roundedBox(this), LarkRadius::sm, LarkRadius::sm);
            p.fillPath(shape, theme.hoverBg());
        }
        paintContent(p, theme);
    }
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

    LarkState &m_state;

private:
    bool m_hovered = false;
};

const QString authorName = QStringLiteral("The Wendlark project");
const QString authorLine = QStringLiteral("Free software for the Linux desktop");
const QString authorMark = QStringLiteral("WL");

class AuthorCard : public HoverCard {
public:
    using HoverCard::HoverCard;

    // The width is the card width less the 16-pixel root margins on each side (308). The height is
    // the 32-pixel badge plus 8 above and 8 below (48).
    QSize sizeHint() const override { return {AboutView::cardWidth - 32, 32 + 2 * 8}; }

protected:
    void paintContent(QPainter &p, const LarkTheme &theme) override
    {
        const QRectF badge(8, 8, 32, 32);
        QPainterPath shape;
        shape.addRoundedRect(badge, LarkRadius::md, LarkRadius::md);
        p.fillPath(shape, theme.aboutLinkedInBg());
        p.setFont(LarkType::badgeBold());
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, authorMark);

        const qreal x = badge.right() + 16;
        const QFontMetricsF nameMetrics(LarkType::body());
        const QFontMetricsF lineMetrics(LarkType::labelReg());
        // The name, a 1-pixel gap and the subtitle, centred as one block on the badge centre (y
        // 24). With line heights of 17 and 15 the block is 33 tall, so it starts at 7.5.
        const qreal textHeight = nameMetrics.height() + 1 + lineMetrics.height();
        const qreal top = badge.center().y() - textHeight / 2;
        // The text starts at x 56 (8 + 32 + 16) and stops 8 short of the right edge, which leaves
        // 244 at the hinted 308 width. Both lines are elided to fit that.
        const qreal available = width() - x - 8;
        p.setFont(LarkType::body());
        p.setPen(hovered() ? theme.aboutLinkBlue() : theme.fg());
        p.drawText(QPointF(x, top + nameMetrics.ascent()),
                   nameMetrics.elidedText(authorName, Qt::ElideRight, available));
        p.setFont(LarkType::labelReg());
        p.setPen(theme.fgMid());
        p.drawText(QPointF(x, top + nameMetrics.height() + 1 + lineMetrics.ascent()),
                   lineMetrics.elidedText(authorLine, Qt::ElideRight, available));
    }
};

const QString thanksText = QStringLiteral("Thanks for using Wendlark!");
const QString supportText = QStringLiteral("Get support or say hi →");

// The turtle swings between -6 and 6 degrees, one way every half second, while it is shown.
class SupportCard : public HoverCard {
public:
    static constexpr qreal swingDegrees = 6;
    static constexpr int swingMs = 500;

    SupportCard(LarkState &state, bool linked, QWidget *parent)
        : HoverCard(state, parent)
        , m_renderer(BundleImages::turtleSvg())
        , m_linked(linked)
    {
        // An unlinked card has no text and is disabled, so it shows no hover and emits no clicked.
        setText(linked ? supportText : QString());
        setEnabled(linked);
        // Two halves, -6→6 then 6→-6, 500 ms each with easing at both ends. The group loops
        // endlessly, so one full swing cycle takes a second.
        for (const auto &[from, to] :
             {std::pair{-swingDegrees, swingDegrees}, std::pair{swingDegrees, -swingDegrees}}) {
            auto *swing = new QVariantAnimation(&m_swing);
            swing->setStartValue(from);
            swing->setEndValue(to);
            swing->setDuration(swingMs);
            swing->setEasingCurve(QEasingCurve::InOutQuad);
            connect(swing, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
                m_angle = angle.toReal();
                update();
            });
            m_swing.addAnimation(swing);
        }
        m_swing.setLoopCount(-1);
    }

    // The 46-pixel turtle, a 2-pixel inset above and below, and 10 pixels of padding above and
    // below, 70 in all.
    QSize sizeHint() const override { return {AboutView::cardWidth - 32, 46 + 2 * 2 + 2 * 10}; }
    qreal angle() const { return m_angle; }

protected:
    // The swing runs only while the card is shown and stops on hide, so it does not repaint a
    // hidden card.
    void showEvent(QShowEvent *event) override
    {
        // Under reduced motion the turtle stands still.
        if (!m_state.panel().reduceMotion())
            m_swing.start();
        HoverCard::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        m_swing.stop();
        HoverCard::hideEvent(event);
    }

    void paintContent(QPainter &p, const LarkTheme &theme) override
    {
        const QRectF turtle(8 + 2, 10 + 2, 56, 46);
        p.save();
        p.translate(turtle.center());
        // Reduced motion is also checked at paint time, so the turtle is drawn level even if the
        // swing was already running when the setting changed.
        p.rotate(m_state.panel().reduceMotion() ? 0 : m_angle);
        // Translating to the centre, rotating, mirroring and translating back turns and flips the
        // turtle about its own centre, not about the widget origin.
        p.scale(-1, 1); // faces into the card
        p.translate(-turtle.center());
        paintSvg(p, m_renderer, turtle);
        p.restore();

        const qreal x = turtle.right() + 2 + 16;
        const qreal available = width() - x - 8;
        const QFontMetricsF thanksMetrics(LarkType::bodyReg());
        const QFontMetricsF linkMetrics(LarkType::labelReg());
        // Without a link only the thanks line is centred on the turtle.
        const qreal textHeight = thanksMetrics.height() + (m_linked ? linkMetrics.height() : 0);
        const qreal top = turtle.center().y() - textHeight / 2;
        p.setFont(LarkType::bodyReg());
        p.setPen(hovered() ? theme.fg() : theme.fgMid());
        p.drawText(QPointF(x, top + thanksMetrics.ascent()),
                   thanksMetrics.elidedText(thanksText, Qt::ElideRight, available));
        if (!m_linked)
            return;
        p.setFont(LarkType::labelReg());
        p.setPen(hovered() ? theme.aboutLinkBlueHover() : theme.aboutLinkBlue());
        p.drawText(QPointF(x, top + thanksMetrics.height() + linkMetrics.ascent()),
                   linkMetrics.elidedText(supportText, Qt::ElideRight, available));
    }

private:
    QSvgRenderer m_renderer;
    QSequentialAnimationGroup m_swing;
    // Starts at the pose where the first swing begins, so the turtle does not jump when the
    // animation starts.
    qreal m_angle = -swingDegrees;
    bool m_linked;
};

class UpdateButton : public QAbstractButton {
public:
    UpdateButton(LarkState &state, QWidget *parent) : QAbstractButton(parent), m_state(state)
    {
        setText(QStringLiteral("Update →"));
        setFont(LarkType::body());
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // 16 pixels of padding on each side of the text and 7 above and below.
        return {metrics.horizontalAdvance(text()) + 2 * 16, metrics.height() + 2 * 7};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme theme = m_state.preferences().theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(roundedBox(this), LarkRadius::sm, LarkRadius::sm);
        p.fillPath(shape, theme.ctaBg());
        p.setPen(theme.ctaFg());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    LarkState &m_state;
};

class LinkButton : public QAbstractButton {
public:
    LinkButton(LarkState &state, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_state(state)
    {
        setText(label);
        setFont(LarkType::labelReg());
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // A pixel or two over the advance: rounding must not elide a text that fits.
        return {qMin(metrics.horizontalAdvance(text()) + 2, AboutView::cardWidth - 32),
                metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme theme = m_state.preferences().theme();
        QPainter p(this);
        p.setPen(underMouse() ? theme.aboutLinkBlueHover() : theme.aboutLinkBlue());
        // Elided to the width the button actually got, which may be less than its size hint.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
    void enterEvent(QEnterEvent *event) override
    {
        // Repaints so the colour chosen from underMouse follows the pointer in and out.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    LarkState &m_state;
};

// The small indeterminate progress mark: an arc that turns once a second.
class Spinner : public QWidget {
public:
    Spinner(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        setFixedSize(12, 12);
        m_turn.setStartValue(0.0);
        m_turn.setEndValue(360.0);
        m_turn.setDuration(1000);
        // An endless one-second turn from 0 to 360 degrees; like the turtle, it starts only on
        // show and not under reduced motion.
        m_turn.setLoopCount(-1);
        connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
            m_angle = angle.toReal();
            update();
        });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (!m_state.panel().reduceMotion())
            m_turn.start();
        QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        m_turn.stop();
        QWidget::hideEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_state.preferences().theme().fgMid(), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Inset by the pen width, so the 1.5-wide round-capped stroke stays inside the 12-pixel
        // box.
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // drawArc takes sixteenths of a degree, and Qt counts angles anticlockwise; negating the
        // angle turns the arc clockwise as m_angle grows. The 270-degree span leaves a 90-degree
        // gap; at m_angle 90 the arc starts at -1440.
        p.drawArc(ring, int(-m_angle * 16), 270 * 16);
    }

private:
    LarkState &m_state;
    QVariantAnimation m_turn;
    qreal m_angle = 0;
};

} // namespace

AboutView::AboutView(LarkState &state, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onDismiss(std::move(onDismiss))
{
    // Only the width is fixed; the height follows the content through adjustSize in
    // rebuildUpdateArea.
    setFixedWidth(cardWidth);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setSpacing(16);
    auto *identity = new QHBoxLayout;
    identity->setSpacing(16);
    identity->addWidget(new LogoImage(this));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = addLabel(names, QStringLiteral("aboutName"), QStringLiteral("Wendlark"));
    m_name->setFont(LarkType::titleL());
    // addLabel gives every label fgMute, so each label meant to be brighter sets its role
    // afterwards.
    m_name->setProperty(colorRole, QStringLiteral("fg"));
    m_version = addLabel(names, QStringLiteral("aboutVersion"),
                         QStringLiteral("Version ") + LarkState::currentVersion());
    identity->addLayout(names, 1);
    header->addLayout(identity);
    m_tagline = addLabel(header, QStringLiteral("aboutTagline"),
                         QStringLiteral("A lightweight floating terminal panel for the Linux desktop"));
    m_tagline->setFont(LarkType::formValue());
    m_tagline->setProperty(colorRole, QStringLiteral("fgMid"));
    m_tagline->setWordWrap(true);
    root->addLayout(header);
    root->addSpacing(16);
    root->addWidget(new Separator(state, this));
    root->addSpacing(16);

    auto *author = new AuthorCard(state, this);
    author->setObjectName(QStringLiteral("aboutAuthorCard"));
    author->setText(authorName);
    // Enabled only while a home URL exists. The click asks for homeURL again at that moment rather
    // than keeping the address from build time.
    author->setEnabled(homeURL().has_value());
    connect(author, &QAbstractButton::clicked, this, [this] { openLink(homeURL()); });
    root->addWidget(author);
    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(8, 16, 8, 0);
    m_caption = addLabel(captionRow, QStringLiteral("aboutCaption"),
                         QStringLiteral("Your shells live in their own daemon and outlive the panel."));
    m_caption->setWordWrap(true);
    root->addLayout(captionRow);
    root->addSpacing(16);

    auto *updates = new QVBoxLayout;
    updates->setSpacing(8);
    m_updatesTitle = addLabel(updates, QStringLiteral("aboutUpdatesTitle"), QStringLiteral("Updates"));
    m_updatesTitle->setFont(LarkType::formValueEmph());
    m_updatesTitle->setProperty(colorRole, QStringLiteral("fg"));
    m_updateArea = new QWidget(this);
    m_updateArea->setObjectName(QStringLiteral("aboutUpdateArea"));
    m_updateLayout = new QVBoxLayout(m_updateArea);
    m_updateLayout->setContentsMargins(0, 0, 0, 0);
    m_updateLayout->setSpacing(8);
    updates->addWidget(m_updateArea);
    root->addLayout(updates);
    root->addSpacing(16);
    root->addWidget(new Separator(state, this));
    root->addSpacing(16);

    // Whether the support card has a link is decided once, here.
    auto *support = new SupportCard(state, supportURL().has_value(), this);
    support->setObjectName(QStringLiteral("aboutSupportCard"));
    connect(support, &QAbstractButton::clicked, this, [this] { openLink(supportURL()); });
    root->addWidget(support);

    connect(&state, &LarkState::updateStateChanged, this, &AboutView::rebuildUpdateArea);
    onThemeChange(state.preferences(), this, [this] { applyTheme(); });
    // The first build also runs applyTheme, so every label has its role colour before the card is
    // first shown.
    rebuildUpdateArea();
}

std::optional<QUrl> AboutView::homeURL() const
{
    const std::optional<QUrl> service = m_state.serviceURL();
    if (!service)
        return std::nullopt;
    return ServiceAddress::endpoint(*service, u"/");
}

std::optional<QUrl> AboutView::supportURL() const
{
    const std::optional<QUrl> service = m_state.serviceURL();
    if (!service)
        return std::nullopt;
    return ServiceAddress::endpoint(*service, u"/support");
}

QLabel *AboutView::addLabel(QLayout *layout, const QString &name, const QString &text)
{
    // Labels are children of the view, so applyTheme's findChildren reaches them wherever they sit
    // in the layouts.
    auto *label = new QLabel(this);
    label->setObjectName(name);
    // Versions and addresses come from outside: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(LarkType::labelReg());
    label->setProperty(colorRole, QStringLiteral("fgMute"));
    layout->addWidget(label);
    return label;
}

void AboutView::rebuildUpdateArea()
{
    // Every entry is a widget of its own; none of them is the sender of this change.
    while (QLayoutItem *item = m_updateLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const UpdateState state = m_state.updateState();
    const auto text = [this](const QString &content, const char *role) {
        QLabel *label = addLabel(m_updateLayout, QStringLiteral("aboutUpdateText"), content);
        label->setWordWrap(true);
        label->setProperty(colorRole, QString::fromLatin1(role));
        return label;
    };

    // A missing service wins over whatever update state is recorded.
    if (!m_state.serviceURL()) {
        text(QStringLiteral("Updates are not checked: no update service is configured."), "fgMute");
    } else if (state.kind() == UpdateState::Kind::notChecked) {
        text(QStringLiteral("Updates have not been checked yet."), "fgMute");
    } else if (state.kind() == UpdateState::Kind::checking) {
        auto *row = new QWidget(m_updateArea);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto *spinner = new Spinner(m_state, row);
        spinner->setObjectName(QStringLiteral("aboutSpinner"));
        rowLayout->addWidget(spinner);
        QLabel *label = addLabel(rowLayout, QStringLiteral("aboutUpdateText"),
                                 QStringLiteral("Checking for updates..."));
        label->setProperty(colorRole, QStringLiteral("fgMid"));
        rowLayout->addStretch(1);
        m_updateLayout->addWidget(row);
    } else if (state.kind() == UpdateState::Kind::upToDate) {
        text(QStringLiteral("Wendlark %1 is up to date.").arg(LarkState::currentVersion()), "fgMute");
    } else if (state.kind() == UpdateState::Kind::available) {
        text(QStringLiteral("Version %1 is available.").arg(state.version()), "fgMid");
        auto *button = new UpdateButton(m_state, m_updateArea);
        button->setObjectName(QStringLiteral("aboutUpdateButton"));
        const QUrl download = state.downloadURL();
        // The URL is copied into the lambda, so the button keeps the address of the state it was
        // built for.
        connect(button, &QAbstractButton::clicked, this, [download] {
            // Only an https page is handed on, whoever set the state.
            if (download.scheme() == QLatin1String("https"))
                openLink(download);
        });
        m_updateLayout->addWidget(button, 0, Qt::AlignLeft);
    } else {
        text(QStringLiteral("The update check failed."), "fgMid");
        // serviceURL is set here, because the first branch took the case without one.
        const QString host = m_state.serviceURL()->host();
        auto *link = new LinkButton(m_state, QStringLiteral("Check for updates at %1 →").arg(host),
                                    m_updateArea);
        link->setObjectName(QStringLiteral("aboutUpdateLink"));
        connect(link, &QAbstractButton::clicked, this, [this] { openLink(homeURL()); });
        m_updateLayout->addWidget(link, 0, Qt::AlignLeft);
    }
    // A layout shows a new child only on a later turn of the event loop; the area is complete
    // at once, so a redraw right after this change shows it whole.
    for (QWidget *child : m_updateArea->findChildren<QWidget *>())
        child->show();
    // New labels get their role colours, and the card resizes to the new content.
    applyTheme();
    adjustSize();
}

void AboutView::applyTheme()
{
    const LarkTheme theme = m_state.preferences().theme();
    // Colours come from each label's role property, so labels made later in the update area are
    // recoloured the same way.
    for (QLabel *label : findChildren<QLabel *>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, roleColor(theme, label->property(colorRole).toString()));
        label->setPalette(palette);
    }
    update();
    // The custom-painted widgets read the theme when they paint, so a repaint is enough for them
    // to follow the appearance.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void AboutView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The card's own background is painted from the theme on every paint, so it follows the
    // appearance.
    p.fillRect(rect(), m_state.preferences().theme().aboutBg());
}

} // namespace wendlark
