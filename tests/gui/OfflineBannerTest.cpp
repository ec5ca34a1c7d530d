// A site that had loaded and then cannot be reached, with the real engine and
// a loopback server the test starts and stops: its last page stays on screen
// (no engine error page), the banner lies over the page's bottom edge with
// the text it was given, follows the page, and goes when hidden. A site that
// never loaded still shows the engine's error page.
#include "GuiTest.h"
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
const bool g_privateDataFolders = [] {
    char pattern[] = "/tmp/tc-data-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    return true;
}();

// Tests run before this one on the same display (the program's end-to-end
// tests) leave the name of their accessibility bus, now gone, on the root
// window; the engine's sandbox would try to bind its folder and fail. A
// desktop session never leaves one behind.
const bool g_staleAccessibilityBusForgotten = [] {
    return std::system("xprop -root -remove AT_SPI_BUS >/dev/null 2>&1") == 0;
}();

// An HTTP server on 127.0.0.1 that answers every request with one page,
// until it is stopped: then connections are refused, as by a server that is down.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string page) : m_page(std::move(page)) {
        m_service = g_threaded_socket_service_new(4);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        m_port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(address);
        g_object_unref(loopback);
        g_signal_connect(m_service, "run", G_CALLBACK(OnConnection), this);
        g_socket_service_start(m_service);
    }
    ~LoopbackServer() {
        Stop();
        g_object_unref(m_service);
    }
    void Stop() {
        g_socket_service_stop(m_service);
        g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/board.html"; }

private:
    // On a thread of the service's own: read the request, answer, close.
    static gboolean OnConnection(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
        auto* self = static_cast<LoopbackServer*>(data);
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) return TRUE;
            request.append(buffer, size_t(n));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(self->m_page.size()) + "\r\nConnection: close\r\n\r\n" + self->m_page;
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }

    std::string m_page;
    GSocketService* m_service = nullptr;
    guint16 m_port = 0;
};

const char* kPage =
    "<html><head><title>Board</title><style>html,body{margin:0;height:100%;background:#bfe0ff}"
    "h1{font:32px sans-serif;margin:20px}</style></head><body><h1 id='t'>Last good page</h1></body></html>";

using HealthEvent = web::Browser::HealthEvent;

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
        const bool ended = guitest::WaitFor([&] {
            return loadEnded && !browser->Busy() && !health.empty() && health.back() == expected;
        }, 20);
        guitest::Pump(700);
        return ended && !browser->Busy();
    }
    std::string Evaluate(const std::string& script) {
        struct Call {
            bool done = false;
            std::string text;
        } call;
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(browser->Window()->GetHandle()), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* call = static_cast<Call*>(data);
                GError* error = nullptr;
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                    gchar* text = jsc_value_to_string(value);
                    call->text = text;
                    g_free(text);
                    g_object_unref(value);
                } else {
                    call->text = std::string("error: ") + error->message;
                    g_error_free(error);
                }
                call->done = true;
            },
            &call);
        if (!guitest::WaitFor([&] { return call.done; })) return "no answer";
        return call.text;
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
    LoopbackServer server(kPage);
    const wxString address = wxString::FromUTF8(server.Address());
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
    guitest::Pump(200);
    wxWindow* banner = Banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->IsShown());
    EXPECT_EQ(BannerText(), text);
    const wxRect page = browser->Window()->GetRect();
    const wxRect strip = banner->GetRect();
    EXPECT_EQ(strip.x, page.x);
    EXPECT_EQ(strip.width, page.width);
    EXPECT_EQ(strip.GetBottom(), page.GetBottom());
    EXPECT_GT(strip.height, banner->GetCharHeight());
    EXPECT_LT(strip.height, 3 * banner->GetCharHeight());

    // Drawn over the page: the screen shows the banner's colour at its left
    // end (before the text) and the page's just above it.
    wxImage shot = Screenshot("tc-offline-banner.png");
    const wxPoint origin = tabs->GetPosition();
    const wxPoint inBanner(origin.x + strip.x + 2, origin.y + strip.y + strip.height / 2);
    const wxPoint abovePage(origin.x + strip.x + 2, origin.y + strip.y - 10);
    EXPECT_TRUE(Near(shot, inBanner, banner->GetBackgroundColour())) << Colour(shot, inBanner);
    EXPECT_TRUE(Near(shot, abovePage, kPageColour)) << Colour(shot, abovePage);

    // Shown again with a new text; the page's room shrinks and the banner follows.
    browser->ShowBanner(wxString::FromUTF8("Offline since 11:30 · next try 11:34"));
    tabs->SetSize(tabs->GetSize() - wxSize(100, 80));
    ASSERT_TRUE(guitest::WaitFor([&] { return browser->Window()->GetRect() != page; }));
    guitest::Pump(200);
    EXPECT_EQ(BannerText(), wxString::FromUTF8("Offline since 11:30 · next try 11:34"));
    EXPECT_EQ(banner->GetRect().GetBottom(), browser->Window()->GetRect().GetBottom());
    EXPECT_EQ(banner->GetRect().width, browser->Window()->GetRect().width);
    shot = Screenshot("tc-offline-banner-moved.png");
    const wxRect moved = banner->GetRect();
    const wxPoint inMoved(origin.x + moved.x + 2, origin.y + moved.y + moved.height / 2);
    EXPECT_TRUE(Near(shot, inMoved, banner->GetBackgroundColour())) << Colour(shot, inMoved);

    // Another site shown: the page is laid aside, and so is its banner.
    tabs->PlaceChild(browser->Window(), ui::TabStrip::Placement::Background);
    guitest::Pump(200);
    EXPECT_FALSE(banner->IsShown());
    tabs->PlaceChild(browser->Window(), ui::TabStrip::Placement::Fill);
    guitest::Pump(200);
    EXPECT_TRUE(banner->IsShown());

    browser->HideBanner();
    guitest::Pump(200);
    EXPECT_FALSE(banner->IsShown());
    const wxRect after = banner->GetRect();
    shot = Screenshot("tc-offline-banner-hidden.png");
    const wxPoint wasBanner(origin.x + after.x + 2, origin.y + after.y + after.height / 2);
    EXPECT_TRUE(Near(shot, wasBanner, kPageColour)) << Colour(shot, wasBanner);
}

TEST_F(OfflineBanner, ASiteThatNeverLoadedShowsTheEnginesErrorPage) {
    std::string address;
    {
        LoopbackServer server(kPage);
        address = server.Address();
    }  // stopped before anything reached it
    ASSERT_TRUE(LoadEndsWith([&] { browser->Navigate(wxString::FromUTF8(address)); }, HealthEvent::LoadFailed));
    const std::string shown = Evaluate("document.title + ' / ' + document.body.innerText");
    EXPECT_EQ(shown.find("Last good page"), std::string::npos) << shown;
    // The engine's page names the failure.
    EXPECT_NE(shown.find(browser->LastLoadError().utf8_string()), std::string::npos)
        << shown << " / " << browser->LastLoadError();
    EXPECT_EQ(Banner(), nullptr);  // no banner unless the controller asks for one
}

}  // namespace
