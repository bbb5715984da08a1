/*
 * Builds the cloud relay settings card as a column of sections and keeps it in step with the phone
 * access object that the state holds. The constructor runs each make* helper once to create the
 * widgets and keep pointers to them. It then connects phone access signals to the show* methods
 * and calls them once, so the helpers must run before any show* call. showStatus rebuilds the
 * status line, pairing code, link and QR code from the current relay status, and
 * showRelayServerURL splits the stored address into the address and host token fields. User input
 * flows back only through storeRelayServerURL and the two toggles bound to phone access
 * properties.
 */
#include "settings/CloudRelayCard.h"

#include "access/PhoneAccess.h"
#include "views/controls/CopiedBanner.h"
#include "views/controls/CopyableText.h"
#include "views/controls/MiddleElidedText.h"
#include "views/controls/QrCodeImage.h"
#include "views/controls/QrCodeView.h"
#include "relay/RelayAddress.h"
#include "settings/RelayAddressBlock.h"
#include "settings/PairedPhonesBlock.h"
#include "settings/RelayFailureBlock.h"
#include "views/controls/FlatButton.h"
#include "settings/RelayStatusLook.h"
#include "views/controls/SystemFont.h"
#include "state/LarkState.h"
#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "views/controls/LarkToggle.h"
#include "views/controls/ThemeChanges.h"
#include "settings/SectionDivider.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// A horizontal inset shared by the relay server label, the field frame's wrapper and the host
// token row, so all three line up inside the block's padding.
constexpr int innerPadding = 4;
// Bottom margin of the pairing code row, above the link part.
constexpr int codeRowBottom = 8;

// The layout is installed on `row`, so callers only add children to the returned layout.
QHBoxLayout *rowLayout(QWidget *row, const QMargins &margins, int spacing)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Bold size 22 from systemFont, switched to the monospace family with a Monospace hint and fixed
// pitch so every character takes the same width. Absolute letter spacing adds 6 between
// characters.
QFont codeFont()
{
    QFont font = systemFont(22, QFont::Bold);
    font.setFamily(LarkType::monospaceFamily());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    return font;
}

// The relay server field's frame: the group background in a small rounded rectangle.
class FieldFrame : public QWidget {
public:
    // Keeps the state by reference and reads the theme at each paint instead of caching a colour.
    FieldFrame(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), LarkRadius::sm, LarkRadius::sm);
        // Fill only, with no border, so the frameless line edit inside looks set into a rounded
        // field.
        p.fillPath(shape, m_state.preferences().theme().groupBg());
    }

private:
    LarkState &m_state;
};

} // namespace

CloudRelayCard::CloudRelayCard(LarkState &state, QWidget *parent)
    : SettingsCard(state.preferences(), parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("cloudRelayCard"));
    // Sections are added top to bottom in display order, with a divider between the groups.
    contentLayout()->addWidget(makeHeader());
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));
    contentLayout()->addWidget(makeStatusRow());
    contentLayout()->addWidget(new RelayFailureBlock(state, this));
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));
    contentLayout()->addWidget(makePlainPhonesRow());
    contentLayout()->addWidget(new SectionDivider(state.preferences(), this));
    contentLayout()->addWidget(makeRelayServerBlock());
    contentLayout()->addWidget(makeCodeSection());
    contentLayout()->addWidget(new PairedPhonesBlock(state, this));

    // The divider and the address block share one wrapper, so showRelayEnabled hides or shows both
    // together.
    m_addressSection = new QWidget(this);
    auto *addressColumn = new QVBoxLayout(m_addressSection);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(0);
    addressColumn->addWidget(new SectionDivider(state.preferences(), m_addressSection));
    addressColumn->addWidget(new RelayAddressBlock(state, m_addressSection));
    contentLayout()->addWidget(m_addressSection);

    // A status change or a tunnel failure change alters the dot, the text and whether a code is
    // offered.
    connect(&state.phoneAccess(), &PhoneAccess::relayStatusChanged, this, &CloudRelayCard::showStatus);
    connect(&state.phoneAccess(), &PhoneAccess::tunnelFailureChanged, this, &CloudRelayCard::showStatus);
    // The link is made of the tunnel's or the relay server's address.
    connect(&state.phoneAccess(), &PhoneAccess::tunnelURLChanged, this, &CloudRelayCard::showStatus);
    connect(&state.phoneAccess(), &PhoneAccess::relayServerURLChanged, this,
            &CloudRelayCard::showStatus);
    // A second connection on the same signal refreshes the fields. Both slots run, in the order
    // they were connected.
    connect(&state.phoneAccess(), &PhoneAccess::relayServerURLChanged, this,
            &CloudRelayCard::showRelayServerURL);
    connect(&state.phoneAccess(), &PhoneAccess::relayEnabledChanged, this,
            &CloudRelayCard::showRelayEnabled);
    // The direct call that follows sets the palettes for the theme current at construction.
    onThemeChange(state.preferences(), this, [this] { applyTheme(); });
    applyTheme();
    // Fills the widgets from the current phone access values. Without these calls the fields stay
    // empty and the sections keep their default visibility until some signal fires.
    showStatus();
    showRelayServerURL();
    showRelayEnabled();
}

QWidget *CloudRelayCard::makeHeader()
{
    auto *header = new QWidget(this);
    QHBoxLayout *row = rowLayout(header, QMargins(rowPadding, rowPadding, rowPadding, rowPadding), 8);
    row->addWidget(new SymbolLabel(m_state.preferences(), QStringLiteral("cloud"), LarkType::body(),
                                   &LarkTheme::fgMute, header));
    row->addWidget(new ThemeLabel(m_state.preferences(), QStringLiteral("Cloud Relay"),
                                  LarkType::formValue(), &LarkTheme::fg, header));
    row->addStretch(1);
    // Takes the theme at construction. applyTheme passes in any later theme.
    m_toggle = new LarkToggle(m_state.preferences().theme(), header);
    m_toggle->setObjectName(QStringLiteral("relaySwitch"));
    // The state owns the flag: the switch shows it, and a click writes it, which starts or stops
    // the relay there.
    m_toggle->bindTo(&m_state.phoneAccess(), "relayEnabled");
    row->addWidget(m_toggle);
    return header;
}

QWidget *CloudRelayCard::makeStatusRow()
{
    auto *status = new QWidget(this);
    QHBoxLayout *row = rowLayout(status, QMargins(rowPadding, 8, rowPadding, 8), 8);
    // The first dot and text come from the status alone. showStatus, called at the end of the
    // constructor, replaces them with the look that also accounts for a tunnel failure.
    const RelayStatus current = m_state.phoneAccess().relayStatus();
    m_statusDot = statusDot(m_state.preferences(), current, status);
    m_statusDot->setObjectName(QStringLiteral("relayStatusDot"));
    row->addWidget(m_statusDot);
    m_statusText = new ThemeLabel(m_state.preferences(), relayStatusLook(current).text,
                                  LarkType::label(), &LarkTheme::fgMute, status);
    m_statusText->setObjectName(QStringLiteral("relayStatusText"));
    row->addWidget(m_statusText);
    row->addStretch(1);
    return status;
}

QWidget *CloudRelayCard::makeRelayServerBlock()
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    column->setSpacing(6);
    auto *label = new ThemeLabel(m_state.preferences(), QStringLiteral("Relay Server"),
                                 LarkType::label(), &LarkTheme::fgMute, block);
    // Insets the label by innerPadding so it lines up with the framed field below it.
    label->setContentsMargins(innerPadding, 0, innerPadding, 0);
    column->addWidget(label);

    auto *frame = new FieldFrame(m_state, block);
    auto *inFrame = new QHBoxLayout(frame);
    inFrame->setContentsMargins(8, 6, 8, 6);
    m_relayServerField = new QLineEdit(frame);
    m_relayServerField->setObjectName(QStringLiteral("relayServerField"));
    m_relayServerField->setFrame(false);
    m_relayServerField->setFont(LarkType::bodyMonoEmph());
    m_relayServerField->setPlaceholderText(QString::fromLatin1(relayServerPlaceholder));
    // The FieldFrame draws the field's shape, so the macOS focus rectangle is turned off.
    m_relayServerField->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Only the user's finished edits are written, each one joined at once; a change from
    // elsewhere is shown, not echoed back.
    connect(m_relayServerField, &QLineEdit::editingFinished, this, &CloudRelayCard::storeRelayServerURL);
    inFrame->addWidget(m_relayServerField);
    // The wrapper insets the frame by innerPadding on both sides, matching the label above.
    auto *framed = new QWidget(block);
    auto *outer = new QHBoxLayout(framed);
    outer->setContentsMargins(innerPadding, 0, innerPadding, 0);
    outer->addWidget(frame);
    column->addWidget(framed);
    column->addWidget(makeHostTokenRow(block));
    return block;
}

QWidget *CloudRelayCard::makeHostTokenRow(QWidget *parent)
{
    auto *line = new QWidget(parent);
    QHBoxLayout *row = rowLayout(line, QMargins(innerPadding, 0, innerPadding, 0), 8);
    auto *label = new ThemeLabel(m_state.preferences(), QStringLiteral("Host Token"), LarkType::label(),
                                 &LarkTheme::fgMute, line);
    row->addWidget(label);
    auto *frame = new FieldFrame(m_state, line);
    auto *inFrame = new QHBoxLayout(frame);
    inFrame->setContentsMargins(8, 4, 8, 4);
    m_hostTokenField = new QLineEdit(frame);
    m_hostTokenField->setObjectName(QStringLiteral("relayHostTokenField"));
    m_hostTokenField->setFrame(false);
    m_hostTokenField->setFont(LarkType::bodyMonoEmph());
    m_hostTokenField->setPlaceholderText(QStringLiteral("if the relay asks"));
    // The field has no label tied to it, so it takes the visible label's text as its accessible
    // name.
    m_hostTokenField->setAccessibleName(label->text());
    // The token goes through the same store method as the address, because both are saved as one
    // joined value.
    connect(m_hostTokenField, &QLineEdit::editingFinished, this, &CloudRelayCard::storeRelayServerURL);
    inFrame->addWidget(m_hostTokenField);
    row->addWidget(frame, 1);
    m_revealButton = new FlatButton(line);
    m_revealButton->setObjectName(QStringLiteral("relayHostTokenReveal"));
    m_revealText = new ThemeLabel(m_state.preferences(), QString(), LarkType::formValue(),
                                  &LarkTheme::accent, m_revealButton);
    m_revealButton->addToRow(m_revealText);
    connect(m_revealButton, &QAbstractButton::clicked, this,
            [this] { showHostToken(m_hostTokenField->echoMode() != QLineEdit::Normal); });
    row->addWidget(m_revealButton);
    // The token starts masked each time the card is built.
    showHostToken(false);
    return line;
}

void CloudRelayCard::showHostToken(bool revealed)
{
    m_hostTokenField->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    m_revealText->setText(revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_revealButton->setAccessibleName(revealed ? QStringLiteral("Hide host token")
                                               : QStringLiteral("Show host token"));
}

void CloudRelayCard::storeRelayServerURL()
{
    // A token pasted with the address is the newer one.
    const QString typed = m_relayServerField->text();
    // A token found inside the typed address wins. Only when there is none is the masked field's
    // text joined to the address.
    const QString pasted = relayHostToken(typed);
    m_state.phoneAccess().setRelayServerURL(
        relayAddressWithHostToken(typed, pasted.isEmpty() ? m_hostTokenField->text() : pasted));
    // What was pasted with the address moves into the masked field.
    showRelayServerURL();
}

QWidget *CloudRelayCard::makeCodeSection()
{
    m_codeSection = new QWidget(this);
    m_codeSection->setObjectName(QStringLiteral("pairingCodeSection"));
    auto *column = new QVBoxLayout(m_codeSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionDivider(m_state.preferences(), m_codeSection));

    auto *body = new QWidget(m_codeSection);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(8);
    // Keeps the returned text and banner pointers, so showStatus can set the code and the names
    // can be set here.
    const CopyableText code = CopyableText::add(
        m_state, bodyColumn, body, codeFont(),
        {QMargins(rowPadding, 4, rowPadding, codeRowBottom), false, QStringLiteral("Code copied"), 8});
    m_code = code.text;
    m_code->setObjectName(QStringLiteral("pairingCode"));
    m_codeBanner = code.banner;
    m_codeBanner->setObjectName(QStringLiteral("pairingCodeBanner"));
    column->addWidget(body);
    // The link part is a child of the code section, so hiding the code section also hides the
    // link, even while a link exists.
    column->addWidget(makeLinkPart(m_codeSection));
    return m_codeSection;
}

QWidget *CloudRelayCard::makePlainPhonesRow()
{
    auto *line = new QWidget(this);
    QHBoxLayout *row = rowLayout(line, QMargins(rowPadding, 8, rowPadding, 8), 8);
    auto *label = new ThemeLabel(m_state.preferences(),
                                 QStringLiteral("Allow phones without end-to-end encryption"),
                                 LarkType::label(), &LarkTheme::fg, line);
    // Wraps so the long label can share the row with the switch. It takes the stretch and the
    // switch stays at its own size.
    label->setWordWrap(true);
    row->addWidget(label, 1);
    m_plainToggle = new LarkToggle(m_state.preferences().theme(), line);
    m_plainToggle->setObjectName(QStringLiteral("plainPhonesSwitch"));
    m_plainToggle->setAccessibleName(label->text());
    // The switch shows and writes the allowPlainRelayPhones property on phone access.
    m_plainToggle->bindTo(&m_state.phoneAccess(), "allowPlainRelayPhones");
    row->addWidget(m_plainToggle, 0, Qt::AlignVCenter);
    return line;
}

QWidget *CloudRelayCard::makeLinkPart(QWidget *parent)
{
    m_linkPart = new QWidget(parent);
    m_linkPart->setObjectName(QStringLiteral("pairingLinkPart"));
    auto *column = new QVBoxLayout(m_linkPart);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const CopyableText link = CopyableText::add(
        m_state, column, m_linkPart, LarkType::bodyMonoEmph(),
        {QMargins(rowPadding, 0, rowPadding, 4), true, QStringLiteral("Link copied"), 0});
    m_link = link.text;
    m_link->setObjectName(QStringLiteral("pairingLink"));
    m_linkBanner = link.banner;
    m_linkBanner->setObjectName(QStringLiteral("pairingLinkBanner"));

    auto *qrRow = new QWidget(m_linkPart);
    // A 12 gap separates the QR code from its caption. The bottom margin is the full row padding,
    // because the typed line follows.
    QHBoxLayout *qrLayout = rowLayout(qrRow, QMargins(rowPadding, 4, rowPadding, rowPadding), 12);
    // The link is long (a version 5 or 6 code): three pixels a module need this square.
    m_qrCode = new QrCodeView(relayQrSide, qrRow);
    m_qrCode->setObjectName(QStringLiteral("relayQrCode"));
    qrLayout->addWidget(m_qrCode);
    auto *scan = new ThemeLabel(
        m_state.preferences(),
        QStringLiteral("Scan with your phone camera to open the page already paired"),
        LarkType::caption(), &LarkTheme::fgMute, qrRow);
    scan->setWordWrap(true);
    // Takes the remaining width and wraps beside the square code, centred vertically.
    qrLayout->addWidget(scan, 1, Qt::AlignVCenter);
    column->addWidget(qrRow);

    // For a page opened plain; the whole line fits the card, so it is never broken at a "-".
    auto *typed = new QWidget(m_linkPart);
    auto *typedColumn = new QVBoxLayout(typed);
    typedColumn->setContentsMargins(rowPadding, 0, rowPadding, rowPadding);
    typedColumn->setSpacing(2);
    typedColumn->addWidget(new ThemeLabel(m_state.preferences(),
                                          QStringLiteral("Or type this on the page:"),
                                          LarkType::caption(), &LarkTheme::fgMute, typed));
    m_pairingText = new ThemeLabel(m_state.preferences(), QString(), LarkType::bodyMonoEmph(),
                                   &LarkTheme::fg, typed);
    m_pairingText->setObjectName(QStringLiteral("pairingText"));
    // Mouse selection lets the user copy the pairing text even though it is a label.
    m_pairingText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    typedColumn->addWidget(m_pairingText);
    column->addWidget(typed);
    return m_linkPart;
}

void CloudRelayCard::applyTheme()
{
    m_toggle->setTheme(m_state.preferences().theme());
    m_plainToggle->setTheme(m_state.preferences().theme());
    const LarkTheme theme = m_state.preferences().theme();
    // A transparent base lets the FieldFrame's rounded group background show through both
    // frameless fields. Text and placeholder colours follow the theme.
    for (QLineEdit *field : {m_relayServerField, m_hostTokenField}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, theme.fg());
        palette.setColor(QPalette::PlaceholderText, theme.fgMute());
        field->setPalette(palette);
    }
}

void CloudRelayCard::showStatus()
{
    const RelayStatus status = m_state.phoneAccess().relayStatus();
    const std::optional<TunnelFailure> tunnel = m_state.phoneAccess().tunnelFailure();
    // The look combines the status with any tunnel failure, so a failed tunnel can change the dot
    // and text for the same status.
    const RelayStatusLook look = relayStatusLook(status, tunnel);
    m_statusDot->setColor(look.dotColor);
    m_statusText->setText(look.text);
    // A code that no phone can reach the relay with is not offered.
    const bool waiting = status.kind() == RelayStatus::Kind::waitingForCode && !tunnel;
    // The code is set even while its section is hidden, so it is already current when the section
    // appears.
    m_code->setText(status.code());
    m_codeSection->setVisible(waiting);
    const std::optional<QString> link = m_state.phoneAccess().relayPairingLink();
    // Visibility follows the QR image, not the link. A link whose QR code cannot be generated
    // hides the whole link part.
    const std::optional<QImage> qr = link ? generateQRCode(*link) : std::nullopt;
    m_linkPart->setVisible(qr.has_value());
    // Cleared when there is no link, so hidden widgets do not keep an older link.
    m_link->setText(link.value_or(QString()));
    m_qrCode->setImage(qr.value_or(QImage()));
    // The code and the link secret joined by a hyphen. For example, code 123 with secret 456 shows
    // "123-456". It is empty when there is no link.
    m_pairingText->setText(link ? status.code() + u'-' + status.linkSecret() : QString());
}

void CloudRelayCard::showRelayServerURL()
{
    const QString stored = m_state.phoneAccess().relayServerURL();
    const QString address = relayAddressWithoutHostToken(stored);
    // Compares before setting, so a field whose text already matches is not reset. For example,
    // right after storeRelayServerURL stores exactly what was typed, the cursor stays where it
    // was.
    if (m_relayServerField->text() != address)
        m_relayServerField->setText(address);
    if (m_hostTokenField->text() != relayHostToken(stored))
        m_hostTokenField->setText(relayHostToken(stored));
    // Whether an own address is set decides whether the address block shows, so visibility is
    // rechecked here as well.
    showRelayEnabled();
}

// The user's own relay is shown once, in its field; the block below says where a phone reaches
// the tunnel.
void CloudRelayCard::showRelayEnabled()
{
    const PhoneAccess &access = m_state.phoneAccess();
    // Shows the block only while the relay is on and the stored address, with its token removed
    // and then trimmed, is empty.
    m_addressSection->setVisible(
        access.relayEnabled()
        && trimmedRelayAddress(relayAddressWithoutHostToken(access.relayServerURL())).isEmpty());
}

} // namespace wendlark
