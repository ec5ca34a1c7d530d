// What the sites load: the first loads, paced; reloads, whoever asks for
// them; navigations, home and back and forward.
#include "sites/SiteSet.h"

#include "desktop/Log.h"

#include <algorithm>
#include <functional>

namespace sites {

namespace {

const char* CauseText(ReloadCause why) {
    switch (why) {
        case ReloadCause::Person: return "asked for on screen";
        case ReloadCause::Remote: return "asked for from outside";
        case ReloadCause::Timer: return "timed";
    }
    return "";
}

// A browser's navigation throws when there is nowhere to go (no history, no
// page loaded); false then.
bool Tried(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool SiteSet::Reload(size_t site, ReloadCause why) {
    if (site >= m_sites.size()) return false;
    // A site still waiting for its first load has nothing to reload yet.
    if (WaitingForFirstLoad(site)) {
        StartFirstLoadNow(site, HomeAddress(site));
        return true;
    }
    web::Browser& browser = *m_sites[site].browser;
    if (Tried([&] { browser.Reload(); })) return true;
    desktop::Log(desktop::LogLevel::Info, desktop::Capped(m_settings.sites.at(site).title) + ": no page to reload (" +
                                              CauseText(why) + "); its home page loads.");
    browser.Navigate(HomeAddress(site));
    return false;
}

void SiteSet::Navigate(size_t site, const wxString& address) {
    // A person's choice of page replaces the site's turn in the first loads.
    if (WaitingForFirstLoad(site)) StartFirstLoadNow(site, address);
    else if (site < m_sites.size()) m_sites[site].browser->Navigate(address);
}

void SiteSet::GoHome(size_t site) {
    if (site < m_sites.size() && !WaitingForFirstLoad(site)) m_sites[site].browser->Navigate(HomeAddress(site));
}

bool SiteSet::ReturnHome(size_t site) {
    web::Browser& browser = *m_sites.at(site).browser;
    const wxString location = browser.LocationURL();
    if (WaitingForFirstLoad(site) || location.empty()) return false;
    const wxString home = HomeAddress(site);
    if (location == home) return false;
    desktop::Log(desktop::LogLevel::Info,
                 desktop::Capped(m_settings.sites.at(site).title) + ": back to its home page.");
    browser.Navigate(home);
    return true;
}

bool SiteSet::GoBack(size_t site) {
    return Tried([&] { m_sites.at(site).browser->GoBack(); });
}

bool SiteSet::GoForward(size_t site) {
    return Tried([&] { m_sites.at(site).browser->GoForward(); });
}

void SiteSet::Stop(size_t site) {
    if (site < m_sites.size()) m_sites[site].browser->Stop();
}

bool SiteSet::WaitingForFirstLoad(size_t site) const { return site < m_sites.size() && m_sites[site].waiting; }

void SiteSet::Shown(size_t site) {
    // A site shown while it waits for its first load does not wait any longer.
    if (WaitingForFirstLoad(site)) StartFirstLoadNow(site, HomeAddress(site), true);
}

bool SiteSet::UnderWay(size_t site) const {
    return std::find(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), site) != m_firstLoadsUnderWay.end();
}

void SiteSet::StartFirstLoad(size_t site, const wxString& address, int64_t now) {
    SiteRuntime& runtime = m_sites[site];
    runtime.waiting = false;
    runtime.firstLoadStarted = now;
    if (!UnderWay(site)) m_firstLoadsUnderWay.push_back(site);
    runtime.browser->Navigate(address);  // makes its browser
}

void SiteSet::StartFirstLoadNow(size_t site, const wxString& address, bool alone) {
    if (site >= m_sites.size()) return;
    if (alone) m_loadingAlone = site;
    StartFirstLoad(site, address, Now());
}

void SiteSet::FirstLoadTurn() {
    // A first load counts against the limit until its page is no longer
    // loading; one that never ends stops counting after a while, so that a
    // hanging server does not hold the other sites back.
    const int64_t now = Now();
    constexpr int64_t kPatience = 10 * 1000;
    auto finished = [this, now](size_t i) {
        return i >= m_sites.size() || !m_sites[i].browser->Busy() || now - m_sites[i].firstLoadStarted > kPatience;
    };
    m_firstLoadsUnderWay.erase(std::remove_if(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), finished),
                               m_firstLoadsUnderWay.end());
    // The page a person sees first does not share the processor with the
    // start of every other site's web process: it has it to itself until it
    // has loaded, or for a few seconds when its server is slow.
    constexpr int64_t kAlonePatience = 3 * 1000;
    if (m_loadingAlone && *m_loadingAlone < m_sites.size() && !m_sites[*m_loadingAlone].waiting) {
        const size_t shown = *m_loadingAlone;
        if (!UnderWay(shown) || now - m_sites[shown].firstLoadStarted > kAlonePatience) m_loadingAlone.reset();
    }
    const size_t limit = m_loadingAlone ? 1 : size_t(std::max(m_services.concurrentFirstLoads, 1));
    // Starting a web process holds the window up for a moment (the sandbox
    // is set up and its bus proxy waited for): one start per turn of the
    // event loop, so that the window keeps answering between them. Sites
    // started out of turn (shown, reloaded) leave the queue as they come to
    // its front.
    bool launched = false;
    while (!launched && !m_firstLoadQueue.empty() && m_firstLoadsUnderWay.size() < limit) {
        const size_t i = m_firstLoadQueue.front();
        m_firstLoadQueue.pop_front();
        if (!WaitingForFirstLoad(i)) continue;
        StartFirstLoad(i, HomeAddress(i), now);
        launched = true;
    }
    while (!m_firstLoadQueue.empty() && !WaitingForFirstLoad(m_firstLoadQueue.front())) m_firstLoadQueue.pop_front();
    const int interval = launched ? 1 : 100;
    if (m_firstLoadQueue.empty()) m_firstLoadTimer->Stop();
    else if (!m_firstLoadTimer->IsRunning() || m_firstLoadTimer->GetInterval() != interval)
        m_firstLoadTimer->Start(interval);
}

}  // namespace sites
