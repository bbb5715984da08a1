#include "settings/RemoteConnectionCard.h"

#include "access/PhoneAccess.h"
#include "settings/BrowserLink.h"
#include "settings/CopiedBanner.h"
#include "settings/CopyableText.h"
#include "settings/MiddleElidedText.h"
#include "settings/QrCodeImage.h"
#include "settings/QrCodeView.h"
#include "settings/SettingsPlainButton.h"
#include "settings/SystemFont.h"
#include "state/LarkState.h"
#include "style/LarkType.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

namespace {

constexpr int addressRowBottom = 8;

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
    contentLayout()->addWidget(makeHeader());
    contentLayout()->addWidget(makeAddressSection());
    contentLayout()->addWidget(makeUnavailableSection());
    connect(&state.phoneAccess(), &PhoneAccess::remotePortChanged, this, &RemoteConnectionCard::refresh);
    refresh();
}

QWidget *RemoteConnectionCard::makeHeader()
{
    auto *header = new QWidget(this);
    QHBoxLayout *row = rowLayout(header, QMargins(rowPadding, rowPadding, rowPadding, rowPadding), 8);
    row->addWidget(new SettingsSymbol(m_state.preferences(), QStringLiteral("antenna.radiowaves.left.and.right"),
                                      LarkType::body(), &LarkTheme::fgMute, header));
    row->addWidget(new SettingsText(m_state.preferences(), QStringLiteral("Remote Connection"),
                                    LarkType::formValue(), &LarkTheme::fg, header));
    row->addStretch(1);
    m_headerDot = new SettingsDot(m_state.preferences(), 7, &LarkTheme::dotDead, header);
    m_headerDot->setObjectName(QStringLiteral("remoteServerDot"));
    row->addWidget(m_headerDot);
    return header;
}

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

    column->addWidget(new SectionDivider(m_state.preferences(), m_addressSection));
    auto *qrRow = new QWidget(m_addressSection);
    QHBoxLayout *qrLayout =
        rowLayout(qrRow, QMargins(rowPadding, rowPadding, rowPadding, rowPadding), qrRowSpacing);
    m_qrCode = new QrCodeView(qrRow);
    m_qrCode->setObjectName(QStringLiteral("remoteQrCode"));
    qrLayout->addWidget(m_qrCode);

    auto *actions = new QWidget(qrRow);
    auto *actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(6);
    auto *open = new SettingsPlainButton(actions);
    open->setObjectName(QStringLiteral("openInBrowserButton"));
    open->row()->setSpacing(6);
    open->addToRow(new SettingsSymbol(m_state.preferences(), QStringLiteral("safari"), systemFont(12),
                                      &LarkTheme::accent, open, symbolWidth(systemFont(12))));
    open->addToRow(new SettingsText(m_state.preferences(), QStringLiteral("Open in Browser"),
                                    LarkType::formValue(), &LarkTheme::accent, open));
    connect(open, &QAbstractButton::clicked, this, [this] { openInBrowser(m_address->text()); });
    actionColumn->addWidget(open, 0, Qt::AlignLeft);
    actionColumn->addWidget(new SettingsText(m_state.preferences(),
                                             QStringLiteral("Or scan the QR code with\nyour phone camera"),
                                             LarkType::caption(), &LarkTheme::fgMute, actions));
    qrLayout->addWidget(actions, 0, Qt::AlignVCenter);
    qrLayout->addStretch(1);
    column->addWidget(qrRow);
    return m_addressSection;
}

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
    row->addWidget(new SettingsText(m_state.preferences(), QStringLiteral("Not available — restart the app"),
                                    LarkType::label(), &LarkTheme::fgMute, line));
    row->addStretch(1);
    column->addWidget(line);
    return m_unavailableSection;
}

void RemoteConnectionCard::refresh()
{
    m_headerDot->setColor(m_state.phoneAccess().remotePort() >= 1 ? &LarkTheme::accent : &LarkTheme::dotDead);
    const std::optional<QString> address = m_state.phoneAccess().remoteServerURL();
    m_addressSection->setVisible(address.has_value());
    m_unavailableSection->setVisible(!address.has_value());
    m_address->setText(address.value_or(QString()));
    // Drawn afresh for every address; a failure leaves the row with its button and text only.
    const std::optional<QImage> qr = address ? generateQRCode(*address) : std::nullopt;
    m_qrCode->setImage(qr.value_or(QImage()));
    m_qrCode->setVisible(qr.has_value());
}

} // namespace wendlark
