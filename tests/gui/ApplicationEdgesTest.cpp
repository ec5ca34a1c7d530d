// What the application does at the edges: a site that stays down, a title
// longer than a tab, a file it cannot use, settings that do not read whole.
#include "ControllerFixture.h"
#include "GuiTest.h"
#include "app/Application.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using apptest::Controller;
using apptest::Sites;
using HealthEvent = web::Browser::HealthEvent;

TEST_F(Controller, ASiteInTroubleIsTriedOnItsBackOffWhateverItsReloadSecondsAndWhenItsHealthSays) {
    Start(Sites(2) + "ReloadSeconds=2,2\n");
    B(0).Health(HealthEvent::LoadFailed);  // down from the start, and down it stays
    std::vector<int64_t> tries, promised;  // when site 0 was tried, and when its health said it would be
    int64_t due = main->Sites().Health(0).ReloadDue();
    for (int second = 1; second <= 120; ++second) {
        now = int64_t(second) * 1000;
        B(0).calls.clear();
        main->Tick();
        if (B(0).calls.empty()) continue;
        EXPECT_EQ(B(0).calls, std::vector<wxString>{"Navigate http://host/0"}) << second;
        tries.push_back(now);
        promised.push_back(due);
        B(0).Health(HealthEvent::LoadFailed);
        due = main->Sites().Health(0).ReloadDue();
    }
    EXPECT_EQ(tries, (std::vector<int64_t>{10000, 30000, 70000}));
    EXPECT_EQ(promised, tries);
    EXPECT_EQ(B(1).Count("Reload"), 60);  // the site that is fine keeps its own interval
    // Back, it reloads every 2 s again, counted from its recovery.
    B(0).Health(HealthEvent::Loaded);
    B(0).calls.clear();
    for (int tick = 0; tick < 4; ++tick) main->Tick();
    EXPECT_EQ(B(0).Count("Reload"), 2);
}
