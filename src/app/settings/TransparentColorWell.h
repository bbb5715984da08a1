#pragma once

#include <QAbstractButton>

#include <functional>
#include <memory>

class QColorDialog;

namespace wendlark {

class LarkPopoverWindow;
class PreferencesStore;

// An invisible control laid over the custom accent swatch: a click on the swatch opens a colour
// chooser, and every colour chosen there goes through the binding's setter at once. The chooser is
// Qt's own colour widget in a popup of ours stacked over the settings popover, not a dialog window:
// a window of its own would take the activation from the panel's popups and close them, and the
// desktop's chooser is not there on every session (none under a bare X server).
class TransparentColorWell : public QAbstractButton {
    Q_OBJECT

public:
    struct Binding {
        std::function<QColor()> get;
        std::function<void(const QColor &)> set;
    };

    static constexpr int wellWidth = 40;
    static constexpr int wellHeight = 24;

    // `state` gives the popup its colours; the colour itself goes only through `color`.
    TransparentColorWell(PreferencesStore &preferences, Binding color, QWidget *parent = nullptr);
    ~TransparentColorWell() override;

    // Shows the bound colour in an open chooser; the chooser's own change notice stays quiet, so
    // showing a colour never writes it back.
    void refresh();

    // The chooser while it is open, else null.
    QColorDialog *chooser() const;

    // Whether the custom swatch beneath holds the ring; screen readers hear it as checked.
    void setSelected(bool selected) { setChecked(selected); }

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click opens the chooser; the checked state follows the swatch beneath.
    void nextCheckState() override {}

private:
    void openChooser();
    void closeChooser();

    PreferencesStore &m_preferences;
    Binding m_color;
    std::unique_ptr<LarkPopoverWindow> m_popup;
    QColorDialog *m_dialog = nullptr;
};

} // namespace wendlark
