// The main window's components, captions, tags and rules of its own.
#include "GuiTest.h"
#include "kit/KitHyperlink.h"
#include "view/ViewMain.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

using view::TfrmMain;

namespace {

class MainWindow : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    TfrmMain* form = new TfrmMain(shell);
    void SetUp() override {
        form->Show();
        guitest::Pump();
    }
    void TearDown() override { form->Destroy(); }
};

}  // namespace

TEST_F(MainWindow, ToolButtonsInOrderWithTagsAndCaptions) {
    const struct {
        platform::TToolButton* button;
        const char* name;
        const char* caption;
        int tag;
    } buttons[] = {{form->tbMenu, "tbMenu", "Menu", 0},         {form->tbBack, "tbBack", "Back", 1},
                   {form->tbForward, "tbForward", "Forward", 2}, {form->tbHome, "tbHome", "Home", 3},
                   {form->tbRefresh, "tbRefresh", "Refresh", 4}, {form->tbStop, "tbStop", "Stop", 5},
                   {form->tbDummy, "tbDummy", "&Refresh all", 0}};
    int left = -1;
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->GetName(), b.name);
        EXPECT_EQ(b.button->Caption(), b.caption);
        EXPECT_EQ(b.button->Tag(), b.tag);
        EXPECT_GT(b.button->GetPosition().x, left);
        left = b.button->GetPosition().x;
    }
    EXPECT_FALSE(form->tbDummy->IsEnabled());
    EXPECT_EQ(form->tbDummy->GetLabelText(), "Refresh all");  // the & is a mnemonic, not a character
}

TEST_F(MainWindow, MenusHoldTheirItemsAndTags) {
    const struct {
        wxMenuItem* item;
        const char* caption;
        int tag;
    } items[] = {{form->miAddSite, "&Add new site", 1},
                 {form->miRemoveSite, "&Remove this site", 2},
                 {form->miUpdateHome, "Update &site address from actual page", 3},
                 {form->miUpdateTitle, "Update site &title from actual page", 4},
                 {form->miOpenInBrowser, "&Open actual page in default browser", 5},
                 {form->miCopyURL, "&Copy URL from actual page", 6},
                 {form->AllSitesHomeMenuItem, "&Home", 3},
                 {form->AllSitesReloadMenuItem, "&Reload page", 4},
                 {form->AllSitesStoploadingMenuItem, "&Stop loading", 5},
                 {form->SearchMenuItem, "&Search", 0},
                 {form->HotlistMenuItem, "Quillon's &Hotlist", 0},
                 {form->SetupSitesMenuItem, "&Sites", 0},
                 {form->SetupOptionsMenuItem, "&Display", 0},
                 {form->SoftwareMenuItem, "&Software", 0},
                 {form->AboutMenuItem, "&About", 0}};
    for (const auto& i : items) {
        EXPECT_EQ(i.item->GetItemLabel(), i.caption);
        EXPECT_EQ(form->MenuTag(i.item), i.tag) << i.caption;
    }
    EXPECT_EQ(form->ExitMenuItem->GetItemLabelText(), "Exit");
    ASSERT_TRUE(form->ExitMenuItem->GetAccel());
    EXPECT_EQ(form->ExitMenuItem->GetAccel()->GetKeyCode(), WXK_F4);
    EXPECT_EQ(form->ExitMenuItem->GetAccel()->GetFlags(), wxACCEL_ALT);
    EXPECT_EQ(form->popTabMenu->GetMenuItemCount(), 8u);
    EXPECT_EQ(form->popMainMenu->GetMenuItemCount(), 8u);
    form->SetHotlistVisible(false);
    EXPECT_EQ(form->popMainMenu->GetMenuItemCount(), 7u);
    form->SetHotlistVisible(true);
    EXPECT_EQ(form->popMainMenu->FindItemByPosition(2), form->HotlistMenuItem);
}

TEST_F(MainWindow, AddressBoxKeepsTheTextAsTyped) {
    form->edtAddress->SetFocus();
    form->edtAddress->WriteText("HTTP://Example.ORG/Path");
    guitest::Pump();
    EXPECT_EQ(form->edtAddress->GetValue(), "HTTP://Example.ORG/Path");
    form->SetAddressText("http://host/CaseTest.html");
    EXPECT_EQ(form->edtAddress->GetValue(), "http://host/CaseTest.html");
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
    const wxRect row = form->Panel1->GetRect();
    const wxRect tabs = form->tcBrowserContainer->GetRect();
    EXPECT_EQ(row.x, form->FromDIP(3));
    EXPECT_GE(tabs.y, row.GetBottom());
    EXPECT_GT(tabs.height, 400);
}

TEST_F(MainWindow, InformationMenuOpensTheMakersPages) {
    // Addresses go through the hyperlink opener, the sibling program through
    // the window's own shell.
    kit::SetHyperlinkShell(&shell);
    wxCommandEvent search(wxEVT_MENU, form->SearchMenuItem->GetId());
    form->ProcessWindowEvent(search);
    wxCommandEvent software(wxEVT_MENU, form->SoftwareMenuItem->GetId());
    form->ProcessWindowEvent(software);
    wxCommandEvent hotlist(wxEVT_MENU, form->HotlistMenuItem->GetId());
    form->ProcessWindowEvent(hotlist);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_TRUE(shell.opened[0].EndsWith("/search"));
    EXPECT_TRUE(shell.opened[1].EndsWith("/software"));
    EXPECT_EQ(shell.opened[0], "https://www.quillon.example/search");
    EXPECT_EQ(shell.opened[1], "https://www.quillon.example/software");
    EXPECT_EQ(shell.started, (std::vector<wxString>{"Hotlist"}));
    kit::SetHyperlinkShell(nullptr);
}
