/*
 * Builds a card with one flat button that copies an invitation to the clipboard through a
 * CopiedBanner. The banner shows the copied notice. The text is built again on each click from the
 * state's service URL, so a URL configured after the card was built appears in the next copy.
 */
#include "settings/InviteCard.h"

#include "services/ServiceAddress.h"
#include "views/controls/CopiedBanner.h"
#include "views/controls/FlatButton.h"
#include "views/controls/SystemFont.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "views/controls/ThemeLabel.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// Without a configured web site there is no address of ours to give, and none is made up.
QString invitation(const LarkState &state)
{
    const QString recommendation = QStringLiteral(
        "I've been using Wendlark, a floating terminal panel for the Linux desktop that stays "
        "one key away.");
    // With no service URL the sentence ends "Give it a try!" and gives no address. With one, the
    // service's root endpoint is appended after "Give it a try:".
    const std::optional<QUrl> service = state.serviceURL();
    if (!service)
        return recommendation + QStringLiteral(" Give it a try!");
    const QString site = ServiceAddress::endpoint(*service, u"/").toString();
    return recommendation + QStringLiteral(" Give it a try: %1").arg(site);
}

} // namespace

InviteCard::InviteCard(LarkState &state, QWidget *parent)
    : SettingsCard(state.preferences(), parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("inviteCard"));
    auto *invite = new FlatButton(this);
    invite->setObjectName(QStringLiteral("inviteButton"));
    invite->setAccessibleName(QStringLiteral("Invite a Friend"));
    // The same padding on all four sides keeps the row aligned with the other cards' rows.
    invite->row()->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    invite->row()->setSpacing(8);
    invite->addToRow(new SymbolLabel(state.preferences(), QStringLiteral("envelope"), LarkType::body(),
                                     &LarkTheme::fgMute, invite));
    invite->addToRow(new ThemeLabel(state.preferences(), QStringLiteral("Invite a Friend"),
                                    LarkType::formValue(), &LarkTheme::fg, invite));
    // The stretch pushes the copy symbol to the far right of the row.
    invite->row()->addStretch(1);
    invite->addToRow(new SymbolLabel(state.preferences(), QStringLiteral("square.on.square"),
                                     LarkType::captionEmph(), &LarkTheme::fgMute, invite,
                                     symbolWidth(LarkType::captionEmph())));
    // Clicking builds the invitation and hands it to the banner.
    connect(invite, &QAbstractButton::clicked, this, &InviteCard::inviteFriend);
    contentLayout()->addWidget(invite);

    m_banner = new CopiedBanner(state, QStringLiteral("Invite link copied"), LarkType::caption(), 0,
                                this);
    m_banner->setObjectName(QStringLiteral("inviteBanner"));
    contentLayout()->addWidget(m_banner);
}

void InviteCard::inviteFriend()
{
    m_banner->copy(invitation(m_state));
}

} // namespace wendlark
