// What the application does at the edges: a site that stays down, a title
// longer than a tab, a file it cannot use, settings that do not read whole.
#include "ControllerFixture.h"
#include "GuiTest.h"
#include "app/Application.h"
#include "common/SiteLists.h"
#include "ui/HealthWindow.h"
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

TEST_F(Controller, ALongPageTitleIsCutOnItsTabAndShownWholeInItsHintAndTheHealthWindow) {
    Start("[Sites]\nTitles=New,Short\nUrls=about:blank,http://host/1\n");
    const wxString title = "Quarterly " + wxString('x', 1986) + " end";  // 2,000 characters
    B(0).url = "http://page/";
    B(0).title = title;
    B(0).Progress(100, 100);
    ASSERT_EQ(testlists::Titles(Reg())[0], title);
    const wxString cut = "Quarterly " + wxString('x', 19) + wxString::FromUTF8("\xE2\x80\xA6");
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), cut);
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 1), "Short");
    guitest::Pump();
    const wxRect tab = form->Tabs().TabRect(0);
    ASSERT_FALSE(tab.IsEmpty());
    EXPECT_LT(tab.width, form->Tabs().GetSize().x / 3) << "one tab fills the strip";
    screen->OnTabMouseMove(tab.x + tab.width / 2, tab.y + tab.height / 2);
    EXPECT_TRUE(form->Tabs().Hint().Contains("Home title: " + title + "\n")) << form->Tabs().Hint().Left(80);
    EXPECT_TRUE(form->Tabs().Hint().Contains("Actual title: " + title + "\n"));
    main->OpenSiteHealth(*screen);
    auto* window = dynamic_cast<ui::HealthWindow*>(wxWindow::FindWindowByName("frmHealth"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Cell(0, 0), title);
    // The button styles cut it alike.
    form->Tabs().SetStyle(ui::TabStyle::Buttons);
    ASSERT_EQ(guitest::TabButtons(form->Tabs()).size(), 2u);
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), cut);
}
