/*
 * Builds a column with the reason the relay failed. Under it sits a certificate part, shown only
 * for an untrusted certificate that carries a fingerprint: a caption, the fingerprint, and a trust
 * button that swaps for a warning with Trust and Cancel. refresh runs at construction and on
 * relayFailureChanged. It hides the whole block when nothing failed, and closes an open
 * confirmation when the offered fingerprint changes. Trust hands the remembered fingerprint to
 * PhoneAccess::trustRelayCertificate.
 */
#include "settings/RelayFailureBlock.h"

#include "access/PhoneAccess.h"
#include "settings/RelayStatusLook.h"
#include "views/controls/FlatButton.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "settings/SettingsCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

namespace {

// Makes a flat button whose only content is an accent-coloured label. The accessible name repeats
// that text, so assistive tools can name the button.
FlatButton *textButton(LarkState &state, const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new FlatButton(parent);
    button->setObjectName(name);
    button->addToRow(
        new ThemeLabel(state.preferences(), text, LarkType::formValue(), &LarkTheme::accent, button));
    button->setAccessibleName(text);
    return button;
}

} // namespace

RelayFailureBlock::RelayFailureBlock(LarkState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("relayFailureBlock"));
    auto *column = new QVBoxLayout(this);
    // There is no top margin, so the reason sits right under the row above; 8 pixels below
    // separate the block from what follows.
    column->setContentsMargins(SettingsCard::rowPadding, 0, SettingsCard::rowPadding, 8);
    column->setSpacing(6);
    m_reason = new ThemeLabel(state.preferences(), QString(), LarkType::label(), &LarkTheme::dotDead,
                              this);
    m_reason->setObjectName(QStringLiteral("relayFailureText"));
    m_reason->setWordWrap(true);
    column->addWidget(m_reason);

    m_certificatePart = new QWidget(this);
    auto *certificate = new QVBoxLayout(m_certificatePart);
    certificate->setContentsMargins(0, 0, 0, 0);
    certificate->setSpacing(4);
    certificate->addWidget(new ThemeLabel(state.preferences(),
                                          QStringLiteral("Its certificate's SHA-256 fingerprint:"),
                                          LarkType::caption(), &LarkTheme::fgMute, m_certificatePart));
    m_fingerprint = new ThemeLabel(state.preferences(), QString(), LarkType::caption(), &LarkTheme::fg,
                                   m_certificatePart);
    m_fingerprint->setObjectName(QStringLiteral("relayCertificateFingerprint"));
    // A monospace font makes the byte pairs line up in columns across the lines that
    // fingerprintText breaks every eight pairs.
    m_fingerprint->setFont([] {
        QFont font = LarkType::caption();
        font.setFamily(LarkType::monospaceFamily());
        font.setStyleHint(QFont::Monospace);
        return font;
    }());
    m_fingerprint->setWordWrap(true);
    // Selectable, so the user can copy the fingerprint to compare it with the relay's.
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    certificate->addWidget(m_fingerprint);
    m_trust = textButton(state, QStringLiteral("relayTrustButton"),
                         QStringLiteral("Trust This Certificate…"), m_certificatePart);
    certificate->addWidget(m_trust, 0, Qt::AlignLeft);

    // The confirmation is a child of the certificate part, so hiding that part hides an open
    // confirmation with it.
    m_confirmPart = new QWidget(m_certificatePart);
    m_confirmPart->setObjectName(QStringLiteral("relayTrustConfirmation"));
    auto *confirm = new QVBoxLayout(m_confirmPart);
    confirm->setContentsMargins(0, 0, 0, 0);
    confirm->setSpacing(4);
    auto *warning = new ThemeLabel(state.preferences(),
                                   QStringLiteral("Trust it only if this is the fingerprint your relay "
                                                  "printed when it started. Anyone else's relay could "
                                                  "read the host token."),
                                   LarkType::caption(), &LarkTheme::fgMute, m_confirmPart);
    warning->setWordWrap(true);
    confirm->addWidget(warning);
    auto *buttons = new QWidget(m_confirmPart);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    FlatButton *yes = textButton(state, QStringLiteral("relayTrustConfirm"), QStringLiteral("Trust"),
                                 buttons);
    FlatButton *no = textButton(state, QStringLiteral("relayTrustCancel"), QStringLiteral("Cancel"),
                                buttons);
    row->addWidget(yes);
    row->addWidget(no);
    row->addStretch(1);
    confirm->addWidget(buttons);
    certificate->addWidget(m_confirmPart);
    column->addWidget(m_certificatePart);

    connect(m_trust, &QAbstractButton::clicked, this, [this] { askToConfirm(true); });
    connect(no, &QAbstractButton::clicked, this, [this] { askToConfirm(false); });
    connect(yes, &QAbstractButton::clicked, this, [this] {
        // Trusts the raw hex stored by the last refresh, not the formatted label text. With
        // nothing offered, the click only closes the confirmation.
        const QString offered = m_offered;
        askToConfirm(false);
        if (!offered.isEmpty())
            m_state.phoneAccess().trustRelayCertificate(offered);
    });
    connect(&state.phoneAccess(), &PhoneAccess::relayFailureChanged, this, &RelayFailureBlock::refresh);
    // Starts with the trust button shown and the confirmation closed. refresh only closes the
    // confirmation when the fingerprint differs from m_offered, which starts empty.
    askToConfirm(false);
    refresh();
}

void RelayFailureBlock::refresh()
{
    const std::optional<RelayFailure> failure = m_state.phoneAccess().relayFailure();
    setVisible(failure.has_value());
    m_reason->setText(failure ? relayFailureText(*failure) : QString());
    // Only a certificateUntrusted failure yields a fingerprint. Every other failure, or none,
    // gives an empty one and hides the certificate part.
    const QString fingerprint = failure && failure->kind == RelayFailure::Kind::certificateUntrusted
                                  ? failure->certificateFingerprint
                                  : QString();
    // Another certificate than the one the user was about to confirm asks afresh.
    if (fingerprint != m_offered)
        askToConfirm(false);
    // Stored after the comparison above, so the next refresh compares against this fingerprint.
    m_offered = fingerprint;
    m_certificatePart->setVisible(!fingerprint.isEmpty());
    m_fingerprint->setText(fingerprintText(fingerprint));
}

void RelayFailureBlock::askToConfirm(bool ask)
{
    // The two are swapped together, so either the trust button or the confirmation shows, never
    // both.
    m_confirmPart->setVisible(ask);
    m_trust->setVisible(!ask);
}

} // namespace wendlark
