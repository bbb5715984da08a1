/*
 * Shows the stored hot key in a chip, records a new chord when the chip is clicked, and offers a
 * reset to the default chord. Starting to record sets m_recording and takes focus. While it is
 * set, event claims shortcut overrides and keyPressEvent passes real keys to record, which asks
 * the state to grab the chord. Recording stops on a successful grab, on Esc without modifiers, on
 * a second chip click, on a reset click, or on losing focus other than to a popup. showChord
 * redraws the chip and the reset row, including whenever the stored hot key changes. setMessage
 * drives the line below.
 */
#include "settings/HotKeyRecorder.h"

#include "base/HotKeyRefusal.h"
#include "base/ShortcutTable.h"
#include "platform/KeyChord.h"
#include "platform/X11Keysym.h"
#include "views/controls/ThemeLabel.h"
#include "views/controls/SymbolLabel.h"
#include "views/controls/FlatButton.h"
#include "settings/SettingsRow.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkType.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

// The chord in a chip like the list's own keys; outlined in the accent while it records.
class ChordChip : public QAbstractButton {
public:
    static constexpr qreal paddingX = 10;
    static constexpr qreal paddingY = 4;
    static constexpr int minimumWidth = 64;

    // The chip asks the recorder at each paint whether it is recording. It is the recorder's
    // child, so the reference cannot outlive the recorder.
    ChordChip(PreferencesStore &preferences, const HotKeyRecorder &recorder, QWidget *parent)
        : QAbstractButton(parent)
        , m_preferences(preferences)
        , m_recorder(recorder)
    {
        setObjectName(u"hotKeyChip"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Text width plus padding on both sides. For example, an 80-pixel advance and a 16-pixel font
    // height give 100 × 24.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(LarkType::labelMono());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 2 * paddingX)),
                     int(std::ceil(metrics.height() + 2 * paddingY)));
    }
    // A long chord is elided rather than widening the popover.
    QSize minimumSizeHint() const override { return QSize(minimumWidth, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LarkTheme theme = m_preferences.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel inset so the 1-pixel accent outline falls on whole pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath chip;
        chip.addRoundedRect(box, LarkRadius::xs, LarkRadius::xs);
        p.fillPath(chip, underMouse() ? theme.pressedBg() : theme.hoverBg());
        if (m_recorder.isRecording()) {
            p.setPen(QPen(theme.accent(), 1));
            p.drawPath(chip);
        }
        p.setFont(LarkType::labelMono());
        p.setPen(m_recorder.isRecording() ? theme.fgMute() : theme.fg());
        // The elision budget is the width less both paddings. At the 64-pixel minimum, that leaves
        // 44 pixels for the text.
        const QString shown = QFontMetricsF(LarkType::labelMono())
                                  .elidedText(text(), Qt::ElideMiddle, width() - 2 * paddingX);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

private:
    PreferencesStore &m_preferences;
    const HotKeyRecorder &m_recorder;
};

// Only these four modifiers count in a chord. Keypad and other flags are masked off wherever this
// is used.
constexpr Qt::KeyboardModifiers chordModifiers = Qt::ShiftModifier | Qt::ControlModifier
                                               | Qt::AltModifier | Qt::MetaModifier;

} // namespace

HotKeyRecorder::HotKeyRecorder(LarkState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chip(new ChordChip(state.preferences(), *this, this))
    , m_reset(new FlatButton(this))
    , m_resetText(new ThemeLabel(state.preferences(), QString(), LarkType::bodyReg(),
                                 &LarkTheme::accentReadable, m_reset))
    , m_message(
          new ThemeLabel(state.preferences(), QString(), LarkType::bodyReg(), &LarkTheme::fgMute, this))
{
    setObjectName(u"hotKeyRecorder"_s);
    // Click focus lets the widget hold focus. startRecording also sets it explicitly, because the
    // chip itself never takes focus.
    setFocusPolicy(Qt::ClickFocus);
    m_reset->setObjectName(u"hotKeyReset"_s);
    m_reset->setCursor(Qt::PointingHandCursor);
    m_reset->addToRow(m_resetText);
    m_message->setObjectName(u"hotKeyMessage"_s);
    m_message->setWordWrap(true);
    m_message->hide();

    auto *title = new ThemeLabel(state.preferences(), u"Hot Key"_s, LarkType::bodyReg(), &LarkTheme::fg,
                                 this);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(title);
    line->addStretch(1);
    line->addWidget(m_chip);
    auto *column = new QVBoxLayout(this);
    // The title lines up with the titles of the rows beside their symbols.
    column->setContentsMargins(SettingsRow::padding + SymbolLabel::columnWidth + SettingsRow::spacing, 4,
                               SettingsRow::padding, 8);
    column->setSpacing(6);
    column->addLayout(line);
    column->addWidget(m_reset, 0, Qt::AlignLeft);
    column->addWidget(m_message);

    connect(m_chip, &QAbstractButton::clicked, this,
            [this] { m_recording ? stopRecording() : startRecording(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] {
        // Recording stops first, so any recording message is cleared before the result of choosing
        // the default is shown.
        stopRecording();
        if (m_state.chooseHotKey(HotKey::defaultChord()) != HotKey::Grab::taken)
            setMessage(
                u"%1 is in use by another application"_s.arg(HotKey::label(HotKey::defaultChord())));
    });
    connect(&state.preferences(), &PreferencesStore::hotKeyChanged, this, &HotKeyRecorder::showChord);
    showChord();
}

QString HotKeyRecorder::message() const
{
    // setMessage hides the line for empty text, so a hidden line reads as empty.
    return m_message->isHidden() ? QString() : m_message->text();
}

QAbstractButton *HotKeyRecorder::resetButton() const
{
    return m_reset;
}

void HotKeyRecorder::startRecording()
{
    m_recording = true;
    // Focus is needed so that keys reach keyPressEvent. showChord then puts the prompt in the
    // chip.
    setMessage(u"Press the new chord with Control, Alt or Super. Esc keeps the one you have."_s);
    setFocus(Qt::OtherFocusReason);
    showChord();
}

void HotKeyRecorder::stopRecording()
{
    // Does nothing when not recording, so the message line is left alone. For example, a reset's
    // message survives a later focus loss.
    if (!m_recording)
        return;
    m_recording = false;
    setMessage(QString());
    showChord();
}

bool HotKeyRecorder::event(QEvent *event)
{
    // While recording, a chord that is a shortcut of ours comes here as a key, not as the shortcut.
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the chord as an ordinary key press to this
        // widget.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void HotKeyRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Holding Control alone is skipped. Control+K then arrives as key K with Control set.
    if (event->isAutoRepeat() || ShortcutTable::isModifierKey(event->key()))
        return;
    // Esc with a chord modifier, such as Control+Esc, is recorded like any other key.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & chordModifiers)) {
        stopRecording();
        return;
    }
    record(event);
}

void HotKeyRecorder::focusOutEvent(QFocusEvent *event)
{
    // A click elsewhere ends the recording; a popup of ours that takes the keyboard for a moment
    // does not.
    if (event->reason() != Qt::PopupFocusReason)
        stopRecording();
    QWidget::focusOutEvent(event);
}

void HotKeyRecorder::record(QKeyEvent *event)
{
    // The refusal check runs before the check for a missing chord, so a refused key shows its
    // reason even when it has no chord. The keysym field is then 0.
    const std::optional<HotKey::Chord> chord = KeyChord::ofKeyEvent(*event);
    const ShortcutTable::KeyPress press{event->key(), event->modifiers() & chordModifiers,
                                        chord ? X11Keysym::qtKey(chord->keysym) : 0};
    if (const QString refusal = HotKeyRefusal::reason(press); !refusal.isEmpty()) {
        setMessage(refusal);
        return;
    }
    if (!chord) {
        setMessage(u"This key cannot be a hot key here"_s);
        return;
    }
    // Only a taken grab ends recording. In use or missing keeps recording, so another chord can be
    // tried.
    switch (m_state.chooseHotKey(*chord)) {
    case HotKey::Grab::taken: stopRecording(); return;
    case HotKey::Grab::inUse:
        setMessage(u"%1 is in use by another application"_s.arg(HotKey::label(*chord)));
        return;
    case HotKey::Grab::keyMissing:
        setMessage(u"The keyboard has no key for %1"_s.arg(HotKey::label(*chord)));
        return;
    }
}

void HotKeyRecorder::showChord()
{
    const HotKey::Chord chord = m_state.preferences().hotKey();
    m_chip->setText(m_recording ? u"Press a chord\u2026"_s : HotKey::label(chord));
    // The chip's width follows its text, so the layout is asked to measure it again.
    m_chip->updateGeometry();
    m_chip->update();
    m_resetText->setText(u"Use "_s + HotKey::label(HotKey::defaultChord()));
    // The reset row shows only when the stored chord differs from the default.
    m_reset->setVisible(chord != HotKey::defaultChord());
}

void HotKeyRecorder::setMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

} // namespace wendlark
