#pragma once

#include "DaemonStateFixture.h"
#include "panel/WendlarkView.h"

#include <QTest>

#include <memory>

namespace wendlark::test {

// A state with the real daemon and the panel's own view (offscreen) over it, expanded and on
// screen.
struct DaemonPanelFixture : DaemonStateFixture {
    std::unique_ptr<WendlarkView> panel;

    bool start()
    {
        if (!startState())
            return false;
        panel = std::make_unique<WendlarkView>(*state);
        panel->resize(state->panel().expandedSize().toSize());
        panel->show();
        state->expand();
        return QTest::qWaitForWindowExposed(panel.get());
    }
};

} // namespace wendlark::test
