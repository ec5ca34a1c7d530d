// The sites' own style files ([Sites] Style): read when a page needs them,
// watched the way the settings files are, and read again when one changes,
// so the next load of the page has the new style. A file that cannot be read
// is said once in the log, and the page loads without it.
#pragma once

#include "settings/Settings.h"
#include "web/Browser.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace settings {
class SettingsWatcher;
}

namespace sites {

class PageStyles {
public:
    // `changed` is told when a watched file changed on disk.
    explicit PageStyles(std::function<void()> changed);
    ~PageStyles();
    PageStyles(const PageStyles&) = delete;
    PageStyles& operator=(const PageStyles&) = delete;

    // The style sheet in `path`: empty when it cannot be read.
    std::string Sheet(const wxString& path);
    // Watches these files from now on, and no others.
    void Watch(const std::vector<wxString>& paths);

    static constexpr size_t kSizeLimit = 1024 * 1024;

private:
    void Changed(const std::vector<std::string>& files);

    std::function<void()> m_changed;
    std::map<wxString, std::string> m_sheets;  // as read last, of the files that could be read
    std::set<wxString> m_told;                 // files said to be unreadable, until they read again
    std::vector<wxString> m_watched;
    std::unique_ptr<settings::SettingsWatcher> m_watcher;
};

// What the page of site `index` gets from the settings; `home` is the site's
// address as the page loads it.
// What a site's page gets beyond its address, for people: "Style
// /etc/wall.css; Scroll 200 px/s; Headers Authorization, X-Team; Certificate
// /etc/ssl/build.pem". Header values never; empty when nothing.
wxString ExtrasText(const settings::Site& site);

web::PageExtras PageExtrasFor(const settings::Settings& settings, size_t index, const wxString& home,
                              PageStyles& styles);

}  // namespace sites
