// The hours at work: the sites' and the screen's read from the settings,
// followed at each tick (a reload when a site's hours begin, a dark screen,
// the display asleep), and a key or click that brings a dark screen back.
#include "app/Application.h"

#include "app/RemoteControl.h"
#include "app/ServiceReporter.h"
#include "app/SiteHealthView.h"
#include "desktop/DisplayPower.h"
#include "desktop/Log.h"
#include "ui/DarkCover.h"
#include "ui/MainWindow.h"

namespace app {

void Application::ReadHours() {
    std::vector<std::string> titles, hours;
    for (const settings::Site& site : Config().sites) {
        titles.push_back(desktop::Capped(site.title).utf8_string());
        hours.push_back(site.hours.utf8_string());
    }
    for (const std::string& fault : m_schedule.SetHours(titles, hours, Config().screenOffHours.utf8_string()))
        desktop::Log(desktop::LogLevel::Warning,
                     "Settings, " + wxString::FromUTF8(fault) + "; taken as always (the screen off: never).");
}

void Application::FollowHours() {
    std::vector<std::vector<size_t>> screens;
    for (size_t k = 0; k < m_screens.size(); ++k) screens.push_back(SitesOf(k));
    const bool wasOn = m_reporter->ScreenOn();
    const sites::Schedule::Step step = m_schedule.Tick(m_clock.WallNow(), m_clock.Now(), screens);
    // Fresh data for a site whose hours began, or whose screen came back.
    for (size_t site : step.reload)
        if (site < m_sites->Count()) m_sites->Reload(site, sites::ReloadCause::Timer);
    ShowDark(step.dark);
    if (wasOn != ScreenOn()) ScreenOnChanged();
}

void Application::ScreenOnChanged() {
    const bool on = ScreenOn();
    desktop::Log(desktop::LogLevel::Info, on ? "The screen is on again." : "The screen is off (scheduled).");
    if (m_power) m_power->SetOff(!on);
    m_reporter->ScreenOff(!on);
    m_health->SetScreenOff(!on);
    if (m_remote) m_remote->ScreenOnChanged();
}

bool Application::Dark(size_t index) const {
    return index < m_covers.size() && m_covers[index] && m_covers[index]->Covered();
}

void Application::ShowDark(const std::vector<bool>& dark) {
    m_covers.resize(m_screens.size(), nullptr);
    for (size_t k = 0; k < m_screens.size() && k < dark.size(); ++k) {
        if (dark[k] && !m_covers[k]) m_covers[k] = new ui::DarkCover(&m_screens[k]->Window(), [this] { Wake(); });
        if (m_covers[k]) m_covers[k]->Cover(dark[k]);
    }
}

void Application::RemoveCovers() {
    for (ui::DarkCover* cover : m_covers)
        if (cover) cover->Destroy();
    m_covers.clear();
}

bool Application::WakeOnInput(const wxEvent& event) {
    const wxEventType type = event.GetEventType();
    const bool input = type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
                       type == wxEVT_MIDDLE_DOWN || type == wxEVT_MOUSEWHEEL;
    if (!input) return false;
    Wake();
    return true;
}

void Application::Wake() {
    // A pause of 0 would wake nothing: a minute then.
    const int seconds = Config().pauseSeconds > 0 ? Config().pauseSeconds : 60;
    if (!m_schedule.Wake(m_clock.Now(), seconds) || m_busy) return;
    FollowHours();
}

}  // namespace app
