/*
 * Builds the bottom settings card of action rows and animates the shortcuts list open and shut.
 * The constructor creates the rows, adds a Sway or GNOME hot key row when that environment is
 * detected, stacks everything with dividers and wires the clicks; attachPopovers then links the
 * About and Feedback rows to their popovers. toggleShortcuts leads to expandTo, which either
 * settles at once or runs m_clock from 0 to the spring's settle time. Each tick maps the elapsed
 * milliseconds through expandSpring to an openness between m_from and the target, and settle snaps
 * the final state. m_openness, m_from and m_showShortcuts carry state between these steps.
 */
#include "settings/SettingsFooterCard.h"

#include "base/ShortcutListTexts.h"
#include "about/AboutView.h"
#include "about/FeedbackFormView.h"
#include "platform/CompositorBinding.h"
#include "platform/GnomeShortcut.h"
#include "views/controls/CopyableText.h"
#include "settings/HotKeyRecorder.h"
#include "views/controls/MiddleElidedText.h"
#include "settings/SettingsRow.h"
#include "settings/ShortcutsListView.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "views/controls/LarkPopover.h"
#include "settings/SectionDivider.h"
#include "views/controls/ThemeLabel.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace wendlark {

SettingsFooterCard::SettingsFooterCard(LarkState &state, QWidget *parent)
    : SettingsCard(state.preferences(), parent)
    , m_state(state)
    , m_shortcutsRow(new SettingsRow(state.preferences(), QStringLiteral("keyboard"),
                                     QStringLiteral("Keyboard Shortcuts"), this))
    , m_hotKeyRecorder(new HotKeyRecorder(state, this))
    , m_aboutRow(new SettingsRow(state.preferences(), QStringLiteral("info.circle"),
                                 QStringLiteral("About Wendlark"), this))
    , m_feedbackRow(new SettingsRow(state.preferences(), QStringLiteral("envelope"),
                                    QStringLiteral("Send Feedback"), this))
    , m_quitRow(new SettingsRow(state.preferences(), QStringLiteral("power"),
                                QStringLiteral("Quit Wendlark"), this))
    , m_list(new ShortcutsListView(state.preferences().isDark(), this))
    , m_listFade(new QGraphicsOpacityEffect(m_list))
    , m_clock(new QVariantAnimation(this))
{
    m_shortcutsRow->setObjectName(QStringLiteral("shortcutsRow"));
    m_shortcutsRow->setTrailingSymbol(QStringLiteral("chevron.down"));
    m_aboutRow->setObjectName(QStringLiteral("aboutRow"));
    m_aboutRow->setTrailingSymbol(QStringLiteral("chevron.right"));
    m_feedbackRow->setObjectName(QStringLiteral("feedbackRow"));
    m_feedbackRow->setTrailingSymbol(QStringLiteral("chevron.right"));
    m_quitRow->setObjectName(QStringLiteral("quitRow"));
    m_quitRow->setDanger(true);
    // A hint only: the keys themselves are the shortcut table's.
    m_quitRow->setTrailingText(ShortcutListTexts::quitKey());

    // Runs once now and again on every hotKeyChanged; m_list as context ties the connection to the
    // list's lifetime.
    const auto showHotKey = [this] {
        m_list->setHotKeyText(HotKey::label(m_state.preferences().hotKey()));
    };
    showHotKey();
    connect(&state.preferences(), &PreferencesStore::hotKeyChanged, m_list, showHotKey);

    // The opacity effect stays off while idle and is enabled only during an animation; the list
    // starts hidden to match m_showShortcuts being false.
    m_listFade->setEnabled(false);
    m_list->setGraphicsEffect(m_listFade);
    m_list->hide();

    QVBoxLayout *rows = contentLayout();
    rows->addWidget(m_shortcutsRow);
    rows->addWidget(m_hotKeyRecorder);
    // The environment checks run once at construction; any extra row lands between the recorder
    // and the list.
    if (CompositorBinding::isSway())
        rows->addWidget(makeSwayBinding());
    if (GnomeShortcut::isGnome() && GnomeShortcut::isAvailable())
        rows->addWidget(makeGnomeShortcutRow());
    rows->addWidget(m_list);
    rows->addWidget(new SectionDivider(state.preferences(), this));
    rows->addWidget(m_aboutRow);
    rows->addWidget(new SectionDivider(state.preferences(), this));
    rows->addWidget(m_feedbackRow);
    rows->addWidget(new SectionDivider(state.preferences(), this));
    rows->addWidget(m_quitRow);

    // The clock counts milliseconds from 0; its end value and duration are set for each run in
    // expandTo.
    m_clock->setStartValue(0);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &ms) {
        const int duration = m_clock->duration();
        // At or past the duration the progress is pinned to 1; before that, the elapsed seconds go
        // through the spring. From 0 toward open at progress 0.5 gives 0 + (1 − 0) × 0.5 = 0.5,
        // and reversing from 0.5 toward closed at progress 0.5 gives 0.5 + (0 − 0.5) × 0.5 = 0.25.
        const qreal progress = ms.toInt() >= duration ? 1 : expandSpring.valueAt(ms.toInt() / 1000.0);
        showOpenness(m_from + ((m_showShortcuts ? 1 : 0) - m_from) * progress);
    });
    // On finish, settle replaces the last tick's value with the exact target.
    connect(m_clock, &QVariantAnimation::finished, this, &SettingsFooterCard::settle);

    connect(m_shortcutsRow, &QAbstractButton::clicked, this, &SettingsFooterCard::toggleShortcuts);
    connect(m_quitRow, &QAbstractButton::clicked, this, [this] { m_state.quitApp(); });
    // ShortcutsListView is given dark mode as a bool, so each appearance change pushes the new
    // value.
    connect(&state.preferences(), &PreferencesStore::appearanceChanged, m_list,
            [this] { m_list->setDark(m_state.preferences().isDark()); });
    // Runs last because it needs the About and Feedback rows created above.
    attachPopovers();
}

QWidget *SettingsFooterCard::makeSwayBinding()
{
    // Sway keeps every key to itself and offers no portal: the hot key is a line of its own
    // configuration, which the user copies from here.
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("swayBinding"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new ThemeLabel(
        m_state.preferences(),
        QStringLiteral("Sway runs the hot key: add this line to its configuration"), LarkType::caption(),
        &LarkTheme::fgMute, section);
    caption->setWordWrap(true);
    caption->setContentsMargins(rowPadding, 0, rowPadding, 0);
    column->addWidget(caption);
    const CopyableText line = CopyableText::add(
        m_state, column, section, LarkType::bodyMonoEmph(),
        {QMargins(rowPadding, 0, rowPadding, 8), false, QStringLiteral("Line copied"), 0});
    line.text->setObjectName(QStringLiteral("swayBindingLine"));
    // The Sway line is rebuilt from the current hot key now and on each change, tied to the text
    // widget's lifetime.
    const auto show = [this, text = line.text] {
        text->setText(CompositorBinding::swayLine(m_state.preferences().hotKey()));
    };
    show();
    connect(&m_state.preferences(), &PreferencesStore::hotKeyChanged, line.text, show);
    return section;
}

SettingsRow *SettingsFooterCard::makeGnomeShortcutRow()
{
    // GNOME lets no application grab keys: the hot key is a shortcut in GNOME's own list, added
    // and removed here; it follows the chord recorded above while it is there.
    auto *row = new SettingsRow(m_state.preferences(), QStringLiteral("keyboard"),
                                QStringLiteral("Hot Key as a GNOME Shortcut"), this);
    row->setObjectName(QStringLiteral("gnomeShortcutRow"));
    // The trailing text shows Add while the GNOME shortcut is absent and Remove while it is
    // present, re-read after every click.
    const auto show = [row] {
        row->setTrailingText(GnomeShortcut::isAdded() ? QStringLiteral("Remove")
                                                      : QStringLiteral("Add"));
    };
    show();
    connect(row, &QAbstractButton::clicked, row, [this, show] {
        if (GnomeShortcut::isAdded())
            GnomeShortcut::remove();
        else
            GnomeShortcut::add(m_state.preferences().hotKey());
        show();
    });
    // A hot key change rewrites the GNOME shortcut only if it is already added; an absent one
    // stays absent.
    connect(&m_state.preferences(), &PreferencesStore::hotKeyChanged, row, [this] {
        if (GnomeShortcut::isAdded())
            GnomeShortcut::add(m_state.preferences().hotKey());
    });
    return row;
}

// The About flag lives in the panel store and is reached through its getter, setter and change
// signal. The Feedback flag is this card's m_showFeedback, passed as get/set lambdas with no
// change signal, so setShowFeedback calls sync itself.
void SettingsFooterCard::attachPopovers()
{
    LarkState &state = m_state;
    m_aboutPopover = LarkPopover::attach(state.panel(), state.preferences(), QStringLiteral("about"),
                                         m_aboutRow, &PanelStore::showAbout, &PanelStore::setShowAbout,
                                         &PanelStore::showAboutChanged,
                                         [&state] {
        // Its own close clears the flag directly: no dismissal time, so it reopens at once.
        return new AboutView(state, [&state] { state.panel().setShowAbout(false); });
    });
    m_aboutPopover->setPlacement(LarkPopover::Placement::leading);
    // Row clicks go to triggerClicked on the popover rather than flipping the flag directly.
    connect(m_aboutRow, &QAbstractButton::clicked, m_aboutPopover, &LarkPopover::triggerClicked);

    LarkPopover::Flag feedback;
    feedback.get = [this] { return m_showFeedback; };
    feedback.set = [this](bool shown) { setShowFeedback(shown); };
    m_feedbackPopover = LarkPopover::attach(state.panel(), state.preferences(),
                                            QStringLiteral("feedback"), m_feedbackRow,
                                            std::move(feedback),
                                            [this] {
        auto *form = new FeedbackFormView(m_state);
        // The form's own dismissal clears the card's flag through setShowFeedback, which syncs the
        // popover closed.
        connect(form, &FeedbackFormView::dismissRequested, this, [this] { setShowFeedback(false); });
        return form;
    });
    m_feedbackPopover->setPlacement(LarkPopover::Placement::leading);
    connect(m_feedbackRow, &QAbstractButton::clicked, m_feedbackPopover, &LarkPopover::triggerClicked);
}

void SettingsFooterCard::setShowFeedback(bool shown)
{
    // The flag is stored even when the popover does not exist yet; the check covers calls made
    // before attachPopovers has assigned it.
    m_showFeedback = shown;
    if (m_feedbackPopover)
        m_feedbackPopover->sync();
}

void SettingsFooterCard::toggleShortcuts()
{
    // The target flips first, because expandTo, the tick handler and settle all read
    // m_showShortcuts as the destination.
    m_showShortcuts = !m_showShortcuts;
    expandTo(m_showShortcuts);
}

void SettingsFooterCard::expandTo(bool open)
{
    // Stopping first and taking m_from from the current openness lets a click mid-animation
    // reverse from where the list is, not from an end.
    m_clock->stop();
    m_from = m_openness;
    // A hidden card or reduced motion skips the animation, and settle applies the final state
    // directly.
    if (!isVisible() || (m_state.panel().reduceMotion())) {
        settle();
        return;
    }
    // The list is shown even when closing, so it can be drawn while it fades out.
    m_list->show();
    // A list on its way out is still drawn for a moment but takes no more clicks.
    m_list->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    m_listFade->setEnabled(true);
    // Applies the starting opacity before the first tick, so enabling the effect does not flash
    // the list at full opacity.
    showOpenness(m_openness);
    // The spring's settle time rounded up to whole milliseconds, for example 0.4123 s gives 413.
    // Using it as both the end value and the duration makes each tick's value equal the elapsed
    // milliseconds.
    const int durationMs = int(std::ceil(expandSpring.settleSeconds() * 1000));
    m_clock->setEndValue(durationMs);
    m_clock->setDuration(durationMs);
    m_clock->start();
}

void SettingsFooterCard::showOpenness(qreal openness)
{
    // Openness 0 is closed and 1 is open. Opacity is clamped to 0..1 while the chevron turns 180 ×
    // openness, so 0.5 gives half opacity and 90 degrees, and a value past 1 turns the chevron
    // past 180.
    m_openness = openness;
    m_listFade->setOpacity(std::clamp<qreal>(openness, 0, 1));
    m_shortcutsRow->setChevronAngle(180 * openness);
}

// Snaps to the exact target, switches the effect off with opacity restored to 1, restores clicks,
// then hides the list if it is closed. When animation is skipped this is the whole transition.
void SettingsFooterCard::settle()
{
    m_openness = m_showShortcuts ? 1 : 0;
    m_shortcutsRow->setChevronAngle(180 * m_openness);
    m_listFade->setOpacity(1);
    m_listFade->setEnabled(false);
    m_list->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_list->setVisible(m_showShortcuts);
}

} // namespace wendlark
