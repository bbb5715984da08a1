#pragma once

#include <QAbstractButton>

namespace wendlark {

class PreferencesStore;

// A tappable row of the settings popover: a symbol in the 16-wide column, a title, and a trailing
// mark at the far end (a chevron, or a short hint text). The whole padded rectangle takes clicks,
// also the empty space between the title and the mark.
class SettingsRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr int spacing = 8;

    // `label` is shown verbatim.
    SettingsRow(PreferencesStore &preferences, const QString &icon, const QString &label,
                QWidget *parent = nullptr);

    void setTrailingSymbol(const QString &symbol);
    void setTrailingText(const QString &text);
    // Turns the trailing symbol about its centre, in degrees.
    void setChevronAngle(qreal degrees);
    qreal chevronAngle() const { return m_chevronAngle; }
    // The symbol and the title in the danger colour instead of the muted and normal ones.
    void setDanger(bool danger);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
    QString m_icon;
    QString m_trailingSymbol;
    QString m_trailingText;
    qreal m_chevronAngle = 0;
    bool m_danger = false;
};

} // namespace wendlark
