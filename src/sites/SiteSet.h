// The running sites: one SiteRuntime per site of the settings, in the order
// of the site list. The set is the only owner of a site: its browser, its
// health, the banner over its page and what its page last said. It makes a
// site's browser when the site needs one, starts the sites' first loads a few
// at a time, reloads, recovers pages that failed,
// ends the process of a page that hangs, and announces every change of a site
// once, from here, with a snapshot of the site: a listener never reads the
// set again.
#pragma once

#include "desktop/Clock.h"
#include "settings/Settings.h"
#include "sites/SiteBrowser.h"
#include "sites/SiteHealth.h"
#include "sites/SiteRules.h"
#include "web/Browser.h"

#include <wx/timer.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class wxWindow;

namespace sites {

class PageStyles;

// Everything a running site has beyond its settings.
struct SiteRuntime {
    std::unique_ptr<SiteBrowser> browser;  // its engine's browser made when its first load is due
    SiteHealth health;
    bool waiting = false;           // its first load waits for its turn
    int64_t firstLoadStarted = -1;  // when its first load began
    int sinceReload = 0;            // seconds since its last timed reload
    wxString loadError;             // the engine's words at its last failed load
    // Whether its last good page is still there to show when it cannot be
    // reached, and the offline banner over that page (empty: none).
    bool pageKept = false;
    wxString banner;
};

// What people are told about a site, taken at one moment.
struct SiteSnapshot {
    size_t index = 0;
    wxString title;        // as the settings name it
    wxString home;         // its address in the settings
    wxString location;     // where its page is now, as the page reports it
    wxString pageTitle;    // what its page calls itself
    bool loading = false;  // a load is under way, or its first load still waits
    SiteHealth health;
    wxString loadError;  // the engine's words at the last failed load
    wxString banner;     // over its kept page; empty: none
    wxString extras;     // what its page gets beyond its address, in words (ExtrasText)
};

// What happened to a site, with the site as it is after it. A health event
// carries the browser's event and whether the site was in trouble before it.
// BrowserMade: the site's browser was made, and its page window is there.
struct SiteChange {
    enum class Kind { Health, LoadStarted, LoadFinished, Renamed, BrowserMade };
    Kind kind = Kind::Health;
    web::Browser::HealthEvent event = web::Browser::HealthEvent::Loaded;
    bool wasInTrouble = false;
    SiteSnapshot site;
};

// Who asked for a reload, for the log.
enum class ReloadCause { Person, Remote, Timer };

// The memory a site's web process holds, and whether other sites share it.
struct SiteMemory {
    long long bytes = 0;  // 0: not known
    bool shared = false;
};

class SiteSet {
public:
    struct Services {
        web::BrowserFactory browsers;
        desktop::Clock clock;
        // Makes the set's timers: "first loads" paces the first loads,
        // "recovery" brings a crashed page back from the event loop.
        std::function<std::unique_ptr<wxTimer>(const wxString& purpose)> makeTimer;
        // The window a site's page lives in: the tab strip of its screen.
        std::function<wxWindow*(size_t site)> pageParent;
        // How long a page may stay unresponsive before its process is ended,
        // and how often every page is asked whether it still answers.
        int64_t hungLimit = 30 * 1000;
        int probeInterval = 10 * 1000;
        // How many first loads may run at once (see FirstLoadTurn).
        int concurrentFirstLoads = 20;
    };
    // `settings` outlives the set: the sites are its site list, and the set
    // is what changes a site there.
    SiteSet(settings::Settings& settings, Services services);
    ~SiteSet();

    SiteSet(const SiteSet&) = delete;
    SiteSet& operator=(const SiteSet&) = delete;

    using Listener = std::function<void(const SiteChange& change)>;
    void Listen(Listener listener) { m_listeners.push_back(std::move(listener)); }
    // A page's progress, and a person's input in a page.
    using ProgressHandler = std::function<void(size_t site, int progress, int progressMax)>;
    void SetOnProgress(ProgressHandler handler) { m_onProgress = std::move(handler); }
    using InputHandler = std::function<void(size_t site)>;
    void SetOnPageInput(InputHandler handler) { m_onPageInput = std::move(handler); }

    // Sets up every site of the settings, the old ones gone, and queues every
    // first load: the sites `shown` on screen first, the first of them alone.
    // A site's browser is made when its first load is due, or it is shown,
    // not before: a wall of thousands of sites starts with a few.
    void Build(const std::vector<size_t>& shown);
    // Follows new settings whose sites were `before`: a site whose address
    // is the same keeps its browser, its page, its banner and its web
    // process; a new one waits for its first load; a site gone ends.
    // Sites that share processes are all made anew. Zoom and the lock apply
    // to every page. Returns the place now of each site before (SIZE_MAX:
    // gone); `shown` are places before.
    std::vector<size_t> Apply(const std::vector<settings::Site>& before, const std::vector<size_t>& shown);
    // Zoom, the lock and the extras of the settings, to every page.
    void ApplyPageSettings();
    // Ends every page (the program ends): a page that never loaded is not
    // started for that, and no event of a browser reaches anyone after it.
    void Close();

    size_t Count() const { return m_sites.size(); }
    bool Empty() const { return m_sites.empty(); }
    SiteSnapshot Snapshot(size_t site) const;
    const SiteHealth& Health(size_t site) const { return m_sites.at(site).health; }
    bool InTrouble(size_t site) const { return site < m_sites.size() && m_sites[site].health.InTrouble(); }
    // The memory of every site's web process, counted once.
    std::vector<SiteMemory> Memories() const;
    // The window of a site's page (null while its browser is not made), and
    // whether `window` lies inside it.
    wxWindow* Page(size_t site) { return m_sites.at(site).browser->Window(); }
    // A picture of a site's page as the engine painted it (see web::Browser::TakePicture).
    void TakePicture(size_t site, web::Browser::PictureHandler done) {
        m_sites.at(site).browser->TakePicture(std::move(done));
    }
    bool PageContains(size_t site, const wxWindow* window) const;

    // A site's title, home address and zoom (percent; an empty entry at 100)
    // changed in the settings, and announced as Renamed where people see it.
    void Rename(size_t site, const wxString& title, const wxString& address);
    int Zoom(size_t site) const;
    void SetZoom(size_t site, int percent);

    // A reload of the site's page: a site still waiting for its first load
    // starts it now, and a page that cannot be reloaded (it never showed one)
    // loads its home instead, and false says so.
    bool Reload(size_t site, ReloadCause why);
    // Gives every page its extras from the settings as they are now (a
    // style, scrolling, headers, a certificate), and watches the style files.
    void ApplyPageExtras();
    // Where a site's Home leads: its address, read as the address box reads one.
    wxString HomeAddress(size_t site) const;
    // A navigation, which replaces a turn in the first loads still waiting.
    void Navigate(size_t site, const wxString& address);
    // A site home; one still waiting goes home when its turn comes, as it would now.
    void GoHome(size_t site);
    // A site showing another page than its home goes home; false when it was there.
    bool ReturnHome(size_t site);
    // Back and forward in the page's history: false when there is none that way.
    bool GoBack(size_t site);
    bool GoForward(size_t site);
    void Stop(size_t site);

    // The first loads: whether a site still waits for its turn; a site on
    // screen starts it now, out of turn, with the processor to itself for a while.
    bool WaitingForFirstLoad(size_t site) const;
    void Shown(size_t site);
    // Starts the first loads still waiting, as far as the limit allows.
    void FirstLoadTurn();

    // One second of recovery: ends pages hung for too long and pages over
    // the memory limit, makes the reloads that are due, brings the offline
    // banners up to date, and asks every page now and then whether it still answers.
    void Tick();
    // One second of the automation of one screen's `sites`: which of them
    // reload now, and whether its next site is shown (the one at `current`
    // is shown, for `shownFor` seconds; `paused` by a person's input).
    SiteTickDue CountTick(const AutomationSettings& automation, const std::vector<size_t>& sites, int current,
                          bool paused, int& shownFor);
    // Asks every page whether it still answers.
    void Probe();
    // After the program or the machine was stopped: no page counts as silent
    // since before, and a question still unanswered counts from now.
    void ForgetUnanswered();

private:
    SiteRuntime MakeSite(size_t index);
    std::unique_ptr<web::Browser> MakeBrowser(size_t index);
    // Queues the first loads of the sites marked waiting, in site order.
    void QueueWaiting();
    bool UnderWay(size_t site) const;
    void StartFirstLoad(size_t site, const wxString& address, int64_t now);
    std::vector<size_t> Places(const std::vector<settings::Site>& before) const;
    void KeepWaiting();
    void Unhook(SiteRuntime& site);
    void Announce(size_t site, SiteChange::Kind kind, web::Browser::HealthEvent event = {}, bool wasInTrouble = false);
    void StartFirstLoadNow(size_t site, const wxString& address, bool alone = false);
    void OnHealth(web::Browser* sender, web::Browser::HealthEvent event);
    void Record(SiteRuntime& site, web::Browser::HealthEvent event);
    void OnProgress(web::Browser* sender, int progress, int progressMax);
    void ShowBanner(size_t site, web::Browser::HealthEvent event);
    void RefreshBanners();
    void Log(const SiteChange& change) const;
    int IndexOf(const web::Browser* browser) const;
    int64_t Now() const { return m_services.clock.Now(); }

    settings::Settings& m_settings;
    Services m_services;
    std::vector<SiteRuntime> m_sites;
    std::vector<Listener> m_listeners;
    ProgressHandler m_onProgress;
    InputHandler m_onPageInput;
    std::unique_ptr<wxTimer> m_firstLoadTimer;  // runs while first loads wait
    std::unique_ptr<wxTimer> m_recoverNow;      // once, after a page's process ended
    std::deque<size_t> m_firstLoadQueue;        // sites, in loading order; some may no longer wait
    std::unique_ptr<PageStyles> m_styles;
    std::vector<size_t> m_firstLoadsUnderWay;
    std::optional<size_t> m_loadingAlone;  // a site on screen, while its first load runs alone
    int64_t m_lastProbe = -1;              // when the pages were last asked
    int64_t m_probeAskedAt = -1;           // while asking: the question before
};

}  // namespace sites
