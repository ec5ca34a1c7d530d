// Hyperlink labels, the Easter-egg form, the About box shown over a disabled
// main window, and the information menu, with a fake desktop opener.
#include "GuiTest.h"
#include "desktop/Application.h"
#include "ui/Hyperlink.h"
#include "ui/AboutBox.h"
#include "ui/EasterEggs.h"
#include "ui/Label.h"
#include "desktop/VersionInfo.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <ctime>

using ui::MainWindow;

using ui::AboutBox;
using ui::AboutEnvironment;
using ui::EasterEggsWindow;
using ui::ShowAbout;
namespace {

// The two looks are full opposites in both colour and underline, so a label that changed only one
// of them is neither hovered nor plain. IsPlain is therefore checked on its own and not as the
// negation of IsHover.
bool IsHover(ui::Label* label) { return label->GetForegroundColour() == *wxBLUE && label->GetFont().GetUnderlined(); }
bool IsPlain(ui::Label* label) { return label->GetForegroundColour() == *wxBLACK && !label->GetFont().GetUnderlined(); }

// Hands a made-up motion event straight to the window's handler, so no pointer moves and the
// window need not be visible. Mouse events do not travel up to the parent, so a test that wants
// the parent to notice must send it an event of its own.
void MouseMove(wxWindow* window) {
    wxMouseEvent event(wxEVT_MOTION);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Sends only the button release, with no press before it; that alone must be enough to open a
// link.
void Click(wxWindow* window) {
    wxMouseEvent event(wxEVT_LEFT_UP);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// wxCursor::GetCursor gives the GTK cursor behind the wx one, and it is null for a window that was
// never given a cursor, hence the check before asking for its type.
bool HasHandCursor(wxWindow* window) {
    GdkCursor* cursor = window->GetCursor().GetCursor();
    return cursor && gdk_cursor_get_cursor_type(cursor) == GDK_HAND2;
}

// The frame stays hidden unless a test shows it, since most tests here send their events directly.
// Panel and labels belong to the frame and go with it.
class Links : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "links");
    wxPanel* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
    // Destroy only queues a top-level window for deletion. The pump lets that happen while the
    // shell, which the links were given, still exists.
    void TearDown() override {
        frame->Destroy();
        guitest::Pump(10);
    }
    // The colour is set to black by hand because IsPlain compares with black, while the desktop
    // theme may give labels another text colour.
    ui::Label* MakeLabel(wxWindow* parent, int y, const wxString& text = "link") {
        auto* label = new ui::Label(parent, text, wxPoint(10, y));
        label->SetForegroundColour(*wxBLACK);
        return label;
    }
};

TEST_F(Links, LabelBecomesALinkWithItsLookUnchanged) {
    ui::Label* label = MakeLabel(panel, 10);
    // The font is made bold before linking, so the weight checks below show that hovering changes
    // only the underline and keeps the rest of the font.
    wxFont bold = label->GetFont().Bold();
    label->SetFont(bold);
    ui::LabelToLink(label, "https://example.test/", shell);
    EXPECT_TRUE(HasHandCursor(label));
    EXPECT_EQ(label->Hint(), "https://example.test/");
    EXPECT_TRUE(IsPlain(label));
    EXPECT_EQ(label->GetToolTipText(), "");  // the target is never a tooltip

    MouseMove(label);
    EXPECT_TRUE(IsHover(label));
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    // Motion over the parent panel is what ends the hover; no leave event is sent to the label.
    MouseMove(panel);
    EXPECT_TRUE(IsPlain(label));
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

// Which labels are reset depends on a non-empty hint, not on being a link: the hinted label is
// reset although it is no link, and the link with an empty target is left alone although it is
// one.
TEST_F(Links, SiblingsAndHintedLabelsResetOnAPanel) {
    ui::Label* first = MakeLabel(panel, 10);
    ui::Label* second = MakeLabel(panel, 30);
    ui::Label* hinted = MakeLabel(panel, 50, "not a link");
    hinted->SetHint("a hint");
    // Given the hover look by hand, because a label that was plain from the start could not show
    // that it had been reset.
    ui::SetHoverLook(hinted);
    ui::Label* empty = MakeLabel(panel, 70);
    ui::LabelToLink(first, "a", shell);
    ui::LabelToLink(second, "b", shell);
    ui::LabelToLink(empty, "", shell);

    MouseMove(first);
    EXPECT_TRUE(IsHover(first));
    EXPECT_TRUE(IsPlain(hinted));
    MouseMove(second);
    EXPECT_TRUE(IsPlain(first));
    EXPECT_TRUE(IsHover(second));

    // A link with no target is never reset by its parent or its siblings.
    MouseMove(empty);
    EXPECT_TRUE(IsHover(empty));
    EXPECT_TRUE(IsPlain(second));
    MouseMove(panel);
    MouseMove(first);
    EXPECT_TRUE(IsHover(empty));

    // A click returns every hinted label to plain, then opens the target.
    Click(first);
    EXPECT_TRUE(IsPlain(first));
    // An empty target is still passed to the opener, so the list ends with two entries, "a" and
    // "".
    Click(empty);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[0], "a");
    EXPECT_EQ(shell.opened[1], "");
}

// Here the labels' parent is a group box instead of a panel. Motion over the box, or over the
// panel around it, leaves the hover look in place; only motion over another link beside it takes
// it away.
TEST_F(Links, OnAGroupBoxTheHoverStaysUntilASiblingIsHovered) {
    auto* box = new wxStaticBox(panel, wxID_ANY, "box", wxPoint(0, 100), wxSize(200, 90));
    ui::Label* first = MakeLabel(box, 20);
    ui::Label* second = MakeLabel(box, 40);
    ui::LabelToLink(first, "a", shell);
    ui::LabelToLink(second, "b", shell);
    MouseMove(first);
    MouseMove(box);
    MouseMove(panel);
    EXPECT_TRUE(IsHover(first));
    MouseMove(second);
    EXPECT_TRUE(IsPlain(first));
    EXPECT_TRUE(IsHover(second));
}

// Unlike the other link tests, this one moves the pointer of the display itself, so the frame has
// to be shown and placed before anything is measured.
TEST_F(Links, TheRealPointerGivesTheHoverLook) {
    ui::Label* label = MakeLabel(panel, 10, "a longer link text");
    ui::LabelToLink(label, "a", shell);
    frame->SetSize(50, 50, 320, 240);
    frame->Show();
    // The pointer is aimed at the middle of the label's screen rectangle, which means nothing
    // until the label is visible and has a width.
    ASSERT_TRUE(guitest::WaitFor([&] { return label->IsShownOnScreen() && label->GetScreenRect().width > 0; }));
    guitest::Pump(100);
    wxUIActionSimulator mouse;
    // Parks the pointer 5 pixels inside the panel's far corner first, so that going to the label
    // is a real movement wherever the pointer was before.
    mouse.MouseMove(panel->GetScreenRect().GetBottomRight() - wxPoint(5, 5));
    guitest::Pump(100);
    const wxRect onScreen = label->GetScreenRect();
    mouse.MouseMove(onScreen.GetPosition() + wxPoint(onScreen.width / 2, onScreen.height / 2));
    EXPECT_TRUE(guitest::WaitFor([&] { return IsHover(label); }, 5));
    mouse.MouseMove(panel->GetScreenRect().GetBottomRight() - wxPoint(5, 5));
    EXPECT_TRUE(guitest::WaitFor([&] { return IsPlain(label); }, 5));
}

// The handler object is shared by every link. Its release comes after the labelled frame is
// destroyed and pumped away, and may be repeated without effect.
TEST(LinkHandlers, OneSharedObjectReleasedOnceAndMadeAgainWhenNeeded) {
    guitest::FakeShell shell;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "links");
    for (int i = 0; i < 5; ++i) ui::LabelToLink(new ui::Label(frame, "x"), "t", shell);
    // Two calls must give the same address, so the five links above did not each leave an object
    // of their own.
    EXPECT_EQ(&ui::LinkEventHandlers(), &ui::LinkEventHandlers());
    frame->Destroy();
    guitest::Pump();
    ui::FinalizeHyperlinks();
    ui::FinalizeHyperlinks();  // released already: nothing happens

    // A link made after the release gets a new shared object that works.
    wxFrame* again = new wxFrame(nullptr, wxID_ANY, "links");
    auto* label = new ui::Label(again, "x");
    ui::LabelToLink(label, "after", shell);
    wxMouseEvent click(wxEVT_LEFT_UP);
    click.SetEventObject(label);
    click.SetPosition(wxPoint(1, 1));
    label->SetSize(20, 10);
    label->ProcessWindowEvent(click);
    // The whole list is compared, so the click must open its target exactly once.
    EXPECT_EQ(shell.opened, (std::vector<wxString>{"after"}));
    again->Destroy();
    guitest::Pump();
}

// The form is filled twice without being shown. Nine lines after each call show that FillInfo
// replaces the old text; appending would give more the second time.
TEST(EasterEggs, FillInfoWritesNineLinesAndTheDownloadLink) {
    guitest::FakeShell shell;
    auto* form = new EasterEggsWindow(shell);
    EXPECT_FALSE(form->IsShown());
    EXPECT_EQ(guitest::Part<wxNotebook>(form, "pages")->GetPageCount(), 3u);
    const wxString base = "https://www.quillon.example/";
    wxString download;  // the last one filled in
    for (const char* name : {"TabCarousel", "other"}) {
        form->FillInfo(base, base + "software", name);
        // The name is lowered before it goes into the addresses: TabCarousel gives
        // software/tabcarousel.htm, images/software_tabcarousel.jpg and
        // software/download/tabcarousel.zip.
        const wxString lower = wxString(name).Lower();
        const wxString expected[] = {"", "Information:", base + "software/" + lower + ".htm",
                                     "", "Screenshot:",  base + "images/software_" + lower + ".jpg",
                                     "", "Download:",    base + "software/download/" + lower + ".zip"};
        ASSERT_EQ(guitest::Part<wxTextCtrl>(form, "UrlMemo")->GetNumberOfLines(), 9) << name;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "UrlMemo")->GetLineText(i), expected[i]) << name << " " << i;
        download = expected[8];
    }
    wxString caption = guitest::Part<ui::Label>(form, "DownloadNowLabel")->GetLabel();
    caption.Replace("\n", " ");  // wrapped to the label's width
    EXPECT_EQ(caption, "Click here to download the latest version of Tab Carousel.");
    // The form was last filled for "other", so the click must open software/download/other.zip and
    // not the address from the first call.
    Click(guitest::Part<ui::Label>(form, "DownloadNowLabel"));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], download);
    form->Destroy();
    guitest::Pump(10);
}

// The About box shown from a main window, acted on while ShowAbout waits.
class About : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    wxFrame* main = new wxFrame(nullptr, wxID_ANY, "main");
    // Copied while the fixture is built, before SetUp puts in its own hooks. The hooks capture
    // this fixture, so leaving them in place would let later tests call into a destroyed object.
    ui::AboutBoxHooks saved = AboutEnvironment();
    // Stands still unless a test moves it, so a fade normally runs through all its steps however
    // slow the machine is.
    int64_t now = 0;
    int repaints = 0;

    void SetUp() override {
        // ShowAbout is given no owner window; the tests expect the application's top window to be
        // the one that is disabled while the box is open.
        wxTheApp->SetTopWindow(main);
        main->Show();
        AboutEnvironment().milliseconds = [this] { return now; };
        AboutEnvironment().currentYear = [] { return 2026; };
        AboutEnvironment().repaint = [this](AboutBox&) { ++repaints; };
        guitest::Pump(20);
    }
    // Hooks, title and version texts are shared by the whole process, so they are put back here
    // for the tests that follow. The top window is cleared before main is destroyed, so that the
    // application does not keep pointing at it.
    void TearDown() override {
        AboutEnvironment() = saved;
        desktop::SetApplicationTitle("Tab Carousel");
        desktop::SetProgramVersionTexts("1.1.0.350", "1.0.0.0");
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        guitest::Pump(20);
    }
    // Gives null both when no box exists and when it exists but is not yet visible, so a caller
    // can simply ask again.
    static AboutBox* Shown() {
        auto* form = dynamic_cast<AboutBox*>(wxWindow::FindWindowByName("frmAbout"));
        return form && form->IsShown() ? form : nullptr;
    }
    // Shows the About box; `act` runs once it is open and must end it.
    void Run(const std::function<void(AboutBox&)>& act) {
        // ShowAbout does not return until the box is closed, so the test acts from a timer that
        // fires inside that wait. Each tick looks for the box; the first one that finds it stops
        // the timer and calls act, and the flag keeps act from running twice.
        bool ran = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            AboutBox* form = Shown();
            if (ran || !form) return;
            ran = true;
            poll.Stop();
            EXPECT_FALSE(main->IsEnabled());
            // By the time a timer can fire the fade-in must be complete, so act meets a box at
            // full opacity.
            EXPECT_EQ(form->Opacity(), 255);
            act(*form);
        });
        // Started before ShowAbout, because nothing after that call runs until act has ended the
        // box.
        poll.Start(10);
        ShowAbout(shell, 2003);
        poll.Stop();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(main->IsEnabled());
        // The box must be gone and not merely hidden, so calling Run again in the same test works
        // with a new one.
        EXPECT_EQ(wxWindow::FindWindowByName("frmAbout"), nullptr);
    }
    // Feeds the characters to the form one by one without key events. Each byte becomes one
    // character, so the text must be plain ASCII.
    static void Type(AboutBox& form, const char* keys) {
        for (const char* p = keys; *p; ++p) form.TypeCharacter(wxUniChar(*p));
    }
};

TEST_F(About, ShowsTheProgramItsVersionAndTheLinks) {
    Run([&](AboutBox& f) {
        EXPECT_EQ(f.GetTitle(), "About");
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "ProductName")->GetLabel(), "Tab Carousel");
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "Version")->GetLabel(), "Version 1.1  Build 350");
        const wxRect name = guitest::Part<ui::Label>(&f, "ProductName")->GetRect(),
                     version = guitest::Part<ui::Label>(&f, "Version")->GetRect();
        EXPECT_EQ(version.x, name.x + name.width + 8);
        EXPECT_EQ(version.GetBottom(), name.GetBottom());
        // 2003 is the year Run passes to ShowAbout, and 2026 comes from the currentYear hook.
        EXPECT_TRUE(guitest::Part<ui::Label>(&f, "NoticeLabel")->GetLabel().StartsWith("Copyright 2003-2026. "));
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblEmail")->GetLabel(), "software+tabcarousel@quillon.example");
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblEmail")->Hint(), "mailto:software+tabcarousel@quillon.example");
        // The e-mail and site links keep their right edges together, 6 pixels
        // from the panel's right edge.
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblEmail")->GetRect().GetRight(),
                  guitest::Part<ui::Label>(&f, "lblSite")->GetRect().GetRight());
        // GetRight is the last pixel inside the rectangle, so 1 is added to reach the edge itself.
        // A label covering pixels 100 to 193 ends at 194 and fits a panel 200 wide.
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblEmail")->GetRect().GetRight() + 1 + 6,
                  guitest::Part<wxPanel>(&f, "AboutPanel")->GetClientSize().x);
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblSite")->Hint(), "https://www.quillon.example/");
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblSoftware")->Hint(), "https://www.quillon.example/software");
        EXPECT_EQ(f.CurrentPanel(), guitest::Part<wxPanel>(&f, "AboutPanel"));
        EXPECT_TRUE(guitest::Part<wxPanel>(&f, "AboutPanel")->IsShownOnScreen());
        Click(guitest::Part<ui::Label>(&f, "lblEmail"));
        // A button event is a command event and travels up from the button to the dialog, as a
        // real press would, and so ends the wait.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(guitest::Part<wxButton>(&f, "OKButton"));
        guitest::Part<wxButton>(&f, "OKButton")->GetEventHandler()->ProcessEvent(ok);
    });
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], "mailto:software+tabcarousel@quillon.example");
    // 85 steps in, 85 out, with a clock that does not move.
    EXPECT_EQ(repaints, 170);
}

// The name is set in 18 points up to ten characters and in 14 from eleven on; the first two titles
// stand on either side of that limit. The third shows the mail name: lower case, without the
// apostrophe and spaces.
TEST_F(About, ProductNameSizeAndTheUrlAppName) {
    const struct {
        const char* title;
        int points;
        const char* email;
    } cases[] = {
        {"0123456789", 18, "software+0123456789@quillon.example"},
        {"01234567890", 14, "software+01234567890@quillon.example"},
        {"Dan's Tab Carousel", 14, "software+danstabcarousel@quillon.example"},
    };
    for (const auto& c : cases) {
        // Set before Run, since the box must pick up the title when it is opened.
        desktop::SetApplicationTitle(c.title);
        Run([&](AboutBox& f) {
            EXPECT_EQ(guitest::Part<ui::Label>(&f, "ProductName")->GetFont().GetPointSize(), c.points) << c.title;
            // The designed box, wider or higher only where the text needs it.
            const wxSize text = guitest::Part<ui::Label>(&f, "ProductName")->GetBestSize();
            // A text needing 150 by 25 keeps the box at 177 by 29, while one needing 200 by 31
            // makes it 200 by 31.
            EXPECT_EQ(guitest::Part<ui::Label>(&f, "ProductName")->GetSize(),
                      wxSize(std::max(177, text.x), std::max(29, text.y)))
                << c.title;
            EXPECT_EQ(guitest::Part<ui::Label>(&f, "lblEmail")->GetLabel(), c.email);
            EXPECT_EQ(guitest::Part<ui::Label>(&f, "Version")->GetRect().GetBottom(),
                      guitest::Part<ui::Label>(&f, "ProductName")->GetRect().GetBottom());
            f.Close();  // the close box ends the wait; the box fades out normally
        });
    }
}

TEST_F(About, VersionComesFromTheVersionBlock) {
    // The two texts differ in every number, so the label shows which of them was used: it must be
    // the first.
    desktop::SetProgramVersionTexts("1.0.0.1234", "9.9.9.9");
    Run([](AboutBox& f) {
        EXPECT_EQ(guitest::Part<ui::Label>(&f, "Version")->GetLabel(), "Version 1.0  Build 1234");
        f.EndModal(wxID_OK);
    });
}

// ShowAbout is called directly because no box may open here, and Run would report that its action
// never ran. The error must leave the main window enabled and no box behind.
TEST_F(About, NoVersionBlockIsAnErrorAndTheMainWindowWorksAgain) {
    desktop::SetProgramVersionTexts("", "");
    try {
        ShowAbout(shell, 2003);
        ADD_FAILURE() << "no error";
    } catch (const desktop::UserError& e) {
        EXPECT_EQ(e.Message(), "File contains no version information");
    }
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_EQ(wxWindow::FindWindowByName("frmAbout"), nullptr);
}

// Letters are kept in upper case and must match a word as a whole, so "xurl" stays XURL and shows
// nothing. A match clears them, which lets "urlupdate" end on the second word. Another character
// clears them and goes back to the About panel: "url1" ends there, and in "xurl.url" the dot makes
// room for a fresh URL.
TEST_F(About, TypedWordsShowTheEasterEggPanels) {
    const struct {
        const char* keys;
        const char* panel;  // shown afterwards
        const char* typed;  // letters kept
    } cases[] = {
        {"url", "UrlPanel", ""},      {"UPDATE", "UpdatePanel", ""},  {"author", "AuthorPanel", ""},
        {"upd", "AboutPanel", "UPD"}, {"xurl", "AboutPanel", "XURL"}, {"urlupdate", "UpdatePanel", ""},
        {"url1", "AboutPanel", ""},   {"xurl.url", "UrlPanel", ""},
    };
    for (const auto& c : cases) {
        Run([&](AboutBox& f) {
            Type(f, c.keys);
            EXPECT_EQ(f.CurrentPanel()->GetName(), c.panel) << c.keys;
            EXPECT_EQ(f.EasterEggsKey(), c.typed) << c.keys;
            // The panel shown must be a child of the host, whichever window it was made in.
            EXPECT_EQ(f.CurrentPanel()->GetParent(), guitest::Part<wxPanel>(&f, "HostPanel"));
            EXPECT_TRUE(f.CurrentPanel()->IsShownOnScreen());
            // A borrowed panel fills the host.
            EXPECT_EQ(f.CurrentPanel()->GetSize(), guitest::Part<wxPanel>(&f, "HostPanel")->GetClientSize()) << c.keys;
            f.EndModal(wxID_OK);
        });
    }
}

TEST_F(About, KeysThroughTheWindowAndASecondShowingStartsOnAbout) {
    Run([&](AboutBox& f) {
        // These go through the window's key hook, unlike Type, so the path from a key event to the
        // typed letters is tested as well. Key code and character are both filled in, as in a real
        // event.
        for (int code : {'U', 'R', 'L'}) {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = code;
            key.m_uniChar = code;
            key.SetEventObject(&f);
            f.GetEventHandler()->ProcessEvent(key);
        }
        EXPECT_EQ(f.CurrentPanel()->GetName(), "UrlPanel");
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.m_uniChar = WXK_ESCAPE;
        f.GetEventHandler()->ProcessEvent(escape);
        EXPECT_EQ(f.CurrentPanel(), guitest::Part<wxPanel>(&f, "AboutPanel"));
        EXPECT_TRUE(f.IsModal());  // Escape resets, it does not close
        // The word is recognised only if Escape also left no letters behind. The box is then
        // closed on this panel on purpose, so that the second showing has something it could
        // wrongly carry over.
        Type(f, "update");
        EXPECT_EQ(f.CurrentPanel()->GetName(), "UpdatePanel");
        f.EndModal(wxID_CANCEL);
    });
    Run([&](AboutBox& f) {
        EXPECT_EQ(f.CurrentPanel(), guitest::Part<wxPanel>(&f, "AboutPanel"));
        EXPECT_EQ(f.EasterEggsKey(), "");
        f.EndModal(wxID_OK);
    });
}

TEST_F(About, SlowFadesAreCutAfter300Milliseconds) {
    // Replaces the counting hook from SetUp with one that also moves the clock, so each repaint
    // seems to take 50 ms.
    AboutEnvironment().repaint = [this](AboutBox&) {
        ++repaints;
        now += 50;
    };
    Run([](AboutBox& f) { f.EndModal(wxID_OK); });
    // 50 ms a step: the seventh step passes 300 ms and jumps to the end.
    EXPECT_EQ(repaints, 14);
}

TEST_F(About, AnOpenAboutBoxCostsNoProcessorTimeWhileIdle) {
    AboutEnvironment() = saved;
    // Stays negative if the timer never fires, which the check at the end catches.
    double used = -1;
    // Lives outside the action because it fires after the action has returned, while ShowAbout is
    // still waiting.
    wxTimer later;
    Run([&](AboutBox& f) {
        // Reads the processor time used by all threads of the process, which does not advance
        // while the program sleeps.
        auto cpu = [] {
            timespec t;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return t.tv_sec + t.tv_nsec / 1e9;
        };
        const double start = cpu();
        // The start time and the reader are copied into the handler, as they are locals of an
        // action that has returned by then. The box itself is still open, because this handler is
        // what ends it.
        later.Bind(wxEVT_TIMER, [&, start, cpu](wxTimerEvent&) {
            used = cpu() - start;
            f.EndModal(wxID_OK);
        });
        later.StartOnce(1000);
    });
    // A waiting loop that polled would use about the whole second; the figure
    // itself goes to bench/figures.py (make bench).
    RecordProperty("ProcessorSecondsInAOneSecondWait", std::to_string(used));
    EXPECT_GE(used, 0);
    EXPECT_LT(used, 0.5);
}

TEST_F(About, TheMenuItemShowsItFromTheYear2003) {
    guitest::FakeShell mainShell;
    auto* form = new MainWindow(mainShell);
    // The new window takes the place of the fixture's frame as top window, so it is the one that
    // must be disabled and enabled again.
    wxTheApp->SetTopWindow(form);
    form->Show();
    auto click = [&](wxMenuItem* item) {
        wxCommandEvent event(wxEVT_MENU, item->GetId());
        form->GetEventHandler()->ProcessEvent(event);
    };
    bool shown = false;
    wxTimer poll;
    // Run cannot be used here: it calls ShowAbout itself and checks the fixture's frame, while
    // this test has to go through the menu.
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (AboutBox* f = Shown()) {
            shown = true;
            EXPECT_FALSE(form->IsEnabled());
            EXPECT_TRUE(guitest::Part<ui::Label>(f, "NoticeLabel")->GetLabel().StartsWith("Copyright 2003-"));
            f->EndModal(wxID_OK);
        }
    });
    poll.Start(10);
    // Handling the menu event includes the whole wait for the box, so the click returns only after
    // the timer has closed it.
    click(guitest::Item(guitest::PoppedUp([form] { form->ShowMainMenu(); }), "&About"));
    poll.Stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(form->IsEnabled());
    // The top window is handed back before the form is destroyed, so the application does not keep
    // a pointer to it.
    wxTheApp->SetTopWindow(main);
    form->Destroy();
}

}  // namespace
