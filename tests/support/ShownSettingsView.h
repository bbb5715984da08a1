#pragma once

#include "StateFixture.h"
#include "settings/SettingsPopoverView.h"

#include <QTest>

#include <memory>

namespace wendlark::test {

// The settings popover's view over a state of its own, shown at the size it asks for: where its
// parts lie and what they show, as the application lays out the same view with the same fonts.
struct ShownSettingsView {
    StateFixture fixture;
    std::unique_ptr<LarkState> state = fixture.make();
    SettingsPopoverView view{*state};

    // Whether it showed.
    bool show()
    {
        view.resize(view.sizeHint());
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
};

} // namespace wendlark::test
