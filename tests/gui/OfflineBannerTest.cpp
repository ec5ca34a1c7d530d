// A site that had loaded and then cannot be reached, with the real engine and
// a loopback server the test starts and stops: its last page stays on screen
// (no engine error page), the banner lies over the page's bottom edge with
// the text it was given, follows the page, and goes when hidden. A site that
// never loaded still shows the engine's error page.
#include "GuiTest.h"
#include "PageScript.h"
#include "common/LoopbackServers.h"
#include "common/TempFolder.h"
#include "ui/TabStrip.h"
#include "web/PageBanner.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

namespace {

// The engine keeps website data in the user's data and cache folders; the
// test's go to a folder of its own, named before GLib first reads them.
const bool g_privateDataFolders = testfolder::UsePrivateDataFolders();

// Tests run before this one on the same display (the program's end-to-end
// tests) leave the name of their accessibility bus, now gone, on the root
// window; the engine's sandbox would try to bind its folder and fail. A
// desktop session never leaves one behind.
const bool g_staleAccessibilityBusForgotten = [] {
    return std::system("xprop -root -remove AT_SPI_BUS >/dev/null 2>&1") == 0;
}();

const char* kPage =
    "<html><head><title>Board</title><style>html,body{margin:0;height:100%;background:#bfe0ff}"
    "h1{font:32px sans-serif;margin:20px}</style></head><body><h1 id='t'>Last good page</h1></body></html>";

using HealthEvent = web::Browser::HealthEvent;
using testservers::LoopbackServer;

class OfflineBanner : public ::testing::Test {
protected:
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "offline", wxPoint(0, 0), wxSize(800, 600));
    ui::TabStrip* tabs = new ui::TabStrip(frame);
    std::unique_ptr<web::Browser> browser;
    std::vector<HealthEvent> health;
    bool loadEnded = false;

    void SetUp() override {
        frame->Show();
        guitest::Pump();
        browser = web::WebKitBrowserFactory()(tabs, nullptr);
        browser->SetSilent(true);
        browser->SetOnHealthChange([this](web::Browser*, HealthEvent event) { health.push_back(event); });
        browser->SetOnProgressChange([this](web::Browser*, int p, int max) { loadEnded = p == max; });
        tabs->PlaceChild(browser->Window(), ui::TabStrip::Placement::Fill);
    }
    void TearDown() override {
        browser.reset();
        frame->Destroy();
        guitest::Pump(10);
    }
    // Starts a load (`load`), and waits for it to end with `expected` and
    // for the engine to be done with any error page of its own.
    bool LoadEndsWith(const std::function<void()>& load, HealthEvent expected) {
        health.clear();
        loadEnded = false;
        load();
        const bool ended = guitest::WaitFor(
            [&] { return loadEnded && !browser->Busy() && !health.empty() && health.back() == expected; }, 20);
        guitest::Pump(700);
        return ended && !browser->Busy();
    }
    std::string Evaluate(const std::string& script) {
        return guitest::EvaluateScript(WEBKIT_WEB_VIEW(browser->Window()->GetHandle()), script);
    }
    wxWindow* Banner() { return wxWindow::FindWindowByName(web::PageBanner::kName, tabs); }
    wxString BannerText() {
        for (wxWindow* child : Banner()->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child)) return label->GetLabel();
        return "(no label)";
    }
    // What the screen shows of the frame's client area now; saved for a
    // person to look at.
    wxImage Screenshot(const std::string& name) {
        frame->Update();
        guitest::Pump(300);
        const wxRect area(frame->GetScreenPosition() + frame->GetClientAreaOrigin(), frame->GetClientSize());
        // Read from the X server as it is now (wx's screen DC may hand out
        // what it read before).
        GdkPixbuf* pixbuf =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
        wxImage image(area.width, area.height);
        for (int y = 0; y < area.height; ++y) {
            const guchar* row = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
            for (int x = 0; x < area.width; ++x) {
                const guchar* p = row + x * gdk_pixbuf_get_n_channels(pixbuf);
                image.SetRGB(x, y, p[0], p[1], p[2]);
            }
        }
        g_object_unref(pixbuf);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        const char* folder = getenv("TC_SCREENSHOTS");
        image.SaveFile(wxString::FromUTF8(std::string(folder ? folder : "/tmp") + "/" + name), wxBITMAP_TYPE_PNG);
        return image;
    }
    static bool Near(const wxImage& image, wxPoint at, const wxColour& colour) {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 12; };
        return close(image.GetRed(at.x, at.y), colour.Red()) && close(image.GetGreen(at.x, at.y), colour.Green()) &&
               close(image.GetBlue(at.x, at.y), colour.Blue());
    }
    static std::string Colour(const wxImage& image, wxPoint at) {
        return std::to_string(image.GetRed(at.x, at.y)) + "," + std::to_string(image.GetGreen(at.x, at.y)) + "," +
               std::to_string(image.GetBlue(at.x, at.y));
    }
};

const wxColour kPageColour(0xbf, 0xe0, 0xff);

TEST_F(OfflineBanner, ASiteThatHadLoadedKeepsItsPageUnderTheBannerWhenItsServerIsDown) {
    LoopbackServer server(std::map<std::string, std::string>{{"/board.html", kPage}});
    server.Start();
    const wxString address = wxString::FromUTF8(server.Url("/board.html"));
    ASSERT_TRUE(LoadEndsWith([&] { browser->Navigate(address); }, HealthEvent::Loaded));
    ASSERT_EQ(Evaluate("document.getElementById('t').textContent"), "Last good page");

    server.Stop();
    for (int attempt = 0; attempt < 2; ++attempt) {  // the retries after it keep the page too
        ASSERT_TRUE(LoadEndsWith([&] { browser->Reload(); }, HealthEvent::LoadFailed)) << attempt;
        EXPECT_FALSE(browser->LastLoadError().empty());
        EXPECT_EQ(Evaluate("document.getElementById('t') ? document.getElementById('t').textContent "
                           ": document.title + ' / ' + document.body.innerText"),
                  "Last good page")
            << attempt;
        EXPECT_EQ(browser->LocationURL(), address);
    }

    const wxString text = wxString::FromUTF8("Offline since 11:30 · next try 11:32");
    browser->ShowBanner(text);
    ASSERT_TRUE(guitest::WaitFor([&] { return Banner() && Banner()->IsShown() && Banner()->GetRect().height > 0; }));
    wxWindow* banner = Banner();
    EXPECT_EQ(BannerText(), text);
    const wxRect page = browser->Window()->GetRect();
    const wxRect strip = banner->GetRect();
    EXPECT_EQ(strip.x, page.x);
    EXPECT_EQ(strip.width, page.width);
    EXPECT_EQ(strip.GetBottom(), page.GetBottom());
    EXPECT_GT(strip.height, banner->GetCharHeight());
    EXPECT_LT(strip.height, 3 * banner->GetCharHeight());

    // Drawn over the page: the screen shows the banner's colour at its left
    // end (before the text) and the page's just above it, once the web
    // process has painted (late on a busy machine).
    const wxPoint origin = tabs->GetPosition();
    const wxPoint inBanner(origin.x + strip.x + 2, origin.y + strip.y + strip.height / 2);
    const wxPoint abovePage(origin.x + strip.x + 2, origin.y + strip.y - 10);
    wxImage shot;
    const bool painted = guitest::WaitFor([&] {
        shot = Screenshot("tc-offline-banner.png");
        return Near(shot, inBanner, banner->GetBackgroundColour()) && Near(shot, abovePage, kPageColour);
    });
    EXPECT_TRUE(painted) << Colour(shot, inBanner) << " " << Colour(shot, abovePage);

    // Shown again with a new text; the page's room shrinks and the banner follows.
    browser->ShowBanner(wxString::FromUTF8("Offline since 11:30 · next try 11:34"));
    tabs->SetSize(tabs->GetSize() - wxSize(100, 80));
    ASSERT_TRUE(guitest::WaitFor([&] {
        return browser->Window()->GetRect() != page &&
               banner->GetRect().GetBottom() == browser->Window()->GetRect().GetBottom();
    }));
    EXPECT_EQ(BannerText(), wxString::FromUTF8("Offline since 11:30 · next try 11:34"));
    EXPECT_EQ(banner->GetRect().GetBottom(), browser->Window()->GetRect().GetBottom());
    EXPECT_EQ(banner->GetRect().width, browser->Window()->GetRect().width);
    shot = Screenshot("tc-offline-banner-moved.png");
    const wxRect moved = banner->GetRect();
    const wxPoint inMoved(origin.x + moved.x + 2, origin.y + moved.y + moved.height / 2);
    EXPECT_TRUE(Near(shot, inMoved, banner->GetBackgroundColour())) << Colour(shot, inMoved);

    // Another site shown: the page is laid aside, and so is its banner.
    tabs->PlaceChild(browser->Window(), ui::TabStrip::Placement::Background);
    EXPECT_TRUE(guitest::WaitFor([&] { return !banner->IsShown(); }));
    tabs->PlaceChild(browser->Window(), ui::TabStrip::Placement::Fill);
    EXPECT_TRUE(guitest::WaitFor([&] { return banner->IsShown(); }));

    browser->HideBanner();
    EXPECT_TRUE(guitest::WaitFor([&] { return !banner->IsShown(); }));
    const wxRect after = banner->GetRect();
    shot = Screenshot("tc-offline-banner-hidden.png");
    const wxPoint wasBanner(origin.x + after.x + 2, origin.y + after.y + after.height / 2);
    EXPECT_TRUE(Near(shot, wasBanner, kPageColour)) << Colour(shot, wasBanner);
}

TEST_F(OfflineBanner, ASiteThatNeverLoadedShowsTheEnginesErrorPage) {
    std::string address;
    {
        LoopbackServer server(std::map<std::string, std::string>{{"/board.html", kPage}});
        server.Start();
        address = server.Url("/board.html");
    }  // stopped before anything reached it
    ASSERT_TRUE(LoadEndsWith([&] { browser->Navigate(wxString::FromUTF8(address)); }, HealthEvent::LoadFailed));
    const std::string shown = Evaluate("document.title + ' / ' + document.body.innerText");
    EXPECT_EQ(shown.find("Last good page"), std::string::npos) << shown;
    // The engine's page names the failure, in the words the browser reports.
    ASSERT_FALSE(browser->LastLoadError().empty());
    EXPECT_NE(shown.find(browser->LastLoadError().utf8_string()), std::string::npos)
        << shown << " / " << browser->LastLoadError();
    EXPECT_EQ(Banner(), nullptr);  // no banner unless the controller asks for one
}

}  // namespace
