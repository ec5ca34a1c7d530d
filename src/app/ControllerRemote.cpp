// Control from outside (the session bus, and the command line through it):
// stepping, selecting, reloading and pausing, and what the sites are and how
// they fare.
#include "app/Controller.h"

#include "desktop/Application.h"
#include "desktop/Log.h"

#include <algorithm>

namespace app {

// Commands that act on the sites or the pause call this first, so a throw leaves everything as it
// was. The getters below do not call it and answer while busy too.
void Controller::RefuseWhileBusy() const {
    if (m_busy)
        throw desktop::UserError(
            "Tab Carousel is busy (its setup dialog is open or its sites are being set up); try again later");
}

void Controller::Next() {
    RefuseWhileBusy();
    if (m_sites->Empty()) return;
    SelectSite(sites::NextSiteIndex(CurrentSiteIndex(), int(m_sites->Count())));
}

void Controller::Previous() {
    RefuseWhileBusy();
    if (m_sites->Empty()) return;
    const int current = CurrentSiteIndex();
    // Wraps at the front: with 4 sites, 0 goes to 3. The empty check above keeps this from
    // yielding -1.
    SelectSite(current > 0 ? current - 1 : int(m_sites->Count()) - 1);
}

bool Controller::Select(int index) {
    RefuseWhileBusy();
    if (index < 0 || size_t(index) >= m_sites->Count()) return false;
    SelectSite(index);
    return true;
}

bool Controller::Reload(int index) {
    RefuseWhileBusy();
    if (index < 0 || size_t(index) >= m_sites->Count()) return false;
    const size_t site = size_t(index);
    // A site still waiting for its first load has no page to reload yet, so that load is started
    // at once, with the home address.
    if (m_sites->WaitingForFirstLoad(site)) {
        m_sites->StartFirstLoadNow(site, m_sites->HomeAddress(site));
        return true;
    }
    try {
        m_sites->Browser(site).Reload();
    } catch (...) {
        // A site that never showed a page loads its home.
        m_sites->Browser(site).Navigate(m_sites->HomeAddress(site));
    }
    return true;
}

void Controller::ReloadAll() {
    // Checked here as well, so that an empty list, where Reload never runs, is refused too.
    RefuseWhileBusy();
    for (int i = 0; i < int(m_sites->Count()); ++i) Reload(i);
}

void Controller::Pause(int seconds) {
    RefuseWhileBusy();
    // Zero or negative seconds become 1. Widening before the multiplication matters: 3000000 s is
    // 3000000000 ms, too much for a 32-bit int.
    m_pausedUntil = Now() + int64_t(std::max(seconds, 1)) * 1000;
    ShowPauseState();
}

void Controller::Resume() {
    RefuseWhileBusy();
    // Paused() takes any negative value as not paused.
    m_pausedUntil = -1;
    ShowPauseState();
}

std::vector<desktop::RemoteSite> Controller::Sites() const {
    std::vector<desktop::RemoteSite> out;
    for (const settings::Site& site : Config().sites)
        out.push_back({desktop::Capped(site.title).utf8_string(), desktop::Capped(site.address).utf8_string()});
    return out;
}

int Controller::Current() const { return m_sites->Empty() ? -1 : CurrentSiteIndex(); }

// One entry per site, in the order of m_sites; HealthDetails relies on that. A load 7900 ms after
// the steady start reads as the wall start plus 7 s. Without a good load, lastGoodLoad keeps its
// default.
std::vector<desktop::RemoteSiteHealth> Controller::Health() const {
    std::vector<desktop::RemoteSiteHealth> out;
    for (size_t i = 0; i < m_sites->Count(); ++i) {
        const sites::SiteHealth& health = m_sites->Health(i);
        desktop::RemoteSiteHealth site;
        site.state = sites::StateText(health, m_sites->Browser(i).Busy()).utf8_string();
        // From one fixed pair of clocks, so that the same load always reads the same second.
        if (health.LastGoodLoad() >= 0)
            site.lastGoodLoad = int64_t(m_wallAtStart) + (health.LastGoodLoad() - m_steadyAtStart) / 1000;
        site.failures = uint32_t(health.Failures());
        out.push_back(site);
    }
    return out;
}

bool Controller::Home(int index) {
    RefuseWhileBusy();
    if (index < 0 || size_t(index) >= m_sites->Count()) return false;
    m_sites->Navigate(size_t(index), m_sites->HomeAddress(size_t(index)));
    return true;
}

void Controller::HomeAll() {
    RefuseWhileBusy();
    RunBrowserCommand(ui::BrowserCommand::Home, ui::Scope::AllSites);
}

bool Controller::FullScreen() const { return Config().fullScreen; }

void Controller::SetFullScreen(bool fullScreen) {
    RefuseWhileBusy();
    // ToggleFullScreen only flips the state, so asking for the state already set must do nothing.
    if (fullScreen != FullScreen()) ToggleFullScreen();
}

uint32_t Controller::PausedSeconds() const {
    // Rounded up: 2300 ms left gives 3, and the last millisecond still gives 1. The Paused() test
    // keeps the -1 mark out of the unsigned result.
    return Paused() ? uint32_t((m_pausedUntil - Now() + 999) / 1000) : 0;
}

std::vector<desktop::RemoteSiteDetails> Controller::HealthDetails() const {
    std::vector<desktop::RemoteSiteDetails> out;
    const std::vector<desktop::RemoteSiteHealth> health = Health();
    for (size_t i = 0; i < health.size(); ++i) {
        desktop::RemoteSiteDetails site;
        site.state = health[i].state;
        site.lastGoodLoad = health[i].lastGoodLoad;
        site.failures = health[i].failures;
        const int64_t due = m_sites->Health(i).ReloadDue();
        // Rounded up, unlike lastGoodLoad, so the time told is not before the retry is due: 2100
        // ms after the start gives 3 s. A negative due time means no retry is set.
        if (due >= 0) site.nextTry = int64_t(m_wallAtStart) + (due - m_steadyAtStart + 999) / 1000;
        site.lastFailure = desktop::Capped(m_sites->Health(i).LastFailure()).utf8_string();
        out.push_back(site);
    }
    return out;
}

}  // namespace app
