// Runs GoogleTest inside an initialised wx application, so tests can create
// windows and process events.
#include "GuiTest.h"
#include "desktop/Application.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <fstream>
#include <sstream>

namespace guitest {

// The condition is tested before the clock, so one that already holds returns true without
// processing events, and one met during the last pass still counts.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // With true, a call made while a yield is already running returns quietly instead of
        // asserting.
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The body runs before the time is checked, so even 0 milliseconds processes events once.
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    } while (std::chrono::steady_clock::now() < end);
}

void CloseMenu(wxMenu& menu) { gtk_menu_popdown(GTK_MENU(menu.m_menu)); }

wxMenu& PoppedUp(const std::function<void()>& open) {
    wxMenu* shown = nullptr;
    {
        MenuWatch watch([&shown](wxMenu& menu) {
            if (shown) return;  // a submenu of it
            shown = &menu;
            CloseMenu(menu);
        });
        open();  // back when the menu has closed
        // The watch queues its callback with CallAfter, so it must stay alive until the callback
        // has run, even if `open` returns first.
        WaitFor([&shown] { return shown != nullptr; }, 5);
    }
    if (!shown) throw std::runtime_error("no menu popped up");
    return *shown;
}

namespace {
std::string g_folder;
}

std::string FreshSettings(const std::string& ini) {
    char pattern[] = "/tmp/tc-gui-XXXXXX";
    // mkdtemp writes the final name into the array, which therefore must be writable.
    g_folder = mkdtemp(pattern);
    wxSetEnv("XDG_CONFIG_HOME", wxString::FromUTF8(g_folder));
    // Empty settings leave no file; the returned path then names where one would be.
    if (!ini.empty()) {
        wxFileName::Mkdir(wxString::FromUTF8(g_folder + "/Quillon"), 0700, wxPATH_MKDIR_FULL);
        std::ofstream(g_folder + "/Quillon/TabCarousel.conf") << ini;
    }
    return g_folder + "/Quillon/TabCarousel.conf";
}

// Gives an empty string when the file does not exist.
std::string ReadSettings() {
    std::ifstream in(g_folder + "/Quillon/TabCarousel.conf");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace guitest

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before wxEntryStart, which uses the instance already set; wx deletes it at
    // cleanup.
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    // Otherwise deleting the last frame in one test could ask the application to exit.
    wxTheApp->SetExitOnFrameDelete(false);
    desktop::SetApplicationTitle("Tab Carousel");
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
