// The running sites: one SiteRuntime per site of the settings, holding its
// browser and its health, in the order of the site list. The set starts the
// sites' first loads a few at a time, recovers pages that failed, ends the
// process of a page that hangs, and announces every change of a site to
// whoever listens (the tabs, the address box, the health window, the bus and
// the log), once and from here.
#pragma once

#include "settings/Settings.h"
#include "sites/SiteHealth.h"
#include "sites/SiteRules.h"
#include "web/Browser.h"

#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class wxWindow;

namespace sites {

// Everything a running site has beyond its settings.
struct SiteRuntime {
    std::unique_ptr<web::Browser> browser;
    SiteHealth health;
    int sinceReload = 0;  // seconds since its last timed reload
};

// What happened to a site. A health event carries the browser's event and
// whether the site was in trouble before it.
struct SiteChange {
    enum class Kind { Health, LoadStarted, LoadFinished, Renamed };
    Kind kind = Kind::Health;
    web::Browser::HealthEvent event = web::Browser::HealthEvent::Loaded;
    bool wasInTrouble = false;
};

class SiteSet {
public:
    struct Services {
        web::BrowserFactory browsers;
        // A steady clock in milliseconds; the wall clock for the times people read.
        std::function<int64_t()> milliseconds;
        std::function<std::time_t()> wallClock;
        // Makes the set's timers: "first loads" paces the first loads,
        // "recovery" brings a crashed page back from the event loop.
        std::function<std::unique_ptr<wxTimer>(const wxString& purpose)> makeTimer;
        // How long a page may stay unresponsive before its process is ended,
        // and how often every page is asked whether it still answers.
        int64_t hungLimit = 30 * 1000;
        int probeInterval = 10 * 1000;
        // How many first loads may run at once (see FirstLoadTurn).
        int concurrentFirstLoads = 20;
    };
    // `settings` outlives the set: the sites are its site list.
    SiteSet(const settings::Settings& settings, Services services);
    ~SiteSet();

    SiteSet(const SiteSet&) = delete;
    SiteSet& operator=(const SiteSet&) = delete;

    using Listener = std::function<void(size_t site, const SiteChange& change)>;
    void Listen(Listener listener) { m_listeners.push_back(std::move(listener)); }
    // Tells every listener; the set calls it for what happens in a browser,
    // the program for a site it renamed or gave another address.
    void Announce(size_t site, const SiteChange& change);
    // A page's progress, and a person's input in a page.
    using ProgressHandler = std::function<void(size_t site, int progress, int progressMax)>;
    void SetOnProgress(ProgressHandler handler) { m_onProgress = std::move(handler); }
    void SetOnPageInput(web::Browser::InputHandler handler) { m_onPageInput = std::move(handler); }

    // Makes a browser in `parent` for every site of the settings, the old
    // ones gone, and queues every first load: `shown` first and alone.
    void Build(wxWindow* parent, size_t shown);
    // Makes the set follow new settings whose sites were `before`: a site
    // whose address is the same keeps its browser, its page and its web
    // process; a new one gets a browser and a first load; a site gone ends.
    // Sites that share processes are all made anew. Returns where the site
    // shown (`shown` of the sites before) is now, or 0 when it went.
    size_t Update(wxWindow* parent, size_t shown, const std::vector<settings::Site>& before);
    // Ends every page (the program ends): a page that never loaded is not
    // started for that, and no event of a browser reaches anyone after it.
    void Close();

    size_t Count() const { return m_sites.size(); }
    bool Empty() const { return m_sites.empty(); }
    web::Browser& Browser(size_t site) { return *m_sites.at(site).browser; }
    const web::Browser& Browser(size_t site) const { return *m_sites.at(site).browser; }
    const SiteHealth& Health(size_t site) const { return m_sites.at(site).health; }
    bool InTrouble(size_t site) const { return site < m_sites.size() && m_sites[site].health.InTrouble(); }
    std::vector<bool> Troubled() const;
    // The index of the site whose browser this is (-1: none).
    int IndexOf(const web::Browser* browser) const;
    // Whether the site's page shares its web process with another site's.
    bool SharesProcess(size_t site) const;

    // Where a site's Home leads: its address, read as the address box reads one.
    wxString HomeAddress(size_t site) const;
    // The first loads: whether a site still waits for its turn; starting it
    // now, out of turn (`alone`: it is shown, and has the processor to
    // itself for a while); and a navigation that replaces a waiting turn.
    bool WaitingForFirstLoad(size_t site) const;
    void StartFirstLoadNow(size_t site, const wxString& address, bool alone = false);
    void Navigate(size_t site, const wxString& address);
    // Starts the first loads still waiting, as far as the limit allows.
    void FirstLoadTurn();

    // One second of recovery: ends pages hung for too long and pages over
    // the memory limit, makes the reloads that are due, and asks every page
    // now and then whether it still answers.
    void Tick();
    // One second of the automation: which sites reload now, and whether the
    // next site is shown (`current` is shown, `paused` by a person's input).
    SiteTickDue CountTick(const AutomationSettings& automation, int current, bool paused);
    // Asks every page whether it still answers.
    void Probe();
    // After the program or the machine was stopped: no page counts as silent
    // since before, and a question still unanswered counts from now.
    void ForgetUnanswered();

private:
    SiteRuntime MakeSite(wxWindow* parent, size_t index);
    void OnHealth(web::Browser* sender, web::Browser::HealthEvent event);
    void OnProgress(web::Browser* sender, int progress, int progressMax);
    int64_t Now() const;

    const settings::Settings& m_settings;
    Services m_services;
    std::vector<SiteRuntime> m_sites;
    std::vector<Listener> m_listeners;
    ProgressHandler m_onProgress;
    web::Browser::InputHandler m_onPageInput;
    std::unique_ptr<wxTimer> m_firstLoadTimer;  // runs while first loads wait
    std::unique_ptr<wxTimer> m_recoverNow;      // once, after a page's process ended
    std::vector<size_t> m_waitingFirstLoads;   // site indexes, in loading order
    std::vector<size_t> m_firstLoadsUnderWay;
    std::map<size_t, int64_t> m_firstLoadStarted;  // when each first load began
    std::optional<size_t> m_loadingAlone;          // the shown site, while its first load runs alone
    int m_shown = -1;                              // the site the show counter belongs to
    int m_shownFor = 0;                            // seconds it has been shown
    int64_t m_lastProbe = -1;                      // when the pages were last asked
    int64_t m_probeAskedAt = -1;                   // while asking: the question before
};

}  // namespace sites
