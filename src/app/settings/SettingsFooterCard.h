#pragma once

#include "settings/SettingsCard.h"
#include "style/SpringCurve.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace wendlark {

class HotKeyRecorder;
class LarkPopover;
class LarkState;
class SettingsRow;
class ShortcutsListView;

// The application's actions: the shortcuts list with the hot key's recorder, about, feedback and
// quit. The open list and the
// shown feedback form are this card's own, so they start closed each time the popover opens; the
// about popover's flag is the state's. A row ignores a click that comes within the debounce of its
// popover's dismissal by the desktop.
class SettingsFooterCard : public SettingsCard {
    Q_OBJECT

public:
    static constexpr SpringCurve expandSpring{0.35, 0.78};

    explicit SettingsFooterCard(LarkState &state, QWidget *parent = nullptr);

    bool showShortcuts() const { return m_showShortcuts; }
    bool showFeedback() const { return m_showFeedback; }

    SettingsRow *shortcutsRow() const { return m_shortcutsRow; }
    HotKeyRecorder *hotKeyRecorder() const { return m_hotKeyRecorder; }
    SettingsRow *aboutRow() const { return m_aboutRow; }
    SettingsRow *feedbackRow() const { return m_feedbackRow; }
    SettingsRow *quitRow() const { return m_quitRow; }
    ShortcutsListView *shortcutsList() const { return m_list; }
    LarkPopover *aboutPopover() const { return m_aboutPopover; }
    LarkPopover *feedbackPopover() const { return m_feedbackPopover; }
    // Runs while the list fades in or out and the chevron turns.
    QVariantAnimation *expandAnimation() const { return m_clock; }

private:
    LarkState &m_state;
    void toggleShortcuts();
    void expandTo(bool open);
    void showOpenness(qreal openness);
    void settle();
    void setShowFeedback(bool shown);
    void attachPopovers();
    QWidget *makeSwayBinding();
    SettingsRow *makeGnomeShortcutRow();

    bool m_showShortcuts = false;
    bool m_showFeedback = false;
    SettingsRow *m_shortcutsRow;
    HotKeyRecorder *m_hotKeyRecorder;
    SettingsRow *m_aboutRow;
    SettingsRow *m_feedbackRow;
    SettingsRow *m_quitRow;
    ShortcutsListView *m_list;
    QGraphicsOpacityEffect *m_listFade;
    QVariantAnimation *m_clock;
    qreal m_openness = 0;
    qreal m_from = 0;
    LarkPopover *m_aboutPopover = nullptr;
    LarkPopover *m_feedbackPopover = nullptr;
};

} // namespace wendlark
