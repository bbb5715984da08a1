/*
 * Builds a column with a heading over three alternative parts: the address row with its copy
 * button and banner, a waiting row, and a failure part with a reason and a program path. refresh
 * runs at construction and whenever the relay server URL, the tunnel URL or the tunnel failure
 * changes. It picks the heading text and shows exactly one of the three parts. A copy goes through
 * copyShownAddress into the banner, which announces it.
 */
#include "settings/RelayAddressBlock.h"

#include "access/PhoneAccess.h"
#include "relay/RelayAddress.h"
#include "views/controls/CopiedBanner.h"
#include "views/controls/MiddleElidedText.h"
#include "settings/RelayStatusLook.h"
#include "views/controls/FlatButton.h"
#include "views/controls/SystemFont.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsDot.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// Inset applied on the left and right only, inside the block's own row padding, so the rows' text
// lines up with the heading.
constexpr int innerPadding = 4;

} // namespace

RelayAddressBlock::RelayAddressBlock(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("relayAddressBlock"));
    auto *column = new QVBoxLayout(this);
    const int padding = SettingsCard::rowPadding;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    m_heading = new ThemeLabel(state.preferences(), QString(), LarkType::label(), &LarkTheme::fgMute,
                               this);
    m_heading->setObjectName(QStringLiteral("relayAddressHeading"));
    m_heading->setContentsMargins(innerPadding, 0, innerPadding, 0);
    column->addWidget(m_heading);

    // The address row and its banner come and go together; the waiting row has no banner.
    m_addressPart = new QWidget(this);
    auto *part = new QVBoxLayout(m_addressPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(spacing);
    auto *addressRow = new QWidget(m_addressPart);
    auto *row = new QHBoxLayout(addressRow);
    row->setContentsMargins(innerPadding, 0, innerPadding, 0);
    row->setSpacing(8);
    m_address = new MiddleElidedText(state.preferences(), LarkType::bodyMonoEmph(), &LarkTheme::fg,
                                     addressRow);
    m_address->setObjectName(QStringLiteral("relayAddress"));
    row->addWidget(m_address);
    row->addStretch(1);
    FlatButton *copy = makeCopyIconButton(state.preferences(), addressRow);
    connect(copy, &QAbstractButton::clicked, this, &RelayAddressBlock::copyShownAddress);
    row->addWidget(copy);
    part->addWidget(addressRow);
    // The block's own padding holds the band, so it is as wide as the block's rows.
    m_banner = new CopiedBanner(state, QStringLiteral("URL copied"), systemFont(11), spacing,
                                m_addressPart);
    m_banner->setObjectName(QStringLiteral("relayAddressBanner"));
    part->addWidget(m_banner);
    column->addWidget(m_addressPart);

    m_waitingRow = new QWidget(this);
    m_waitingRow->setObjectName(QStringLiteral("waitingForTunnel"));
    auto *waiting = new QHBoxLayout(m_waitingRow);
    waiting->setContentsMargins(innerPadding, 0, innerPadding, 0);
    waiting->setSpacing(8);
    // A 5-wide dot in the attention colour marks waiting. The failure row uses the dead colour
    // instead.
    waiting->addWidget(new SettingsDot(state.preferences(), 5, &LarkTheme::dotAttn, m_waitingRow));
    waiting->addWidget(new ThemeLabel(state.preferences(), QStringLiteral("Waiting for tunnel…"),
                                      LarkType::label(), &LarkTheme::fgMute, m_waitingRow));
    waiting->addStretch(1);
    column->addWidget(m_waitingRow);

    m_failurePart = new QWidget(this);
    m_failurePart->setObjectName(QStringLiteral("tunnelFailure"));
    auto *failure = new QVBoxLayout(m_failurePart);
    failure->setContentsMargins(innerPadding, 0, innerPadding, 0);
    failure->setSpacing(spacing);
    auto *failureRow = new QWidget(m_failurePart);
    auto *failureLine = new QHBoxLayout(failureRow);
    failureLine->setContentsMargins(0, 0, 0, 0);
    failureLine->setSpacing(8);
    // Top alignment keeps the dot beside the first line when the reason wraps over several lines.
    failureLine->addWidget(new SettingsDot(state.preferences(), 5, &LarkTheme::dotDead, failureRow), 0,
                           Qt::AlignTop);
    m_failureText = new ThemeLabel(state.preferences(), QString(), LarkType::label(), &LarkTheme::fgMute,
                                   failureRow);
    m_failureText->setObjectName(QStringLiteral("tunnelFailureText"));
    m_failureText->setWordWrap(true);
    // Stretch 1 gives the wrapping reason all the width beside the dot.
    failureLine->addWidget(m_failureText, 1);
    failure->addWidget(failureRow);
    // A path has no spaces to wrap at: it is shortened in the middle, and whole in its tip.
    m_failurePath = new MiddleElidedText(state.preferences(), LarkType::bodyMonoEmph(), &LarkTheme::fg,
                                         m_failurePart);
    m_failurePath->setObjectName(QStringLiteral("tunnelProgramPath"));
    failure->addWidget(m_failurePath);
    column->addWidget(m_failurePart);

    // Each of the three signals reruns the whole refresh, because the heading, the address and the
    // part shown all depend on all three values.
    connect(&state.phoneAccess(), &PhoneAccess::relayServerURLChanged, this,
            &RelayAddressBlock::refresh);
    connect(&state.phoneAccess(), &PhoneAccess::tunnelURLChanged, this, &RelayAddressBlock::refresh);
    connect(&state.phoneAccess(), &PhoneAccess::tunnelFailureChanged, this, &RelayAddressBlock::refresh);
    refresh();
}

void RelayAddressBlock::refresh()
{
    // Where a phone goes: the host token is this computer's alone, and stays masked in its field.
    const QString relay = trimmedRelayAddress(
        relayAddressWithoutHostToken(m_state.phoneAccess().relayServerURL()));
    // The tunnel address is read even when a relay is typed, but it is used only when the relay
    // text is empty.
    const QString tunnel = m_state.phoneAccess().tunnelURL();
    m_heading->setText(relay.isEmpty() ? QStringLiteral("Tunnel URL")
                                       : QStringLiteral("Relay Server URL"));
    // Recorded so that copyShownAddress knows which source the last refresh chose.
    m_showsTunnel = relay.isEmpty();
    // Empty only while no relay server is typed and the tunnel has no address yet.
    const QString shown = relay.isEmpty() ? tunnel : relay;
    m_address->setText(shown);
    m_addressPart->setVisible(!shown.isEmpty());
    // A tunnel failure counts only when no relay server is typed; with the user's own relay, it is
    // ignored.
    const std::optional<TunnelFailure> failure = relay.isEmpty() ? m_state.phoneAccess().tunnelFailure()
                                                                 : std::nullopt;
    // The failure labels are rewritten only when there is a failure. Otherwise they keep their old
    // text inside the hidden part.
    if (failure) {
        const TunnelFailureLook look = tunnelFailureLook(*failure);
        m_failureText->setText(look.text);
        m_failurePath->setText(look.path);
        m_failurePath->setToolTip(look.path);
        // A failure with no program path, as when CLOUDFLARED_PATH is set but empty, hides the
        // path line and leaves the reason alone.
        m_failurePath->setVisible(!look.path.isEmpty());
    }
    // An address, once known, wins over a failure that is still reported, so the failure part
    // shows only while no address is shown.
    m_failurePart->setVisible(shown.isEmpty() && failure);
    // Waiting shows only when there is neither an address nor a failure, which makes the three
    // parts mutually exclusive.
    m_waitingRow->setVisible(shown.isEmpty() && !failure);
}

void RelayAddressBlock::copyShownAddress()
{
    // A new tunnel address may have come since the row was drawn; the phone needs the current one.
    m_banner->copy(m_showsTunnel ? m_state.phoneAccess().tunnelURL() : m_address->text());
}

} // namespace wendlark
