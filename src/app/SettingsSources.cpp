// The settings files watched and the site list fetched.
#include "app/SettingsSources.h"

#include "desktop/Application.h"
#include "desktop/Log.h"
#include "settings/PageExtras.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWatcher.h"
#include "settings/SiteListFetcher.h"

#include <algorithm>

namespace app {

namespace {

// Keeps the settings store up to date from two sources: its files, which a watcher follows, and a
// site list fetched from the address the settings name. Whichever source brings news, the values
// are copied first, the store is changed, and the copy goes to the apply handler, which can
// compare old with new. Applied uses such a copy to start the fetcher anew when its address,
// certificate file, interval or proxy differs. Start sets both sources going and Stop ends both.
bool SiteListChanged(const settings::Settings& before, const settings::Settings& now) {
    return now.sitesUrl != before.sitesUrl || now.sitesUrlCA != before.sitesUrlCA ||
           now.sitesUrlSeconds != before.sitesUrlSeconds || now.proxy != before.proxy ||
           now.proxyIgnore != before.proxyIgnore;
}

}  // namespace

SettingsSources::SettingsSources(settings::SettingsStore& store, const desktop::Clock& clock, Handlers handlers)
    : m_store(store), m_clock(clock), m_handlers(std::move(handlers)) {}

SettingsSources::~SettingsSources() = default;

void SettingsSources::Start() {
    Watch();
    StartSiteList();
}

void SettingsSources::Stop() {
    m_siteList.reset();
    m_watcher.reset();
}

void SettingsSources::Watch() {
    // The list must not be empty: its first entry is taken below as the file the program itself
    // writes.
    const std::vector<std::string> files = m_store.Files();
    m_watcher = std::make_unique<settings::SettingsWatcher>(
        files, [this](const std::vector<std::string>&) { ChangedOnDisk(); },
        [](const std::string& why) { desktop::Log(desktop::LogLevel::Warning, wxString::FromUTF8(why)); });
    // The program's own writes are no news.
    const std::string& user = files.front();  // copied into the handler
    m_store.OnWritten([this, user](const std::string&, const std::string& bytes) {
        // The store keeps this handler after Stop, when the watcher is gone, hence the test.
        if (m_watcher) m_watcher->Written(user, bytes);
    });
}

void SettingsSources::ChangedOnDisk() {
    if (m_handlers.busy()) return;
    // A copy made before Reload, since afterwards the store gives the new values.
    const settings::Settings before = m_store.Values();
    // On false nothing is applied and nobody is told; ReloadNow throws the reason instead.
    if (!m_store.Reload()) return;
    desktop::Log(desktop::LogLevel::Info, "Settings read again.");
    m_handlers.apply(before);
}

void SettingsSources::ReloadNow() {
    const settings::Settings before = m_store.Values();
    wxString why;
    // Thrown before apply, so a failed reading never reaches the handlers.
    if (!m_store.Reload(&why)) throw desktop::UserError(why);
    m_handlers.apply(before);
    // A fetcher made anew for a changed address has begun already.
    if (m_siteList && !SiteListChanged(before, m_store.Values())) m_siteList->FetchNow();
}

void SettingsSources::Applied(const settings::Settings& before) {
    if (SiteListChanged(before, m_store.Values())) StartSiteList();
}

// The kept copy is forgotten just when a fetcher was running and the address is now empty. At a
// start without an address there is no fetcher yet, and the cache is left alone.
void SettingsSources::StartSiteList() {
    const settings::Settings& values = m_store.Values();
    // The list is no longer wanted: its kept copy goes with it.
    if (m_siteList && values.sitesUrl.empty())
        settings::SiteListFetcher::ForgetKept(settings::SiteListFetcher::DefaultCachePath());
    m_siteList.reset();
    // An empty text clears the error of the fetcher just dropped, also when no new one follows.
    m_handlers.siteListError(wxString());
    if (values.sitesUrl.empty()) return;
    settings::SiteListFetcher::Options options;
    options.address = values.sitesUrl.utf8_string();
    options.caFile = values.sitesUrlCA.utf8_string();
    options.cacheFile = settings::SiteListFetcher::DefaultCachePath();
    options.seconds = values.sitesUrlSeconds;
    options.proxy = settings::ReadProxy(values.proxy, values.proxyIgnore);
    // Begun afresh, so failures at the former address don't carry over into the retries of the new
    // one.
    m_siteListHealth = sites::SiteHealth();
    auto onList = [this](const std::string& given, const std::string& source, bool) {
        m_handlers.siteListError(wxString());
        const settings::Settings before = m_store.Values();
        m_store.SetSiteList(wxString::FromUTF8(source), given);
        m_handlers.apply(before);
    };
    auto onError = [this](const std::string& why) {
        m_handlers.siteListError("Site list from " + m_store.Values().sitesUrl + ": " + wxString::FromUTF8(why));
    };
    // The interval is captured by value because options ends with this method, while the fetcher
    // asks for its next time later.
    auto plan = [this, seconds = options.seconds](bool failed, const std::string& why) {
        return NextFetch(failed, why, seconds);
    };
    m_siteList = std::make_unique<settings::SiteListFetcher>(options, onList, onError, plan);
    m_siteList->Start();
}

// Gives the wait in milliseconds until the next fetch. After a success with an interval of 300
// seconds that is 300000.
int64_t SettingsSources::NextFetch(bool failed, const std::string& why, int seconds) {
    // Retried as an unreachable site is.
    const int64_t now = m_clock.Now();
    if (!failed) {
        m_siteListHealth.Loaded(now);
        return int64_t(seconds) * 1000;
    }
    m_siteListHealth.LoadFailed(now, wxString::FromUTF8(why));
    // ReloadDue is a point in time, so now is subtracted. A retry due in 400 ms, or already
    // overdue, still waits 1000 ms, which keeps failures from following each other without a
    // break.
    return std::max<int64_t>(m_siteListHealth.ReloadDue() - now, 1000);
}

}  // namespace app
