#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace wendlark {

class PanelStore;
class PreferencesStore;
class LarkPopoverWindow;

// A popover tied to one flag of the panel's store: a popup window beside its trigger (by default hanging
// below its bottom centre, arrow edge at the top), sized to its content, kept on its screen and
// beside the trigger when the panel moves, shown while the flag is true. A close by the desktop
// (a click outside, Escape) first stamps the key's dismissal time and then clears the flag, so a
// trigger click that follows within the debounce does not open it again at once; a flag set
// elsewhere only shows or hides it. The content is built afresh at each opening.
class LarkPopover : public QObject {
    Q_OBJECT

public:
    struct Flag {
        std::function<bool()> get;
        std::function<void(bool)> set;
        // The flag's change signal on the panel's store, as a pointer to member; none for a flag
        // kept outside it, whose owner calls sync() after each change.
        void (PanelStore::*changed)() = nullptr;
    };

    // Owned by `anchor`; the trigger calls triggerClicked() when it is clicked.
    static LarkPopover *attach(PanelStore &panel, const PreferencesStore &preferences,
                               const QString &key, QWidget *anchor, Flag flag,
                               std::function<QWidget *()> makeContent);
    static LarkPopover *attach(PanelStore &panel, const PreferencesStore &preferences,
                               const QString &key, QWidget *anchor, bool (PanelStore::*getter)() const,
                               void (PanelStore::*setter)(bool), void (PanelStore::*changed)(),
                               std::function<QWidget *()> makeContent);
    ~LarkPopover() override;

    // Where the popup stands: hanging below the trigger's bottom centre; beside the trigger on
    // its leading (left) side, for a trigger that is a row inside another popover; or beside the
    // trigger's top-trailing corner on its trailing side, the arrow on that corner. Each takes
    // another side where the screen has no room on its own (PopoverGeometry).
    enum class Placement { below, leading, topTrailing };
    void setPlacement(Placement placement) { m_placement = placement; }

    QString key() const { return m_key; }
    // The trigger's action: flips the flag when the state allows a toggle of this key.
    void triggerClicked();
    bool isShown() const;
    // The popup window while it is shown (tests close it the way the desktop does).
    QWidget *window() const;
    // Shows or hides the popup to match the flag.
    void sync();

private:
    LarkPopover(PanelStore &panel, const PreferencesStore &preferences, const QString &key,
                QWidget *anchor, Flag flag, std::function<QWidget *()> makeContent);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void show();
    // Puts the popup beside the trigger where it is now.
    void place();
    void hideWithoutStamp();
    void closedByPlatform();

    PanelStore &m_panel;
    const PreferencesStore &m_preferences;
    QString m_key;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_anchorWindow;
    Flag m_flag;
    std::function<QWidget *()> m_makeContent;
    std::unique_ptr<LarkPopoverWindow> m_window;
    bool m_hidingOurselves = false;
    Placement m_placement = Placement::below;
};

} // namespace wendlark
