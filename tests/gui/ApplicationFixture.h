// The application in the real main window, with fake browsers, a clock the
// test moves and timers it fires: the fixture of the tests of what the
// application and its screen do.
#pragma once

#include "GuiTest.h"
#include "app/Application.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace apptest {

using guitest::FakeBrowser;
using ui::MainWindow;

inline std::string Sites(int count) {
    std::string titles = "Titles=", urls = "Urls=";
    for (int i = 0; i < count; ++i) {
        titles += (i ? "," : "") + std::string("Site") + std::to_string(i);
        urls += (i ? "," : "") + std::string("http://host/") + std::to_string(i);
    }
    return "[Sites]\n" + titles + "\n" + urls + "\n";
}

class Application : public ::testing::Test, protected guitest::FakeDesktop {
protected:
    std::unique_ptr<app::Application> main;
    app::Screen* screen = nullptr;
    MainWindow* form = nullptr;
    bool hotlist = false;
    int64_t now = 0;
    int memoryLimit = -1;
    bool loadsTakeTime = false;
    int concurrentFirstLoads = 6;
    // Most tests move the clock by many seconds between two ticks; the ones
    // about a tick that comes late set this.
    int64_t tickGap = 0;
    std::vector<std::string> statuses;       // what the service manager was told
    std::function<std::time_t()> wallClock;  // the real one when empty
    // Every browser made, in order, and the newest one by its window (a
    // browser gone may leave its window's address to a newer one).
    std::vector<FakeBrowser*> made;
    std::map<wxWindow*, FakeBrowser*> byWindow;
    std::string settingsPath;  // the settings file of the test
    // The desktop's monitors as the application sees them; the real ones when empty.
    std::function<std::vector<desktop::MonitorInfo>()> monitors;

    void Start(const std::string& ini) {
        settingsPath = guitest::FreshSettings(ini);
        app::Services services;
        services.browsers = [this](wxWindow* parent, web::Browser* shareProcessWith) {
            auto browser = std::make_unique<FakeBrowser>(parent);
            made.push_back(browser.get());
            byWindow[browser->Window()] = browser.get();
            browser->sharesProcessWith = shareProcessWith;
            browser->loadsTakeTime = loadsTakeTime;
            return browser;
        };
        services.concurrentFirstLoads = concurrentFirstLoads;
        services.shell = &shell;
        services.messages = &messages;
        services.fileExists = [this](const wxString& name) { return hotlist && name == "Hotlist"; };
        services.clock = desktop::Clock([this] { return now; }, wallClock);
        services.makeTimer = timers.Factory();
        services.setMemoryLimit = [this](int mb) { memoryLimit = mb; };
        services.tickGap = tickGap;
        services.onStatus = [this](const std::string& status) { statuses.push_back(status); };
        services.monitors = monitors;
        main = std::make_unique<app::Application>(services);
        screen = &main->GetScreen(0);
        form = &screen->Window();
        form->Show();
        guitest::Pump();
    }
    void TearDown() override {
        if (!main) return;
        main->Close();
        main.reset();
        guitest::Pump(10);
    }
    void Restart(const std::string& ini) {
        main->Close();
        main.reset();
        made.clear();
        byWindow.clear();
        Start(ini);
    }
    int Current() { return int(screen->Shown()); }
    // Whether site i's browser has been made: a site's browser is made when
    // its first load is due, or it is shown.
    bool Made(int i) { return form->Tabs().Page(i) != nullptr; }
    FakeBrowser& B(int i) {
        if (!Made(i)) throw std::runtime_error("site " + std::to_string(i) + " has no browser yet");
        return *byWindow.at(form->Tabs().Page(i));
    }
    // The site whose browser fills the page area.
    int Shown() {
        for (int i = 0; i < int(Reg().sites.size()); ++i) {
            if (Made(i) && Height(i) > 100) return i;
        }
        return -1;
    }
    int Height(int i) { return B(i).Window()->GetSize().y; }
    settings::Settings& Reg() { return main->Store().Values(); }
    // The test's clock moved on by `ms`, then the application's tick.
    void TickAfter(int64_t ms) {
        now += ms;
        main->Tick();
    }
    // A tool button pressed, as its click reaches the window.
    void Press(const char* name) { guitest::Press(form, name); }
    // A menu item chosen by its text.
    void Choose(wxMenu& menu, const wxString& text) {
        const int id = menu.FindItem(text);
        ASSERT_NE(id, wxNOT_FOUND) << text;
        wxCommandEvent chosen(wxEVT_MENU, id);
        form->ProcessWindowEvent(chosen);
    }
    // The main menu, as a person opens it.
    wxMenu& MainMenu() {
        return guitest::PoppedUp([this] { form->ShowMainMenu(); });
    }
    std::vector<wxString> Captions() {
        std::vector<wxString> out;
        for (auto* b :
             {guitest::Part<ui::ToolButton>(form, "tbMenu"), guitest::Part<ui::ToolButton>(form, "tbBack"),
              guitest::Part<ui::ToolButton>(form, "tbForward"), guitest::Part<ui::ToolButton>(form, "tbHome"),
              guitest::Part<ui::ToolButton>(form, "tbRefresh"), guitest::Part<ui::ToolButton>(form, "tbStop")})
            out.push_back(b->GetLabel());
        return out;
    }
};

}  // namespace apptest
