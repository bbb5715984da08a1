/*
 * Builds the settings card for reaching this computer from a phone and keeps it in step with the
 * phone-access state. The constructor stacks these parts into the card's column: the header, the
 * switch row, the address section, the unavailable section and the notification row. The make*
 * helpers only build widgets and store pointers in members. refresh is the one place that reads
 * PhoneAccess and decides the texts, the dot colour and which of the address or unavailable
 * sections shows. Every make* call must run before the first refresh, since refresh dereferences
 * the stored pointers.
 */
#include "settings/RemoteConnectionCard.h"

#include "access/PhoneAccess.h"
#include "settings/BrowserLink.h"
#include "views/controls/CopiedBanner.h"
#include "views/controls/CopyableText.h"
#include "views/controls/MiddleElidedText.h"
#include "views/controls/QrCodeImage.h"
#include "views/controls/QrCodeView.h"
#include "views/controls/FlatButton.h"
#include "views/controls/SystemFont.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "views/controls/LarkToggle.h"
#include "views/controls/ThemeChanges.h"
#include "settings/SectionDivider.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// Bottom margin shared by the address text row and the moved-port note, so both end the same 8
// pixels above whatever follows.
constexpr int addressRowBottom = 8;

// The QHBoxLayout constructor with a widget parent installs the layout on that widget, so row owns
// it; margins and spacing are applied before any child is added.
QHBoxLayout *rowLayout(QWidget *row, const QMargins &margins, int spacing)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

RemoteConnectionCard::RemoteConnectionCard(LarkState &state, QWidget *parent)
    : SettingsCard(state.preferences(), parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("remoteConnectionCard"));
    // Order here is the top-to-bottom order on screen; the address and unavailable sections share
    // a slot, and refresh shows at most one of them.
    contentLayout()->addWidget(makeHeader());
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));
    contentLayout()->addWidget(makeSwitchRow());
    contentLayout()->addWidget(makeAddressSection());
    contentLayout()->addWidget(makeUnavailableSection());
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));
    contentLayout()->addWidget(makeNotificationRow());
    // Either signal can change the dot, the notes, the address and the QR code, so both go to the
    // one full refresh.
    connect(&state.phoneAccess(), &PhoneAccess::remotePortChanged, this, &RemoteConnectionCard::refresh);
    connect(&state.phoneAccess(), &PhoneAccess::phoneOnNetworkChanged, this,
            &RemoteConnectionCard::refresh);
    // Without this first call the card would show its build-time defaults (dead dot, empty notes,
    // both sections visible) until the first signal arrives.
    refresh();
}

QWidget *RemoteConnectionCard::makeHeader()
{
    auto *header = new QWidget(this);
    QHBoxLayout *row = rowLayout(header, QMargins(rowPadding, rowPadding, rowPadding, rowPadding), 8);
    row->addWidget(new SymbolLabel(m_state.preferences(),
                                   QStringLiteral("antenna.radiowaves.left.and.right"), LarkType::body(),
                                   &LarkTheme::fgMute, header));
    row->addWidget(new ThemeLabel(m_state.preferences(), QStringLiteral("Remote Connection"),
                                  LarkType::formValue(), &LarkTheme::fg, header));
    row->addStretch(1);
    // Starts as dotDead; refresh switches it to accent once the remote port is 1 or higher.
    m_headerDot = new SettingsDot(m_state.preferences(), 7, &LarkTheme::dotDead, header);
    m_headerDot->setObjectName(QStringLiteral("remoteServerDot"));
    row->addWidget(m_headerDot);
    return header;
}

// Builds a two-line row with the title and toggle side by side on top and the wrapped caption note
// under them. It returns the outer widget, the toggle and the note so callers can keep whichever
// parts they update later.
RemoteConnectionCard::SwitchRow RemoteConnectionCard::makeLabelledSwitch(const QString &text,
                                                                         const QString &noteText,
                                                                         QObject *owner,
                                                                         const char *property,
                                                                         const QString &name)
{
    auto *line = new QWidget(this);
    auto *column = new QVBoxLayout(line);
    column->setContentsMargins(rowPadding, 8, rowPadding, 8);
    column->setSpacing(4);
    auto *top = new QWidget(line);
    QHBoxLayout *row = rowLayout(top, QMargins(), 8);
    auto *label = new ThemeLabel(m_state.preferences(), text, LarkType::label(), &LarkTheme::fg, top);
    // Stretch 1 on the label pushes the toggle to the right edge of the row.
    row->addWidget(label, 1);
    auto *toggle = new LarkToggle(m_state.preferences().theme(), top);
    toggle->setObjectName(name);
    // The accessible name reuses the title, so assistive tools announce the same words the label
    // shows.
    toggle->setAccessibleName(text);
    // The flag keeps its one owner; a click writes it there.
    toggle->bindTo(owner, property);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    // LarkToggle is given a theme value rather than the store, so it is handed the new theme on
    // every change.
    onThemeChange(m_state.preferences(), toggle,
                  [this, toggle] { toggle->setTheme(m_state.preferences().theme()); });
    column->addWidget(top);
    auto *note = new ThemeLabel(m_state.preferences(), noteText, LarkType::caption(), &LarkTheme::fgMute,
                                line);
    note->setWordWrap(true);
    column->addWidget(note);
    return {line, toggle, note};
}

QWidget *RemoteConnectionCard::makeSwitchRow()
{
    // Writing the flag starts or stops the phone server.
    const SwitchRow made = makeLabelledSwitch(QStringLiteral("Phone on this network"), QString(),
                                              &m_state.phoneAccess(), "phoneOnNetwork",
                                              QStringLiteral("phoneOnNetworkSwitch"));
    m_toggle = made.toggle;
    m_switchNote = made.note;
    m_switchNote->setObjectName(QStringLiteral("phoneOnNetworkNote"));
    return made.line;
}

// Phones through the relay are notified too, so this row stays whether or not the local server is on.
QWidget *RemoteConnectionCard::makeNotificationRow()
{
    // Only the row widget is kept: the toggle is bound straight to the preference and the note is
    // fixed text, so refresh never touches them.
    return makeLabelledSwitch(
               QStringLiteral("Question in phone notifications"),
               QStringLiteral("A locked phone shows its notifications to whoever holds it."),
               &m_state.preferences(), "promptInPhoneNotifications",
               QStringLiteral("promptInPhoneNotificationsSwitch"))
        .line;
}

// Builds the block shown only while there is an address: a divider, the copyable address with its
// copied banner, the moved-port note, a second divider, and the QR code beside an Open in Browser
// button and a scan hint. Every widget that refresh changes is stored in a member.
QWidget *RemoteConnectionCard::makeAddressSection()
{
    m_addressSection = new QWidget(this);
    m_addressSection->setObjectName(QStringLiteral("remoteAddressSection"));
    auto *column = new QVBoxLayout(m_addressSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionDivider(m_state.preferences(), m_addressSection));

    const CopyableText address = CopyableText::add(
        m_state, column, m_addressSection, LarkType::bodyMonoEmph(),
        {QMargins(rowPadding, 0, rowPadding, addressRowBottom), true, QStringLiteral("URL copied"), 0});
    m_address = address.text;
    m_address->setObjectName(QStringLiteral("remoteAddress"));
    m_banner = address.banner;
    m_banner->setObjectName(QStringLiteral("remoteAddressBanner"));
    // dotAttn marks the note as a warning; its text and visibility are set only by refresh.
    m_movedNote = new ThemeLabel(m_state.preferences(), QString(), LarkType::caption(),
                                 &LarkTheme::dotAttn, m_addressSection);
    m_movedNote->setObjectName(QStringLiteral("remoteAddressMoved"));
    m_movedNote->setWordWrap(true);
    m_movedNote->setContentsMargins(rowPadding, 0, rowPadding, addressRowBottom);
    column->addWidget(m_movedNote);

    column->addWidget(new SectionDivider(m_state.preferences(), m_addressSection));
    auto *qrRow = new QWidget(m_addressSection);
    QHBoxLayout *qrLayout = rowLayout(qrRow, QMargins(rowPadding, rowPadding, rowPadding, rowPadding),
                                      qrRowSpacing);
    m_qrCode = new QrCodeView(qrRow);
    m_qrCode->setObjectName(QStringLiteral("remoteQrCode"));
    qrLayout->addWidget(m_qrCode);

    auto *actions = new QWidget(qrRow);
    auto *actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(6);
    auto *open = new FlatButton(actions);
    open->setObjectName(QStringLiteral("openInBrowserButton"));
    open->row()->setSpacing(6);
    open->addToRow(new SymbolLabel(m_state.preferences(), QStringLiteral("safari"), systemFont(12),
                                   &LarkTheme::accent, open, symbolWidth(systemFont(12))));
    open->addToRow(new ThemeLabel(m_state.preferences(), QStringLiteral("Open in Browser"),
                                  LarkType::formValue(), &LarkTheme::accent, open));
    // The address is read from the label at click time, so the button opens whatever refresh last
    // wrote, not the address at build time.
    connect(open, &QAbstractButton::clicked, this, [this] { openInBrowser(m_address->text()); });
    actionColumn->addWidget(open, 0, Qt::AlignLeft);
    actionColumn->addWidget(new ThemeLabel(m_state.preferences(),
                                           QStringLiteral("Or scan the QR code with\nyour phone camera"),
                                           LarkType::caption(), &LarkTheme::fgMute, actions));
    qrLayout->addWidget(actions, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the QR code and actions packed to the left.
    qrLayout->addStretch(1);
    column->addWidget(qrRow);
    return m_addressSection;
}

// refresh shows this block only when the switch is on but PhoneAccess gives no URL: a small dead
// dot with a restart hint.
QWidget *RemoteConnectionCard::makeUnavailableSection()
{
    m_unavailableSection = new QWidget(this);
    m_unavailableSection->setObjectName(QStringLiteral("remoteUnavailableSection"));
    auto *column = new QVBoxLayout(m_unavailableSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionDivider(m_state.preferences(), m_unavailableSection));
    auto *line = new QWidget(m_unavailableSection);
    QHBoxLayout *row = rowLayout(line, QMargins(rowPadding, 0, rowPadding, rowPadding), 8);
    row->addWidget(new SettingsDot(m_state.preferences(), 5, &LarkTheme::dotDead, line));
    row->addWidget(new ThemeLabel(m_state.preferences(),
                                  QStringLiteral("Not available — restart the app"), LarkType::label(),
                                  &LarkTheme::fgMute, line));
    row->addStretch(1);
    column->addWidget(line);
    return m_unavailableSection;
}

void RemoteConnectionCard::refresh()
{
    const PhoneAccess &access = m_state.phoneAccess();
    const bool on = access.phoneOnNetwork();
    // The dot follows the port alone, not the switch: a port of 0 keeps dotDead, a port of 8080
    // gives accent.
    m_headerDot->setColor(access.remotePort() >= 1 ? &LarkTheme::accent : &LarkTheme::dotDead);
    m_switchNote->setText(on ? QStringLiteral("Phones on this network can open your tabs with the "
                                              "address below, which holds this computer's key.")
                             : QStringLiteral("Off: nothing on this computer listens for phones."));
    // A displacedPort above 0 shows the note. For 8080, QString::arg fills both %1 markers with
    // 8080; 0 or less hides the note and clears its text.
    const int displaced = access.displacedPort();
    m_movedNote->setVisible(displaced > 0);
    m_movedNote->setText(displaced > 0
                             ? QStringLiteral("The address changed: port %1 was in use, so bookmarks "
                                              "and scanned codes need the new one until the next "
                                              "start, which goes back to port %1 when it is free.")
                                   .arg(displaced)
                             : QString());
    // The URL is asked for only while the switch is on; off forces nullopt so the address section
    // hides even if PhoneAccess still reports one.
    const std::optional<QString> address = on ? access.remoteServerURL() : std::nullopt;
    // Three cases: off hides both sections, on with a URL shows the address, on without one shows
    // the unavailable line.
    m_addressSection->setVisible(address.has_value());
    m_unavailableSection->setVisible(on && !address.has_value());
    // An empty string when there is no URL, so the hidden label keeps no stale address for the
    // copy or browser actions.
    m_address->setText(address.value_or(QString()));
    // Drawn afresh for every address; a failure leaves the row with its button and text only.
    const std::optional<QImage> qr = address ? generateQRCode(*address) : std::nullopt;
    m_qrCode->setImage(qr.value_or(QImage()));
    m_qrCode->setVisible(qr.has_value());
}

} // namespace wendlark
