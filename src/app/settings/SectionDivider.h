#pragma once

#include <QWidget>

namespace wendlark {

class PreferencesStore;

// The thin rule between the rows of a card, inset 8 on both sides.
class SectionDivider : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 8;
    static constexpr qreal thickness = 0.5;

    explicit SectionDivider(PreferencesStore &preferences, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
};

} // namespace wendlark
