// Where settings come from while the program runs, besides the setup dialog:
// the files, changed on disk (by the administrator, a configuration tool, an
// editor), and a site list fetched from an address. Each change is read into
// the settings store and handed to the application's one way of applying
// settings.
#pragma once

#include "desktop/Clock.h"
#include "settings/Settings.h"
#include "sites/SiteHealth.h"

#include <wx/string.h>

#include <functional>
#include <memory>

namespace settings {
class SettingsStore;
class SettingsWatcher;
class SiteListFetcher;
}  // namespace settings

namespace app {

class SettingsSources {
public:
    struct Handlers {
        // The store holds new settings; `before` were the ones in use.
        std::function<void(const settings::Settings& before)> apply;
        // A file changed while the program is in a state of its own: the
        // change waits (the setup dialog's OK writes what it holds).
        std::function<bool()> busy;
        // What is wrong with the site list changed (empty: nothing).
        std::function<void(const wxString& error)> siteListError;
    };
    SettingsSources(settings::SettingsStore& store, const desktop::Clock& clock, Handlers handlers);
    ~SettingsSources();

    SettingsSources(const SettingsSources&) = delete;
    SettingsSources& operator=(const SettingsSources&) = delete;

    // Watches the files and fetches the site list, when there is an address.
    void Start();
    // Reads the files again now and fetches the site list again; throws,
    // with the reason, when the user's file cannot be read.
    void ReloadNow();
    // The settings applied were `before`: a new address of the site list is fetched from now on.
    void Applied(const settings::Settings& before);
    // Nothing more comes in (the program ends).
    void Stop();

private:
    void Watch();
    void ChangedOnDisk();
    void StartSiteList();
    int64_t NextFetch(bool failed, const std::string& why, int seconds);

    settings::SettingsStore& m_store;
    const desktop::Clock& m_clock;
    Handlers m_handlers;
    std::unique_ptr<settings::SettingsWatcher> m_watcher;
    std::unique_ptr<settings::SiteListFetcher> m_siteList;  // when SitesUrl is set
    sites::SiteHealth m_siteListHealth;                     // its fetches, retried as a site is
};

}  // namespace app
