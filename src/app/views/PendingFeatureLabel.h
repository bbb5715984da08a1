#pragma once

#include <QLabel>

#include <optional>

namespace wendlark {

class LarkState;

// The text that stands in a frame whose content this build does not offer yet, in the theme's
// muted colour, following the appearance.
class PendingFeatureLabel : public QLabel {
    Q_OBJECT

public:
    PendingFeatureLabel(LarkState &state, const QString &text, QWidget *parent = nullptr);

private:
    void applyTheme();

    LarkState &m_state;
};

// Fills `owner` (without a layout yet) with a section this build does not offer yet: the pending
// text alone, or with `triggerText` a row above it that opens and closes it through the state's
// flag, as a sidebar section does. Without the row the section has the width of a popover.
struct PendingSectionFlag {
    bool (LarkState::*get)() const;
    void (LarkState::*set)(bool);
    void (LarkState::*changed)();
};
void buildPendingSection(QWidget *owner, LarkState &state, const QString &pendingText,
                         const QString &triggerText, const QString &triggerName,
                         std::optional<PendingSectionFlag> flag);

} // namespace wendlark
