/*
 * Lists paired phones and a note about the relay. refresh rebuilds both in full at construction
 * and whenever the paired devices change, or the relay's enabled state, address, or ability to
 * keep phones changes. Each phone row has a Forget button that swaps in an inline question. Only
 * the question's own Forget calls PhoneAccess::forgetPairedPhone, and the rows are rebuilt on the
 * next pairedDevicesChanged. The whole block hides when there is neither a phone nor a note.
 */
#include "settings/PairedPhonesBlock.h"

#include "access/PhoneAccess.h"
#include "models/PreferencesStore.h"
#include "views/controls/FlatButton.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "settings/SettingsCard.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// An invalid time, such as a phone never seen, reads "never". Others are shown in local time in
// the locale's short format.
QString dayText(const QDateTime &time)
{
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat)
                          : QStringLiteral("never");
}

} // namespace

QString PairedPhonesBlock::quickTunnelNote()
{
    return QStringLiteral("Phones paired through the quick tunnel pair again after each start: its "
                          "address changes. Name your own relay to keep them paired.");
}

QString PairedPhonesBlock::forgetQuestion()
{
    return QStringLiteral("Forget this phone? It will have to pair again.");
}

// A flat button holding one accent label, created under the given parent so that the parent owns
// it.
FlatButton *PairedPhonesBlock::textButton(const QString &objectName, const QString &text,
                                          QWidget *parent)
{
    auto *button = new FlatButton(parent);
    button->setObjectName(objectName);
    button->addToRow(
        new ThemeLabel(m_state.preferences(), text, LarkType::formValue(), &LarkTheme::accent, button));
    return button;
}

QString PairedPhonesBlock::relayCannotKeepNote()
{
    return QStringLiteral("This relay cannot keep phones paired: they pair again with a new code.");
}

PairedPhonesBlock::PairedPhonesBlock(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("pairedPhonesBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(SettingsCard::rowPadding, 4, SettingsCard::rowPadding, 8);
    column->setSpacing(6);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    column->addWidget(m_list);
    m_note = new ThemeLabel(state.preferences(), QString(), LarkType::caption(), &LarkTheme::fgMute,
                            this);
    m_note->setObjectName(QStringLiteral("pairedPhonesNote"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    PhoneAccess &access = state.phoneAccess();
    connect(&state.preferences(), &PreferencesStore::pairedDevicesChanged, this,
            &PairedPhonesBlock::refresh);
    connect(&access, &PhoneAccess::relayKeepsPhonesChanged, this, &PairedPhonesBlock::refresh);
    connect(&access, &PhoneAccess::relayServerURLChanged, this, &PairedPhonesBlock::refresh);
    connect(&access, &PhoneAccess::relayEnabledChanged, this, &PairedPhonesBlock::refresh);
    refresh();
}

void PairedPhonesBlock::refresh()
{
    // Empties the list before rebuilding. Widgets go through deleteLater because refresh may be
    // reached from a click inside a row, and that button must outlive its handler.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    PreferencesStore &preferences = m_state.preferences();
    const QList<PairedDevice> &devices = preferences.pairedDevices();
    // The heading appears only when at least one phone is paired.
    if (!devices.isEmpty()) {
        m_listLayout->addWidget(new ThemeLabel(preferences, QStringLiteral("Paired phones"),
                                               LarkType::label(), &LarkTheme::fg, m_list));
    }
    for (const PairedDevice &device : devices) {
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("pairedPhone"));
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new ThemeLabel(preferences, device.name, LarkType::formValue(), &LarkTheme::fg,
                                    row);
        auto *dates = new ThemeLabel(preferences,
                                     QStringLiteral("Paired %1 · last seen %2")
                                         .arg(dayText(device.pairedAt), dayText(device.lastSeen)),
                                     LarkType::caption(), &LarkTheme::fgMute, row);
        // Wrapped, or the dates (and a long name) push "Forget" out of the popover's column.
        name->setWordWrap(true);
        // Both labels wrap.
        dates->setWordWrap(true);
        texts->addWidget(name);
        texts->addWidget(dates);
        line->addLayout(texts, 1);
        auto *forget = textButton(QStringLiteral("forgetPhone"), QStringLiteral("Forget"), row);
        forget->setAccessibleName(QStringLiteral("Forget ") + device.name);
        line->addWidget(forget, 0, Qt::AlignVCenter);
        rowColumn->addLayout(line);

        // Forgetting cannot be undone: the phone must pair again with a code, so it is asked first.
        auto *confirm = new QWidget(row);
        confirm->setObjectName(QStringLiteral("forgetPhoneQuestion"));
        auto *confirmColumn = new QVBoxLayout(confirm);
        confirmColumn->setContentsMargins(0, 0, 0, 0);
        confirmColumn->setSpacing(4);
        auto *question = new ThemeLabel(preferences, forgetQuestion(), LarkType::caption(),
                                        &LarkTheme::fg, confirm);
        question->setWordWrap(true);
        confirmColumn->addWidget(question);
        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(16);
        auto *yes = textButton(QStringLiteral("forgetPhoneConfirm"), QStringLiteral("Forget"), confirm);
        auto *no = textButton(QStringLiteral("forgetPhoneCancel"), QStringLiteral("Cancel"), confirm);
        buttons->addWidget(yes);
        buttons->addWidget(no);
        buttons->addStretch(1);
        confirmColumn->addLayout(buttons);
        // The question starts hidden and appears only after the first Forget.
        confirm->setVisible(false);
        rowColumn->addWidget(confirm);

        // The id is copied into the lambda, because the device entry belongs to a list that a
        // later refresh replaces.
        const QString id = device.id;
        // The swap buttons are captured as pointers. Each sender is destroyed with its row, which
        // ends these connections.
        connect(forget, &QAbstractButton::clicked, this, [forget, confirm] {
            forget->setVisible(false);
            confirm->setVisible(true);
        });
        connect(no, &QAbstractButton::clicked, this, [forget, confirm] {
            confirm->setVisible(false);
            forget->setVisible(true);
        });
        connect(yes, &QAbstractButton::clicked, this,
                [this, id] { m_state.phoneAccess().forgetPairedPhone(id); });
        m_listLayout->addWidget(row);
    }
    PhoneAccess &access = m_state.phoneAccess();
    QString note;
    // The quick-tunnel note takes precedence over the one about a relay that cannot keep phones.
    // With the relay off, there is no note.
    if (access.relayEnabled() && access.relayAddressChangesAtStart())
        note = quickTunnelNote();
    else if (access.relayEnabled() && !access.relayKeepsPhones())
        note = relayCannotKeepNote();
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_list->setVisible(!devices.isEmpty());
    // The block shows when there is a phone or a note, and hides only when both are absent.
    setVisible(!devices.isEmpty() || !note.isEmpty());
}

} // namespace wendlark
