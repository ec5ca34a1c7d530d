// Hyperlink labels, the Easter-egg form, the About box shown over a disabled
// main window, and the information menu, with a fake desktop opener.
#include "GuiTest.h"
#include "kit/KitApplication.h"
#include "kit/KitHyperlink.h"
#include "kit/KitViewAbout.h"
#include "kit/KitViewEasterEggs.h"
#include "platform/Label.h"
#include "platform/VersionInfo.h"
#include "view/ViewMain.h"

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

using platform::TLabel;

using view::TfrmMain;

using kit::TfrmAbout;
using kit::TEasterEggsForm;
using kit::ShowAbout;
using kit::AboutEnvironment;
using kit::TAboutEnvironment;
namespace {

bool IsHover(TLabel* label) { return label->GetForegroundColour() == *wxBLUE && label->GetFont().GetUnderlined(); }
bool IsPlain(TLabel* label) { return label->GetForegroundColour() == *wxBLACK && !label->GetFont().GetUnderlined(); }

void MouseMove(wxWindow* window) {
    wxMouseEvent event(wxEVT_MOTION);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

void Click(wxWindow* window) {
    wxMouseEvent event(wxEVT_LEFT_UP);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

bool HasHandCursor(wxWindow* window) {
    GdkCursor* cursor = window->GetCursor().GetCursor();
    return cursor && gdk_cursor_get_cursor_type(cursor) == GDK_HAND2;
}

class Links : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "links");
    wxPanel* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
    void SetUp() override { kit::SetHyperlinkShell(&shell); }
    void TearDown() override {
        kit::SetHyperlinkShell(nullptr);
        frame->Destroy();
        guitest::Pump(10);
    }
    TLabel* Label(wxWindow* parent, int y, const wxString& text = "link") {
        auto* label = new TLabel(parent, text, wxPoint(10, y));
        label->SetForegroundColour(*wxBLACK);
        return label;
    }
};

TEST_F(Links, LabelBecomesALinkWithItsLookUnchanged) {
    TLabel* label = Label(panel, 10);
    wxFont bold = label->GetFont().Bold();
    label->SetFont(bold);
    kit::LabelToLink(label, "https://example.test/");
    EXPECT_TRUE(HasHandCursor(label));
    EXPECT_EQ(label->Hint(), "https://example.test/");
    EXPECT_TRUE(IsPlain(label));
    EXPECT_EQ(label->GetToolTipText(), "");  // the target is never a tooltip

    MouseMove(label);
    EXPECT_TRUE(IsHover(label));
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    MouseMove(panel);
    EXPECT_TRUE(IsPlain(label));
    EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST_F(Links, SiblingsAndHintedLabelsResetOnAPanel) {
    TLabel* first = Label(panel, 10);
    TLabel* second = Label(panel, 30);
    TLabel* hinted = Label(panel, 50, "not a link");
    hinted->SetHint("a hint");
    kit::SetHoverLook(hinted);
    TLabel* empty = Label(panel, 70);
    kit::LabelToLink(first, "a");
    kit::LabelToLink(second, "b");
    kit::LabelToLink(empty, "");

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
    Click(empty);
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[0], "a");
    EXPECT_EQ(shell.opened[1], "");
}

TEST_F(Links, OnAGroupBoxTheHoverStaysUntilASiblingIsHovered) {
    auto* box = new wxStaticBox(panel, wxID_ANY, "box", wxPoint(0, 100), wxSize(200, 90));
    TLabel* first = Label(box, 20);
    TLabel* second = Label(box, 40);
    kit::LabelToLink(first, "a");
    kit::LabelToLink(second, "b");
    MouseMove(first);
    MouseMove(box);
    MouseMove(panel);
    EXPECT_TRUE(IsHover(first));
    MouseMove(second);
    EXPECT_TRUE(IsPlain(first));
    EXPECT_TRUE(IsHover(second));
}

TEST_F(Links, TheRealPointerGivesTheHoverLook) {
    TLabel* label = Label(panel, 10, "a longer link text");
    kit::LabelToLink(label, "a");
    frame->SetSize(50, 50, 320, 240);
    frame->Show();
    ASSERT_TRUE(guitest::WaitFor([&] { return label->IsShownOnScreen() && label->GetScreenRect().width > 0; }));
    guitest::Pump(100);
    wxUIActionSimulator mouse;
    mouse.MouseMove(panel->GetScreenRect().GetBottomRight() - wxPoint(5, 5));
    guitest::Pump(100);
    const wxRect onScreen = label->GetScreenRect();
    mouse.MouseMove(onScreen.GetPosition() + wxPoint(onScreen.width / 2, onScreen.height / 2));
    EXPECT_TRUE(guitest::WaitFor([&] { return IsHover(label); }, 5));
    mouse.MouseMove(panel->GetScreenRect().GetBottomRight() - wxPoint(5, 5));
    EXPECT_TRUE(guitest::WaitFor([&] { return IsPlain(label); }, 5));
}

TEST(LinkHandlers, OneSharedObjectReleasedOnceAndMadeAgainWhenNeeded) {
    guitest::FakeShell shell;
    kit::SetHyperlinkShell(&shell);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "links");
    for (int i = 0; i < 5; ++i) kit::LabelToLink(new TLabel(frame, "x"), "t");
    EXPECT_EQ(&kit::LinkEventHandlers(), &kit::LinkEventHandlers());
    frame->Destroy();
    guitest::Pump();
    kit::FinalizeHyperlinks();
    kit::FinalizeHyperlinks();  // released already: nothing happens

    // A link made after the release gets a new shared object that works.
    wxFrame* again = new wxFrame(nullptr, wxID_ANY, "links");
    auto* label = new TLabel(again, "x");
    kit::LabelToLink(label, "after");
    wxMouseEvent click(wxEVT_LEFT_UP);
    click.SetEventObject(label);
    click.SetPosition(wxPoint(1, 1));
    label->SetSize(20, 10);
    label->ProcessWindowEvent(click);
    EXPECT_EQ(shell.opened, (std::vector<wxString>{"after"}));
    again->Destroy();
    guitest::Pump();
    kit::SetHyperlinkShell(nullptr);
}

TEST(EasterEggs, FillInfoWritesNineLinesAndTheDownloadLink) {
    guitest::FakeShell shell;
    kit::SetHyperlinkShell(&shell);
    auto* form = new TEasterEggsForm;
    EXPECT_FALSE(form->IsShown());
    EXPECT_EQ(form->PageControl1->GetPageCount(), 3u);
    const wxString base = "https://www.quillon.example/";
    for (const char* name : {"TabCarousel", "other"}) {
        form->FillInfo(base, base + "software", name);
        const wxString lower = wxString(name).Lower();
        const wxString expected[] = {"",   "Information:", base + "software/" + lower + ".htm",
                                     "",   "Screenshot:",  base + "images/software_" + lower + ".jpg",
                                     "",   "Download:",    base + "software/download/" + lower + ".zip"};
        ASSERT_EQ(form->UrlMemo->GetNumberOfLines(), 9) << name;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(form->UrlMemo->GetLineText(i), expected[i]) << name << " " << i;
        EXPECT_EQ(form->UpdateUrl(), expected[8]);
    }
    wxString caption = form->DownloadNowLabel->GetLabel();
    caption.Replace("\n", " ");  // wrapped to the label's width
    EXPECT_EQ(caption, "Click here to download the latest version of Tab Carousel.");
    Click(form->DownloadNowLabel);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], form->UpdateUrl());
    kit::SetHyperlinkShell(nullptr);
    form->Destroy();
    guitest::Pump(10);
}

// The About box shown from a main window, acted on while ShowAbout waits.
class About : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    wxFrame* main = new wxFrame(nullptr, wxID_ANY, "main");
    TAboutEnvironment saved = AboutEnvironment();
    int64_t now = 0;
    int repaints = 0;

    void SetUp() override {
        kit::SetHyperlinkShell(&shell);
        wxTheApp->SetTopWindow(main);
        main->Show();
        AboutEnvironment().milliseconds = [this] { return now; };
        AboutEnvironment().currentYear = [] { return 2026; };
        AboutEnvironment().repaint = [this](TfrmAbout&) { ++repaints; };
        guitest::Pump(20);
    }
    void TearDown() override {
        AboutEnvironment() = saved;
        kit::SetApplicationTitle("Tab Carousel");
        platform::SetProgramVersionTexts("1.1.0.350", "1.0.0.0");
        kit::SetHyperlinkShell(nullptr);
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        guitest::Pump(20);
    }
    static TfrmAbout* Shown() {
        auto* form = dynamic_cast<TfrmAbout*>(wxWindow::FindWindowByName("frmAbout"));
        return form && form->IsShown() ? form : nullptr;
    }
    // Shows the About box; `act` runs once it is open and must end it.
    void Run(const std::function<void(TfrmAbout&)>& act) {
        bool ran = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            TfrmAbout* form = Shown();
            if (ran || !form) return;
            ran = true;
            poll.Stop();
            EXPECT_FALSE(main->IsEnabled());
            EXPECT_EQ(form->AlphaBlendValue(), 255);
            act(*form);
        });
        poll.Start(10);
        ShowAbout(2003);
        poll.Stop();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(main->IsEnabled());
        EXPECT_EQ(wxWindow::FindWindowByName("frmAbout"), nullptr);
    }
    static void Type(TfrmAbout& form, const char* keys) {
        for (const char* p = keys; *p; ++p) form.KeyPress(wxUniChar(*p));
    }
};

TEST_F(About, ShowsTheProgramItsVersionAndTheLinks) {
    Run([&](TfrmAbout& f) {
        EXPECT_EQ(f.GetTitle(), "About");
        EXPECT_EQ(f.ProductName->GetLabel(), "Tab Carousel");
        EXPECT_EQ(f.Version->GetLabel(), "Version 1.1  Build 350");
        const wxRect name = f.ProductName->GetRect(), version = f.Version->GetRect();
        EXPECT_EQ(version.x, name.x + name.width + 8);
        EXPECT_EQ(version.GetBottom(), name.GetBottom());
        EXPECT_TRUE(f.NoticeLabel->GetLabel().StartsWith("Copyright 2003-2026. "));
        EXPECT_EQ(f.lblEmail->GetLabel(), "software+tabcarousel@quillon.example");
        EXPECT_EQ(f.lblEmail->Hint(), "mailto:software+tabcarousel@quillon.example");
        // The e-mail and site links keep their right edges together, 6 pixels
        // from the panel's right edge.
        EXPECT_EQ(f.lblEmail->GetRect().GetRight(), f.lblSite->GetRect().GetRight());
        EXPECT_EQ(f.lblEmail->GetRect().GetRight() + 1 + 6, f.AboutPanel->GetClientSize().x);
        EXPECT_EQ(f.lblSite->Hint(), "https://www.quillon.example/");
        EXPECT_EQ(f.lblSoftware->Hint(), "https://www.quillon.example/software");
        EXPECT_EQ(f.CurrentPanel(), f.AboutPanel);
        EXPECT_TRUE(f.AboutPanel->IsShownOnScreen());
        Click(f.lblEmail);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(f.OKButton);
        f.OKButton->GetEventHandler()->ProcessEvent(ok);
    });
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], "mailto:software+tabcarousel@quillon.example");
    // 85 steps in, 85 out, with a clock that does not move.
    EXPECT_EQ(repaints, 170);
}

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
        kit::SetApplicationTitle(c.title);
        Run([&](TfrmAbout& f) {
            EXPECT_EQ(f.ProductName->GetFont().GetPointSize(), c.points) << c.title;
            // The designed box, wider or higher only where the text needs it.
            const wxSize text = f.ProductName->GetBestSize();
            EXPECT_EQ(f.ProductName->GetSize(), wxSize(std::max(177, text.x), std::max(29, text.y))) << c.title;
            EXPECT_EQ(f.lblEmail->GetLabel(), c.email);
            EXPECT_EQ(f.Version->GetRect().GetBottom(), f.ProductName->GetRect().GetBottom());
            f.Close();  // the close box ends the wait; the box fades out normally
        });
    }
}

TEST_F(About, VersionComesFromTheVersionBlock) {
    platform::SetProgramVersionTexts("1.0.0.1234", "9.9.9.9");
    Run([](TfrmAbout& f) {
        EXPECT_EQ(f.Version->GetLabel(), "Version 1.0  Build 1234");
        f.SetModalResult(wxID_OK);
    });
}

TEST_F(About, NoVersionBlockIsAnErrorAndTheMainWindowWorksAgain) {
    platform::SetProgramVersionTexts("", "");
    try {
        ShowAbout(2003);
        ADD_FAILURE() << "no error";
    } catch (const kit::TCError& e) {
        EXPECT_EQ(e.Message(), "File contains no version information");
    }
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_EQ(wxWindow::FindWindowByName("frmAbout"), nullptr);
}

TEST_F(About, TypedWordsShowTheEasterEggPanels) {
    const struct {
        const char* keys;
        const char* panel;  // shown afterwards
        const char* typed;  // letters kept
    } cases[] = {
        {"url", "UrlPanel", ""},
        {"UPDATE", "UpdatePanel", ""},
        {"author", "AuthorPanel", ""},
        {"upd", "AboutPanel", "UPD"},
        {"xurl", "AboutPanel", "XURL"},
        {"urlupdate", "UpdatePanel", ""},
        {"url1", "AboutPanel", ""},
        {"xurl.url", "UrlPanel", ""},
    };
    for (const auto& c : cases) {
        Run([&](TfrmAbout& f) {
            Type(f, c.keys);
            EXPECT_EQ(f.CurrentPanel()->GetName(), c.panel) << c.keys;
            EXPECT_EQ(f.EasterEggsKey(), c.typed) << c.keys;
            EXPECT_EQ(f.CurrentPanel()->GetParent(), f.HostPanel);
            EXPECT_TRUE(f.CurrentPanel()->IsShownOnScreen());
            // A borrowed panel fills the host.
            EXPECT_EQ(f.CurrentPanel()->GetSize(), f.HostPanel->GetClientSize()) << c.keys;
            f.SetModalResult(wxID_OK);
        });
    }
}

TEST_F(About, KeysThroughTheWindowAndASecondShowingStartsOnAbout) {
    Run([&](TfrmAbout& f) {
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
        EXPECT_EQ(f.CurrentPanel(), f.AboutPanel);
        EXPECT_EQ(f.ModalResult(), 0);  // Escape resets, it does not close
        Type(f, "update");
        EXPECT_EQ(f.CurrentPanel()->GetName(), "UpdatePanel");
        f.SetModalResult(wxID_CANCEL);
    });
    Run([&](TfrmAbout& f) {
        EXPECT_EQ(f.CurrentPanel(), f.AboutPanel);
        EXPECT_EQ(f.EasterEggsKey(), "");
        f.SetModalResult(wxID_OK);
    });
}

TEST_F(About, SlowFadesAreCutAfter300Milliseconds) {
    AboutEnvironment().repaint = [this](TfrmAbout&) {
        ++repaints;
        now += 50;
    };
    Run([](TfrmAbout& f) { f.SetModalResult(wxID_OK); });
    // 50 ms a step: the seventh step passes 300 ms and jumps to the end.
    EXPECT_EQ(repaints, 14);
}

TEST_F(About, AnOpenAboutBoxCostsNoProcessorTimeWhileIdle) {
    AboutEnvironment() = saved;
    double used = -1;
    Run([&](TfrmAbout& f) {
        auto cpu = [] {
            timespec t;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return t.tv_sec + t.tv_nsec / 1e9;
        };
        const double start = cpu();
        auto* later = new wxTimer;
        later->Bind(wxEVT_TIMER, [&, later, start, cpu](wxTimerEvent&) {
            used = cpu() - start;
            f.SetModalResult(wxID_OK);
            later->Stop();
        });
        later->StartOnce(1000);
    });
    // A waiting loop that polled would use about the whole second.
    EXPECT_GE(used, 0);
    EXPECT_LT(used, 0.2);
}

TEST_F(About, TheMenuItemShowsItFromTheYear2003) {
    guitest::FakeShell mainShell;
    auto* form = new TfrmMain(mainShell);
    wxTheApp->SetTopWindow(form);
    form->Show();
    auto click = [&](wxMenuItem* item) {
        wxCommandEvent event(wxEVT_MENU, item->GetId());
        form->GetEventHandler()->ProcessEvent(event);
    };
    bool shown = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (TfrmAbout* f = Shown()) {
            shown = true;
            EXPECT_FALSE(form->IsEnabled());
            EXPECT_TRUE(f->NoticeLabel->GetLabel().StartsWith("Copyright 2003-"));
            f->SetModalResult(wxID_OK);
        }
    });
    poll.Start(10);
    click(guitest::Item(form->MainMenu(), "&About"));
    poll.Stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(form->IsEnabled());
    wxTheApp->SetTopWindow(main);
    form->Destroy();
}

}  // namespace
