// What an operator sets for many screens at once: settings changed on disk
// (by the administrator's file, a configuration tool, an editor) and a site
// list fetched from an address, applied while the program runs; and the
// lock-down of a public screen.
#include "app/Controller.h"

#include "desktop/Application.h"
#include "desktop/Log.h"
#include "settings/SettingsWatcher.h"
#include "settings/SiteListFetcher.h"
#include "ui/HealthWindow.h"

namespace app {

// The first path in the store's list is taken as the file the program itself writes, so the list
// must not be empty. The callbacks capture this controller, and the one given to the store tests
// m_watcher because the store keeps it independently of the watcher.
void Controller::WatchSettings() {
    const std::vector<std::string> files = Store().Files();
    m_watcher = std::make_unique<settings::SettingsWatcher>(
        files, [this](const std::vector<std::string>&) { SettingsChangedOnDisk(); },
        [](const std::string& why) {
            desktop::Log(desktop::LogLevel::Warning,
                         "The settings were not read again: " + wxString::FromUTF8(why) + ". The running ones stay.");
        });
    // The program's own writes are no news.
    const std::string user = files.front();
    Store().OnWritten([this, user](const std::string&, const std::string& bytes) {
        if (m_watcher) m_watcher->Written(user, bytes);
    });
}

// Config() refers to the store's live values, which Reload changes in place. The old settings are
// therefore copied first, or there would be nothing left to compare with.
void Controller::SettingsChangedOnDisk() {
    if (m_busy) return;  // the setup dialog's OK writes what it holds, the file as read again
    const settings::Settings before = Config();
    if (!Store().Reload()) return;
    desktop::Log(desktop::LogLevel::Info, "Settings read again.");
    ApplyChangedSettings(before);
}

// Unlike a change noticed on disk, a request from outside gets its failure back as an exception.
// The fetch comes last because applying the settings may replace or remove m_siteList.
void Controller::ReloadSettings() {
    RefuseWhileBusy();
    const settings::Settings before = Config();
    if (!Store().Reload()) throw desktop::UserError("The settings file could not be read again; the log says why");
    ApplyChangedSettings(before);
    if (m_siteList) m_siteList->FetchNow();
}

// Expects the new values to be in the store already and "before" to be a separate copy of the old
// ones.
void Controller::ApplyChangedSettings(const settings::Settings& before) {
    const settings::Settings& now = Config();
    ApplyDisplaySettings();
    ApplyLock();
    // Only a changed setting counts: a program started with --fullscreen while the setting is off
    // stays in full screen when some other value changes.
    if (now.fullScreen != before.fullScreen && now.fullScreen != m_window->FullScreen()) ApplyFullScreen(now.fullScreen);
    if (sites::NeedsRebuild(before, now)) {
        ui::TabStrip& tabs = Tabs();
        // An index into the old list, so it is read before Update turns it into a place in the new
        // one.
        const size_t shown = size_t(CurrentSiteIndex());
        // The banners belong to places in the old list: gone, and told anew.
        for (size_t i = 0; i < m_banners.size() && i < m_sites->Count(); ++i)
            if (!m_banners[i].text.empty()) m_sites->Browser(i).HideBanner();
        m_banners.clear();
        // The strip lets go of its pages before Update can replace the browsers they belong to.
        tabs.SetPages({});
        const size_t place = m_sites->Update(&tabs, shown, before.sites);
        std::vector<wxString> titles;
        for (const settings::Site& site : now.sites) titles.push_back(site.title);
        tabs.SetTabs(titles);
        std::vector<wxWindow*> pages;
        for (size_t i = 0; i < m_sites->Count(); ++i) pages.push_back(m_sites->Browser(i).Window());
        tabs.SetPages(pages);
            // The old number counted in the old list and may now mean another site; -1 matches
            // none.
            m_shownSite = -1;
        SelectSite(int(place));
        if (m_remote) m_remote->NotifySitesChanged();
    } else {
        ApplyZoom();
    }
    // A fetched list also arrives here, from inside the fetcher's own callback. With these three
    // values unchanged the fetcher is left alone; restarting it would destroy it during that call.
    if (now.sitesUrl != before.sitesUrl || now.sitesUrlCA != before.sitesUrlCA ||
        now.sitesUrlSeconds != before.sitesUrlSeconds)
        StartSiteList();
}

void Controller::StartSiteList() {
    m_siteList.reset();
    m_siteListError.clear();
    if (Config().sitesUrl.empty()) return;
    settings::SiteListFetcher::Options options;
    options.address = Config().sitesUrl.utf8_string();
    options.caFile = Config().sitesUrlCA.utf8_string();
    options.cacheFile = settings::SiteListFetcher::DefaultCachePath();
    options.seconds = Config().sitesUrlSeconds;
    m_siteListHealth = sites::SiteHealth();
    auto onList = [this](const std::string& given, const std::string& source, bool) {
        m_siteListError.clear();
        const settings::Settings before = Config();
        Store().SetSiteList(wxString::FromUTF8(source), given);
        ApplyChangedSettings(before);
    };
    // A failed fetch changes only the message; the sites already running stay.
    auto onError = [this](const std::string& why) {
        m_siteListError = "Site list from " + Config().sitesUrl + ": " + wxString::FromUTF8(why);
        UpdateHealthWindow();
    };
    // Retried as an unreachable site is.
    auto plan = [this, seconds = options.seconds](bool failed, const std::string& why) -> int64_t {
        // Returns the wait in milliseconds: 300 seconds give 300000 after a success. Widening
        // before the multiplication keeps large intervals from overflowing an int.
        const int64_t now = Now();
        if (!failed) {
            m_siteListHealth.Loaded(now);
            return int64_t(seconds) * 1000;
        }
        m_siteListHealth.LoadFailed(now, wxString::FromUTF8(why));
        // At least one second: a retry due in 400 ms, or already overdue, waits 1000, one due in
        // 20000 ms waits 20000.
        return std::max<int64_t>(m_siteListHealth.ReloadDue() - now, 1000);
    };
    m_siteList = std::make_unique<settings::SiteListFetcher>(options, onList, onError, plan);
    m_siteList->Start();
}

// Works in both directions: with the setting off, the same calls lift the restriction from the
// window and every page.
void Controller::ApplyLock() {
    const bool locked = Config().locked;
    m_window->SetLocked(locked);
    for (size_t i = 0; i < m_sites->Count(); ++i) m_sites->Browser(i).SetRestricted(locked);
}

bool Controller::Locked() const { return Config().locked; }

}  // namespace app
