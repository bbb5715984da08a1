/*
 * An invisible checkable button that opens a colour chooser in a popup below itself. openChooser
 * makes a fresh popup and QColorDialog whenever none is showing, shows the bound colour through
 * refresh, and sends each current-colour change to the binding's setter; the dialog's finished
 * signal hides the popup. refresh blocks the dialog's signals while it sets the colour, so showing
 * a colour never writes it back.
 */
#include "settings/TransparentColorWell.h"

#include "models/PreferencesStore.h"
#include "views/controls/LarkPopoverWindow.h"

#include <QColorDialog>
#include <QScreen>
#include <QSignalBlocker>

namespace wendlark {

TransparentColorWell::TransparentColorWell(PreferencesStore &preferences, Binding color, QWidget *parent)
    : QAbstractButton(parent)
    , m_preferences(preferences)
    , m_color(std::move(color))
{
    setObjectName(QStringLiteral("accentColorWell"));
    setFixedSize(wellWidth, wellHeight);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Accent: Custom color"));
    setCheckable(true);
    connect(this, &QAbstractButton::clicked, this, &TransparentColorWell::openChooser);
}

TransparentColorWell::~TransparentColorWell() = default;

QColorDialog *TransparentColorWell::chooser() const
{
    // A popup that exists but is hidden counts as closed.
    return m_popup && m_popup->isVisible() ? m_dialog : nullptr;
}

void TransparentColorWell::paintEvent(QPaintEvent *)
{
    // Fully transparent: the swatch beneath is what the user sees.
}

void TransparentColorWell::refresh()
{
    if (!m_dialog || !m_color.get)
        return;
    // A colour that has no RGB form leaves the chooser as it was.
    const QColor shown = m_color.get().toRgb();
    if (!shown.isValid())
        return;
    const QSignalBlocker quiet(m_dialog);
    m_dialog->setCurrentColor(shown);
}

void TransparentColorWell::openChooser()
{
    // A click while the chooser is showing does nothing.
    if (chooser())
        return;
    // Replaces the popup of any earlier opening.
    m_popup = std::make_unique<LarkPopoverWindow>();
    m_dialog = new QColorDialog;
    m_dialog->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    m_dialog->setObjectName(QStringLiteral("accentColorChooser"));
    m_popup->setContent(m_dialog);
    // Shown before the setter is connected, so the first colour is not sent back.
    refresh();
    connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
        if (m_color.set)
            m_color.set(color);
    });
    // Escape or Return inside the chooser ends it as a dialog would: the popup goes with it.
    connect(m_dialog, &QDialog::finished, this, &TransparentColorWell::closeChooser,
            Qt::QueuedConnection);
    const LarkTheme theme = m_preferences.theme();
    m_popup->setColors(theme.L2(), theme.stroke2());
    // Without a screen an empty rectangle is passed as the available area.
    QScreen *screen = this->screen();
    m_popup->showNextTo(QRectF(mapToGlobal(QPointF(0, 0)), size()), LarkPopoverWindow::Side::below,
                        screen ? screen->availableGeometry() : QRect());
}

void TransparentColorWell::closeChooser()
{
    if (m_popup)
        m_popup->hide();
}

} // namespace wendlark
