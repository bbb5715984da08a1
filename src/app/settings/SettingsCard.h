#pragma once

#include <QWidget>

class QVBoxLayout;

namespace wendlark {

class PreferencesStore;

// The look every card of the settings popover shares: a rounded group background with a hairline
// inside its edge. Its rows are stacked without spacing and pad themselves.
class SettingsCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowPadding = 12;

    explicit SettingsCard(PreferencesStore &preferences, QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

    PreferencesStore &m_preferences;

private:
    QVBoxLayout *m_layout;
};

} // namespace wendlark
