// The screens of a wall: one per site group, each on its own monitor, made
// and let go as the settings add and remove them, and placed again whenever
// a monitor comes or goes.
#include "app/Application.h"

#include "app/RemoteControl.h"
#include "app/ServiceReporter.h"
#include "desktop/Log.h"
#include "ui/MainWindow.h"
#include "ui/Monitors.h"

namespace app {

namespace {

wxString Named(const desktop::MonitorInfo& monitor) { return wxString::FromUTF8(monitor.connector); }

// What a screen waits for, in words: the monitor it names, or the Nth.
wxString WaitsFor(size_t screen, const wxString& wanted) {
    if (!wanted.empty()) return "monitor " + wanted;
    return wxString::Format("a monitor of its own (the default: the desktop's monitor %zu)", screen + 1);
}

}  // namespace

std::vector<desktop::MonitorInfo> Application::Monitors() const {
    return m_services.monitors ? m_services.monitors() : ui::DesktopMonitors();
}

void Application::WatchMonitors() {
    if (!m_services.monitors) m_monitorWatcher = std::make_unique<ui::MonitorWatcher>([this] { MonitorsChanged(); });
    MonitorsChanged();
}

void Application::MonitorsChanged() {
    const std::vector<desktop::MonitorInfo> monitors = Monitors();
    std::vector<std::string> wanted;
    for (size_t k = 0; k < m_screens.size(); ++k)
        wanted.push_back(k < Config().monitors.size() ? Config().monitors[k].utf8_string() : std::string());
    std::vector<int> chosen = desktop::AssignMonitors(wanted, monitors);
    // A desktop that names no monitor at all still shows the first screen.
    if (monitors.empty() && wanted.at(0).empty()) chosen[0] = 0;
    const bool wall = m_screens.size() > 1;
    m_placedOn.resize(m_screens.size(), "\n");
    for (size_t k = 0; k < m_screens.size(); ++k) {
        const bool placed = wall || !wanted[k].empty();
        const wxString on =
            chosen[k] >= 0 && size_t(chosen[k]) < monitors.size() ? Named(monitors[size_t(chosen[k])]) : "";
        if (placed && on != m_placedOn[k]) LogPlace(k, m_placedOn[k], on, wxString::FromUTF8(wanted[k]));
        m_placedOn[k] = on;
        m_screens[k]->SetMonitor(chosen[k], placed);
    }
}

void Application::LogPlace(size_t screen, const wxString& before, const wxString& now, const wxString& wanted) const {
    const wxString name = wxString::Format("Screen %zu", screen + 1);
    wxString line;
    if (!now.empty()) line = name + " shows on monitor " + now + ".";
    else if (before.empty() || before == "\n")
        line = name + " waits for " + WaitsFor(screen, wanted) + "; its sites load meanwhile.";
    else line = name + ": monitor " + before + " is gone; the screen waits for it to come back.";
    desktop::Log(desktop::LogLevel::Info, line);
}

wxString Application::MonitorName(size_t screen) const {
    const wxString name = screen < m_placedOn.size() ? m_placedOn[screen] : wxString();
    return name == "\n" ? wxString() : name;
}

void Application::ShowScreens() {
    m_presented = true;
    for (auto& screen : m_screens) screen->Present();
}

// ---------------------------------------------------------------------------
// Screens made and let go

void Application::MakeScreen() {
    auto screen = std::make_unique<Screen>(*this, *m_sites, Config(), m_screenServices);
    screen->Listen([this](Screen& changed, ScreenChange change) {
        if (change == ScreenChange::FullScreen) m_reporter->FullScreen(AnyScreen(&Screen::FullScreen));
        if (m_remote) m_remote->OnScreenChange(changed, change);
    });
    screen->SetLocked(Locked());
    m_screens.push_back(std::move(screen));
    // Placed first: full screen goes to its monitor, and keeps a waiting screen hidden.
    MonitorsChanged();
    if (Config().fullScreen || m_services.fullScreen) m_screens.back()->SetFullScreen(true);
    if (m_presented) m_screens.back()->Present();
}

// The screens the settings hold now. New ones are made before the sites are
// made that go to them; the ones beyond go once the sites they showed are
// gone, for a page lives in its screen's window.
void Application::AddScreens() {
    while (m_screens.size() < std::max<size_t>(Config().monitors.size(), 1)) MakeScreen();
}

void Application::DropScreens() {
    const size_t wanted = std::max<size_t>(Config().monitors.size(), 1);
    while (m_screens.size() > wanted) {
        m_screens.back()->Detach();
        m_screens.pop_back();
    }
    m_placedOn.resize(std::min(m_placedOn.size(), wanted));
    MonitorsChanged();
}

}  // namespace app
