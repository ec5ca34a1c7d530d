// The main window's components, captions, tags and rules of its own.
#include "GuiTest.h"
#include "ui/Hyperlink.h"
#include "ui/MainWindow.h"
#include "ui/ToolButton.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

class MainWindow : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    ui::MainWindow* form = new ui::MainWindow(shell);
    void SetUp() override {
        form->Show();
        guitest::Pump();
    }
    void TearDown() override { form->Destroy(); }
    // The window's two pop-up menus, as a person opens them.
    wxMenu& MainMenu() {
        return guitest::PoppedUp([this] { form->ShowMainMenu(); });
    }
    wxMenu& TabMenu() {
        return guitest::PoppedUp([this] {
            wxWindow* strip = guitest::Part(&form->Tabs(), "tabs");
            wxContextMenuEvent event(wxEVT_CONTEXT_MENU, strip->GetId(), wxDefaultPosition);
            event.SetEventObject(strip);
            form->Tabs().ProcessWindowEvent(event);
        });
    }
};

// Every tool button among the window's widgets, in no particular order.
std::vector<ui::ToolButton*> ToolButtons(wxWindow* window) {
    std::vector<ui::ToolButton*> found;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* button = dynamic_cast<ui::ToolButton*>(child)) found.push_back(button);
        for (ui::ToolButton* inner : ToolButtons(child)) found.push_back(inner);
    }
    return found;
}

// A menu's item captions in order, each submenu's after the item that opens it; no separators.
std::vector<wxString> Labels(wxMenu& menu) {
    std::vector<wxString> found;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        found.push_back(item->GetItemLabel());
        if (item->GetSubMenu())
            for (const wxString& inner : Labels(*item->GetSubMenu())) found.push_back(inner);
    }
    return found;
}

}  // namespace

TEST_F(MainWindow, ToolButtonsInOrderWithTagsAndCaptions) {
    const struct {
        ui::ToolButton* button;
        const char* name;
        const char* caption;
        int tag;
    } buttons[] = {{guitest::Part<ui::ToolButton>(form, "tbMenu"), "tbMenu", "Menu", 0},
                   {guitest::Part<ui::ToolButton>(form, "tbBack"), "tbBack", "Back", 1},
                   {guitest::Part<ui::ToolButton>(form, "tbForward"), "tbForward", "Forward", 2},
                   {guitest::Part<ui::ToolButton>(form, "tbHome"), "tbHome", "Home", 3},
                   {guitest::Part<ui::ToolButton>(form, "tbRefresh"), "tbRefresh", "Refresh", 4},
                   {guitest::Part<ui::ToolButton>(form, "tbStop"), "tbStop", "Stop", 5},
                   {guitest::Part<ui::ToolButton>(form, "tbDummy"), "tbDummy", "&Refresh all", 0}};
    // Every tool button of the window, left to right: the table's, in its order.
    std::vector<ui::ToolButton*> shown = ToolButtons(form);
    std::sort(shown.begin(), shown.end(),
              [](ui::ToolButton* a, ui::ToolButton* b) { return a->GetPosition().x < b->GetPosition().x; });
    ASSERT_EQ(shown.size(), std::size(buttons));
    int left = -1;
    for (const auto& b : buttons) {
        EXPECT_EQ(shown[size_t(&b - buttons)], b.button) << b.name;
        EXPECT_EQ(b.button->GetLabel(), b.caption);
        EXPECT_EQ(b.button->Tag(), b.tag);
        EXPECT_GT(b.button->GetPosition().x, left);
        left = b.button->GetPosition().x;
    }
    EXPECT_FALSE(guitest::Part<ui::ToolButton>(form, "tbDummy")->IsEnabled());
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbDummy")->GetLabelText(),
              "Refresh all");  // the & is a mnemonic, not a character
}

TEST_F(MainWindow, MenusHoldTheirItemsAndTags) {
    wxMenu& tabMenu = TabMenu();
    wxMenu& mainMenu = MainMenu();
    const struct {
        wxMenuItem* item;
        const char* caption;
        int tag;
    } items[] = {
        {guitest::Item(tabMenu, "&Add new site"), "&Add new site", 1},
        {guitest::Item(tabMenu, "&Remove this site"), "&Remove this site", 2},
        {guitest::Item(tabMenu, "Update &site address from actual page"), "Update &site address from actual page", 3},
        {guitest::Item(tabMenu, "Update site &title from actual page"), "Update site &title from actual page", 4},
        {guitest::Item(tabMenu, "&Open actual page in default browser"), "&Open actual page in default browser", 5},
        {guitest::Item(tabMenu, "&Copy URL from actual page"), "&Copy URL from actual page", 6},
        {guitest::Item(mainMenu, "&Home"), "&Home", 3},
        {guitest::Item(mainMenu, "&Reload page\tCtrl+F5"), "&Reload page\tCtrl+F5", 4},
        {guitest::Item(mainMenu, "&Stop loading"), "&Stop loading", 5},
        {guitest::Item(mainMenu, "&Search"), "&Search", 0},
        {guitest::Item(mainMenu, "Quillon's &Hotlist"), "Quillon's &Hotlist", 0},
        {guitest::Item(mainMenu, "&Sites"), "&Sites", 0},
        {guitest::Item(mainMenu, "&Display"), "&Display", 0},
        {guitest::Item(mainMenu, "&Software"), "&Software", 0},
        {guitest::Item(mainMenu, "&About"), "&About", 0},
        {guitest::Item(mainMenu, "Site &health"), "Site &health", 0},
        {guitest::Item(mainMenu, "&Full screen\tF11"), "&Full screen\tF11", 0}};
    // An item's tag is the browser or site command it runs (0: neither).
    int ran = 0;
    ui::MainWindow::Commands commands;
    commands.browserCommand = [&ran](ui::BrowserCommand command, ui::Scope) { ran = int(command); };
    commands.siteCommand = [&ran](ui::SiteCommand command) { ran = int(command); };
    form->SetCommands(commands);
    for (const auto& i : items) {
        ASSERT_NE(i.item, nullptr) << i.caption;
        if (i.item == guitest::Item(mainMenu, "&About")) continue;  // a modal box; the About test chooses it
        ran = 0;
        wxCommandEvent chosen(wxEVT_MENU, i.item->GetId());
        form->ProcessWindowEvent(chosen);
        EXPECT_EQ(ran, i.tag) << i.caption;
    }
    // Each menu's items in order, a submenu's after its own.
    EXPECT_EQ(Labels(tabMenu),
              (std::vector<wxString>{"&Add new site", "&Remove this site", "Update &site address from actual page",
                                     "Update site &title from actual page", "&Open actual page in default browser",
                                     "&Copy URL from actual page"}));
    EXPECT_EQ(Labels(mainMenu),
              (std::vector<wxString>{"&All", "&Home", "&Reload page\tCtrl+F5", "&Stop loading", "&Search",
                                     "Quillon's &Hotlist", "&Full screen\tF11", "&Setup", "&Sites", "&Display", "&Info",
                                     "&Software", "Site &health", "&About", "E&xit\tAlt+F4"}));
    EXPECT_EQ(guitest::Item(mainMenu, "E&xit\tAlt+F4")->GetItemLabelText(), "Exit");
    // GetAccel makes a new entry each time, the caller's to delete.
    const std::unique_ptr<wxAcceleratorEntry> exitKey(guitest::Item(mainMenu, "E&xit\tAlt+F4")->GetAccel());
    ASSERT_TRUE(exitKey);
    EXPECT_EQ(exitKey->GetKeyCode(), WXK_F4);
    EXPECT_EQ(exitKey->GetFlags(), wxACCEL_ALT);
    EXPECT_EQ(tabMenu.GetMenuItemCount(), 8u);
    EXPECT_EQ(mainMenu.GetMenuItemCount(), 9u);
    form->SetHotlistVisible(false);
    EXPECT_EQ(MainMenu().GetMenuItemCount(), 8u);
    form->SetHotlistVisible(true);
    EXPECT_EQ(MainMenu().FindItemByPosition(2), guitest::Item(mainMenu, "Quillon's &Hotlist"));
    // Hidden or shown while locked, it takes that state when the lock goes.
    form->SetLocked(true);
    form->SetHotlistVisible(false);
    form->SetLocked(false);
    EXPECT_EQ(guitest::Item(MainMenu(), "Quillon's &Hotlist"), nullptr);
    EXPECT_EQ(MainMenu().GetMenuItemCount(), 8u);
    form->SetLocked(true);
    form->SetHotlistVisible(true);
    form->SetLocked(false);
    EXPECT_EQ(MainMenu().FindItemByPosition(2), guitest::Item(mainMenu, "Quillon's &Hotlist"));
    EXPECT_EQ(MainMenu().GetMenuItemCount(), 9u);
}

TEST_F(MainWindow, AddressBoxKeepsTheTextAsTyped) {
    guitest::Part<wxTextCtrl>(form, "edtAddress")->SetFocus();
    guitest::Part<wxTextCtrl>(form, "edtAddress")->WriteText("HTTP://Example.ORG/Path");
    guitest::Pump();
    EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "edtAddress")->GetValue(), "HTTP://Example.ORG/Path");
    // A page's address does not replace what is being typed ...
    form->SetAddressText("http://host/CaseTest.html");
    EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "edtAddress")->GetValue(), "HTTP://Example.ORG/Path");
    // ... until another site is shown, and then it keeps its case.
    form->DiscardTypedAddress();
    form->SetAddressText("http://host/CaseTest.html");
    EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "edtAddress")->GetValue(), "http://host/CaseTest.html");
}

TEST_F(MainWindow, SizeAndLayout) {
    EXPECT_EQ(form->GetClientSize(), form->FromDIP(wxSize(1172, 624)));
    form->SetSize(100, 100);
    guitest::Pump();
    EXPECT_GE(form->GetSize().x, form->FromDIP(550));
    EXPECT_GE(form->GetSize().y, form->FromDIP(270));
    form->SetClientSize(form->FromDIP(wxSize(1172, 624)));
    guitest::Pump();
    // Toolbar row on top, address box beside the buttons or below, tabs filling the rest.
    const wxRect row = guitest::Part(form, "toolbarRow")->GetRect();
    const wxRect tabs = form->Tabs().GetRect();
    EXPECT_EQ(row.x, form->FromDIP(3));
    EXPECT_GE(tabs.y, row.GetBottom());
    EXPECT_GT(tabs.height, 400);
}

TEST_F(MainWindow, InformationMenuOpensTheMakersPages) {
    // Addresses go through the hyperlink opener, the sibling program through
    // the window's own shell.
    wxCommandEvent search(wxEVT_MENU, guitest::Item(MainMenu(), "&Search")->GetId());
    form->ProcessWindowEvent(search);
    wxCommandEvent software(wxEVT_MENU, guitest::Item(MainMenu(), "&Software")->GetId());
    form->ProcessWindowEvent(software);
    wxCommandEvent hotlist(wxEVT_MENU, guitest::Item(MainMenu(), "Quillon's &Hotlist")->GetId());
    form->ProcessWindowEvent(hotlist);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_TRUE(shell.opened[0].EndsWith("/search"));
    EXPECT_TRUE(shell.opened[1].EndsWith("/software"));
    EXPECT_EQ(shell.opened[0], "https://www.quillon.example/search");
    EXPECT_EQ(shell.opened[1], "https://www.quillon.example/software");
    EXPECT_EQ(shell.started, (std::vector<wxString>{"Hotlist"}));
}

// What the window manager or compositor says of the window's state, as GDK
// hands it on.
void TellState(wxTopLevelWindow* window, int state, int changed) {
    GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
    event->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->GetHandle())));
    event->window_state.new_window_state = GdkWindowState(state);
    event->window_state.changed_mask = GdkWindowState(changed);
    gboolean handled = FALSE;
    g_signal_emit_by_name(window->GetHandle(), "window-state-event", event, &handled);
    gdk_event_free(event);
}

// Maximised (a kiosk compositor maximises every window) the form has no
// border, so the page reaches the screen's edges; given back its own size,
// the border is there again.
TEST_F(MainWindow, AMaximisedFormHasNoBorder) {
    const int maximized = GDK_WINDOW_STATE_MAXIMIZED, focused = GDK_WINDOW_STATE_FOCUSED;
    const struct {
        int state, changed, border;
    } steps[] = {{maximized, maximized, 0}, {maximized | focused, focused, 0}, {0, maximized | focused, 3}};
    for (const auto& step : steps) {
        TellState(form, step.state, step.changed);
        const wxRect row = guitest::Part(form, "toolbarRow")->GetRect();
        const wxRect tabs = form->Tabs().GetRect();
        const int border = form->FromDIP(step.border);
        EXPECT_EQ(row.x, border) << step.state;
        EXPECT_EQ(tabs.x, border) << step.state;
        EXPECT_EQ(tabs.GetRight() + 1, form->GetClientSize().x - border) << step.state;
        EXPECT_EQ(tabs.GetBottom() + 1 + form->FromDIP(10), form->GetClientSize().y - border) << step.state;
    }
}

// A site's page is made when its first load is due: until then its tab shows
// an empty page of the strip's own, and a page that comes later takes its
// place, filling the room when its tab is the one chosen and kept at the top,
// of no height, when not.
TEST_F(MainWindow, ATabWhosePageIsNotMadeYetShowsAnEmptyPageUntilItComes) {
    ui::TabStrip& tabs = form->Tabs();
    tabs.SetTabs({"A", "B", "C"});
    tabs.SelectTab(0);
    auto* b = new wxWindow(&tabs, wxID_ANY);
    tabs.SetPages({nullptr, b, nullptr});
    guitest::Pump();
    wxWindow* waiting = guitest::Part(&tabs, "waiting");
    auto shown = [](wxWindow* w) { return w->IsShown() && w->GetSize().y > 100; };
    EXPECT_TRUE(shown(waiting));
    EXPECT_EQ(waiting->GetBackgroundColour(), *wxWHITE);
    EXPECT_LE(b->GetSize().y, 1);
    struct Step {
        int tab;     // the page that comes
        int chosen;  // the tab chosen after it
        bool waitingShown;
    };
    auto* a = new wxWindow(&tabs, wxID_ANY);
    auto* c = new wxWindow(&tabs, wxID_ANY);
    wxWindow* pages[] = {a, b, c};
    const Step steps[] = {{2, 0, true}, {0, 0, false}, {0, 2, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tab);
        tabs.SetPage(step.tab, pages[step.tab]);
        tabs.SelectTab(step.chosen);
        guitest::Pump();
        EXPECT_EQ(tabs.Page(step.tab), pages[step.tab]);
        EXPECT_EQ(shown(waiting), step.waitingShown);
        for (int i = 0; i < 3; ++i) {
            if (tabs.Page(i)) {
                EXPECT_EQ(shown(pages[i]), i == step.chosen) << i;
            }
        }
    }
}
