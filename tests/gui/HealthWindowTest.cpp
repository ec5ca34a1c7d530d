// The site health window: its rows as the controller hands them over, kept
// selection across updates, the reload commands with the row they act on,
// closing, and what the accessibility tree reads.
#include "GuiTest.h"
#include "ui/HealthWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using ui::HealthRow;

namespace {

// Row i of an update numbered `update`: every text tells both apart.
HealthRow Row(int i, int update = 0) {
    // Both numbers stay single digits in these tests, which keeps the time well formed. Row(2, 1)
    // gives "Site 2", "loading", "12:01:02", failures "1", "Connection refused 1", "21.5 MB" and
    // "Scroll 21 px/s"; an even update turns the state back to "loaded".
    const wxString n = wxString::Format("%d", i);
    const wxString u = wxString::Format("%d", update);
    return {"Site " + n,
            "https://site" + n + ".test/",
            update % 2 ? "loading" : "loaded",
            "12:0" + u + ":0" + n,
            u,
            "Connection refused " + u,
            n + u + ".5 MB",
            "Scroll " + n + u + " px/s"};
}

std::vector<HealthRow> Rows(int count, int update = 0) {
    std::vector<HealthRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back(Row(i, update));
    return rows;
}

const char* AccessibleName(GtkWidget* widget) { return atk_object_get_name(gtk_widget_get_accessible(widget)); }

// Each test gets a fresh main frame with the health window as its child, and the two callbacks
// write into reloads and closes, which the tests read back. The fixture shares its name with the
// class under test, so the window's type has to be written as ui::HealthWindow here.
class HealthWindow : public ::testing::Test {
protected:
    wxFrame* main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(400, 300));
    // A weak reference, because a forced close deletes the window in mid-test: it then turns null
    // instead of dangling.
    wxWeakRef<ui::HealthWindow> health = new ui::HealthWindow(main);
    std::vector<int> reloads;
    int closes = 0;

    void SetUp() override {
        main->Show();
        health->SetOnReload([this](int index) { reloads.push_back(index); });
        health->SetOnClose([this] { ++closes; });
        health->Show();
        // Being shown is not enough: the tests aim real pointer clicks at screen positions, so the
        // list must have been laid out first. A height over 50 pixels tells a sized list from one
        // that has not had its size yet.
        ASSERT_TRUE(guitest::WaitFor([&] {
            return health->IsShownOnScreen() &&
                   guitest::Part<wxDataViewListCtrl>(health, "lvSites")->GetScreenRect().height > 50;
        }));
        guitest::Pump(100);
    }
    void TearDown() override {
        // Null when the test itself had the window destroyed. The child goes before its parent,
        // and events are pumped after each Destroy so that deferred deletions finish before the
        // next test builds its windows.
        if (health) health->Destroy();
        guitest::Pump(20);
        main->Destroy();
        guitest::Pump(20);
    }

    void ExpectRows(const std::vector<HealthRow>& rows) {
        // A wrong count leaves this helper at once, so Cell is never asked for a row that is not
        // there; the calling test still goes on.
        ASSERT_EQ(health->RowCount(), int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            const HealthRow& r = rows[i];
            // The fields in column order, so that the index doubles as the column number.
            const wxString fields[] = {r.title,    r.address,    r.state,  r.lastGoodLoad,
                                       r.failures, r.lastReason, r.memory, r.extras};
            for (int col = 0; col < 8; ++col)
                EXPECT_EQ(health->Cell(i, col), fields[col]) << "row " << i << " col " << col;
        }
    }

    // The middle of a row, on the screen.
    wxPoint RowOnScreen(int row) {
        wxDataViewListCtrl* list = guitest::Part<wxDataViewListCtrl>(health, "lvSites");
        const wxRect rect = list->GetItemRect(list->RowToItem(row));
        // The item's rectangle is relative to the list, hence the conversion. Only the first 200
        // pixels of the width count: a row 900 wide is hit 100 pixels from its left end, one 120
        // wide at 60. This keeps the point near the row's start even when the columns together are
        // wider than the list.
        return list->ClientToScreen(wxPoint(rect.x + std::min(rect.width, 200) / 2, rect.y + rect.height / 2));
    }
};

TEST_F(HealthWindow, ShowsOneRowPerSiteWithItsTextsUnderItsNames) {
    EXPECT_EQ(health->GetTitle(), "Site health");
    EXPECT_EQ(health->GetName(), "frmHealth");
    EXPECT_EQ(health->GetParent(), main);
    const std::vector<HealthRow> rows = Rows(3);
    health->SetRows(rows);
    ExpectRows(rows);

    const wxString headers[] = {"Site",     "Address",      "State",  "Last good load",
                                "Failures", "Last failure", "Memory", "Extras"};
    ASSERT_EQ(guitest::Part<wxDataViewListCtrl>(health, "lvSites")->GetColumnCount(), 8u);
    for (unsigned col = 0; col < 8; ++col) {
        wxDataViewColumn* column = guitest::Part<wxDataViewListCtrl>(health, "lvSites")->GetColumn(col);
        EXPECT_EQ(column->GetTitle(), headers[col]);
        // A column must be at least as wide as its caption's text.
        EXPECT_GE(column->GetWidth(),
                  guitest::Part<wxDataViewListCtrl>(health, "lvSites")->GetTextExtent(headers[col]).x)
            << headers[col];
    }

    // What a screen reader gets: the list by its name, every cell's text, the
    // button by its caption.
    GtkWidget* tree = guitest::Part<wxDataViewListCtrl>(health, "lvSites")->GtkGetTreeView();
    EXPECT_STREQ(AccessibleName(tree), "Site health");
    EXPECT_STREQ(AccessibleName(guitest::Part<wxButton>(health, "btReload")->GetHandle()), "Reload now");
    AtkObject* table = gtk_widget_get_accessible(tree);
    ASSERT_TRUE(ATK_IS_TABLE(table));
    for (int row = 0; row < 3; ++row) {
        for (int col : {0, 2, 6, 7}) {
            AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, col);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(wxString::FromUTF8(atk_object_get_name(cell)), health->Cell(row, col));
            // atk_table_ref_at hands over a reference of its own, which the caller has to release.
            g_object_unref(cell);
        }
    }
}

TEST_F(HealthWindow, UpdatesInPlaceKeepingTheSelectionAndFollowTheRowCount) {
    struct Case {
        // Row counts before and after the update, with the selected row for each; -1 stands for no
        // selection.
        int before, selected, after, selectedAfter;
    } cases[] = {
        {3, 1, 3, 1},   // texts change only
        {3, 2, 6, 2},   // sites added
        {6, 1, 2, 1},   // sites taken away, the selected one stays
        {4, 3, 2, -1},  // the selected site is gone
        {2, 0, 0, -1},  // no sites left
        {0, -1, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after << ", selected " << c.selected);
        health->SetRows(Rows(c.before, 0));
        health->SelectRow(c.selected);
        ASSERT_EQ(health->SelectedRow(), c.selected);
        // The first update changes the row count where the case asks for it, the second only the
        // texts, so the selection has to survive both kinds. In {4, 3, 2, -1} row 3 vanishes with
        // the first update, and the second must not bring a selection back.
        for (int update = 1; update <= 2; ++update) {
            const std::vector<HealthRow> rows = Rows(c.after, update);
            health->SetRows(rows);
            guitest::Pump(20);
            ExpectRows(rows);
            EXPECT_EQ(health->SelectedRow(), c.selectedAfter);
            EXPECT_EQ(guitest::Part<wxButton>(health, "btReload")->IsEnabled(), c.selectedAfter >= 0);
        }
    }
}

TEST_F(HealthWindow, ReloadButtonActsOnTheSelectedRowAndOnlyWithOne) {
    health->SetRows(Rows(4));
    guitest::Pump(50);
    wxUIActionSimulator input;
    // Looks up the button's place on every call and lets the pointer's move be handled before the
    // click follows.
    auto clickButton = [&] {
        const wxRect button = guitest::Part<wxButton>(health, "btReload")->GetScreenRect();
        input.MouseMove(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
        guitest::Pump(50);
        input.MouseClick();
        guitest::Pump(100);
    };

    EXPECT_FALSE(guitest::Part<wxButton>(health, "btReload")->IsEnabled());
    // Nothing is selected yet, so a real click on the disabled button must not reach the callback.
    clickButton();
    EXPECT_TRUE(reloads.empty());

    // A row chosen with the mouse, as a person would.
    input.MouseMove(RowOnScreen(2));
    guitest::Pump(50);
    input.MouseClick();
    ASSERT_TRUE(guitest::WaitFor([&] { return health->SelectedRow() == 2; }, 5));
    EXPECT_TRUE(guitest::Part<wxButton>(health, "btReload")->IsEnabled());
    // New rows arrive between the choice and the click; the reload must still name row 2.
    health->SetRows(Rows(4, 1));
    clickButton();
    ASSERT_TRUE(guitest::WaitFor([&] { return !reloads.empty(); }, 5));
    EXPECT_EQ(reloads, std::vector<int>{2});
}

// The row menu from the mouse and from the keyboard: once it is on the
// screen its item is chosen through the item's event, and the menu closed.
TEST_F(HealthWindow, RowMenuReloadsTheRowItWasOpenedFor) {
    health->SetRows(Rows(4));
    guitest::Pump(50);
    int opened = 0;
    // The watch stays in place for the whole test and counts each menu that opens, so one handler
    // serves all the cases below.
    guitest::MenuWatch watch([&opened](wxMenu& menu) {
        ++opened;
        wxMenuItem* item = guitest::Item(menu, "&Reload now");
        ASSERT_NE(item, nullptr);
        menu.SendEvent(item->GetId());
        guitest::CloseMenu(menu);
    });

    struct Case {
        const char* how;
        // Neighbouring cases use different rows: the last right click lands on row 2 while row 0
        // is still selected, so a menu that went by the old selection would report the wrong row.
        int row;
    } cases[] = {{"right click", 1}, {"menu key", 3}, {"shift+F10", 0}, {"right click", 2}};
    wxUIActionSimulator input;
    int expectedOpens = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how << " on row " << c.row);
        reloads.clear();
        const std::string how = c.how;
        if (how == "right click") {
            input.MouseMove(RowOnScreen(c.row));
            guitest::Pump(50);
            input.MouseClick(wxMOUSE_BTN_RIGHT);
        } else {
            // A key press carries no position, so the row must be selected and the list focused
            // before the key is sent.
            health->SelectRow(c.row);
            guitest::Part<wxDataViewListCtrl>(health, "lvSites")->SetFocus();
            guitest::Pump(50);
            if (how == "menu key") input.Char(WXK_MENU);
            else input.Char(WXK_F10, wxMOD_SHIFT);
        }
        ASSERT_TRUE(guitest::WaitFor([&] { return !reloads.empty(); }, 5));
        guitest::Pump(50);
        // Exactly one menu per case: a second one opened by the same click or key would put the
        // count ahead.
        EXPECT_EQ(opened, ++expectedOpens);
        // The menu's Reload acts on the row the menu opened on, shown selected.
        EXPECT_EQ(reloads, std::vector<int>{c.row});
        EXPECT_EQ(health->SelectedRow(), c.row);
    }
}

TEST_F(HealthWindow, EscapeAndTheCloseBoxHideItAndTellTheOwner) {
    health->SetRows(Rows(2));
    health->SelectRow(0);
    guitest::Part<wxDataViewListCtrl>(health, "lvSites")->SetFocus();
    guitest::Pump(50);
    wxUIActionSimulator input;
    input.Char(WXK_ESCAPE);
    // The key travels through the display's input queue, so its effect has to be waited for,
    // unlike the direct Close calls below.
    ASSERT_TRUE(guitest::WaitFor([&] { return closes == 1; }, 5));
    EXPECT_FALSE(health->IsShown());
    EXPECT_TRUE(reloads.empty());

    // The window was only hidden, so the same object can be shown again.
    health->Show();
    ASSERT_TRUE(guitest::WaitFor([&] { return health->IsShownOnScreen(); }));
    EXPECT_TRUE(health->Close());  // what the close box sends
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(health->IsShown());

    // A close that cannot be refused frees the window.
    health->Close(true);
    // The owner is told of a forced close too. The deletion itself may come later, from the event
    // loop, so the weak reference is polled until it is null.
    EXPECT_EQ(closes, 3);
    EXPECT_TRUE(guitest::WaitFor([&] { return !health; }, 5));
}

}  // namespace
