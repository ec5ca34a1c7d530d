// The screens of a wall in the settings file: [Sites] is the first, and
// [Screen 2], [Screen 3], ... the others, each a site group (SiteGroup.h)
// with a Monitor= of its own. A file without screen groups reads and writes
// as it always did.
#include "desktop/Log.h"
#include "settings/KeyFileText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace settings {

namespace {
const char kMonitor[] = "Monitor";
// A screen group's number is read as written by a person: "Screen 2", not
// "Screen 02"; a wall of more than 99 monitors is no wall.
const int kMostScreens = 99;
}  // namespace

wxString ScreenGroup(size_t screen) {
    return screen == 0 ? wxString(kSitesGroup) : wxString::Format("Screen %zu", screen + 1);
}

int ScreenOfGroup(const wxString& group) {
    if (group == kSitesGroup) return 0;
    wxString number;
    if (!group.StartsWith("Screen ", &number) || number.empty() || number[0] == '0' || number.length() > 2) return -1;
    for (wxUniChar c : number)
        if (c < '0' || c > '9') return -1;
    long value = 0;
    number.ToLong(&value);
    const int screen = int(value) - 1;
    return screen >= 1 && screen < kMostScreens ? screen : -1;
}

std::vector<Site> SitesOfScreen(const Settings& settings, size_t screen) {
    std::vector<Site> sites;
    for (const Site& site : settings.sites)
        if (site.screen == int(screen)) sites.push_back(site);
    return sites;
}

// The screen groups of every layer, in order from [Screen 2] on; a group
// after a missing number is not read, and the log says so.
size_t SettingsStore::ScreenCountOnFile() const {
    std::vector<int> numbers;
    for (const wxString& group : m_file->Groups()) {
        const int screen = ScreenOfGroup(group);
        if (screen >= 1) numbers.push_back(screen);
    }
    std::sort(numbers.begin(), numbers.end());
    size_t count = 1;
    for (int screen : numbers) {
        if (size_t(screen) == count) ++count;
        else if (size_t(screen) > count) {
            desktop::Log(desktop::LogLevel::Warning, "Settings, [" + ScreenGroup(size_t(screen)) +
                                                         "]: not read, for [" + ScreenGroup(count) +
                                                         "] is missing; screens are numbered "
                                                         "without a gap.");
            break;
        }
    }
    return count;
}

void SettingsStore::LoadScreens(std::vector<wxString>* warnings) {
    Settings& v = m_values;
    v.sites.clear();
    v.monitors.clear();
    const size_t count = ScreenCountOnFile();
    for (size_t screen = 0; screen < count; ++screen) {
        const wxString group = ScreenGroup(screen);
        std::vector<wxString> said;
        for (Site site : ReadSiteGroup(GroupReaderOf(group), &said)) {
            site.screen = int(screen);
            v.sites.push_back(site);
        }
        // The group's own words name [Sites]; for another group they name it.
        for (wxString& line : said) {
            if (screen > 0) line.Replace("[" + wxString(kSitesGroup) + "]", "[" + group + "]");
            warnings->push_back(line);
        }
        v.monitors.push_back(ReadString(group, kMonitor, ""));
    }
    m_screensOnFile = count;
}

// A screen removed takes its group out of the file; a group the file holds
// beyond the screens read (after a gap) is no screen removed, and stays.
void SettingsStore::WriteScreens() {
    const Settings& v = m_values;
    const size_t count = std::max<size_t>(v.monitors.size(), 1);
    for (size_t screen = 0; screen < count; ++screen) {
        const wxString group = ScreenGroup(screen);
        WriteSiteGroup(SitesOfScreen(v, screen), GroupReaderOf(group),
                       [this, group](const wxString& name, const wxString& value) { WriteString(group, name, value); });
        wxString onDisk;
        const wxString monitor = screen < v.monitors.size() ? v.monitors[screen] : wxString();
        if (!monitor.empty() || m_file->Read(group, kMonitor, &onDisk)) WriteString(group, kMonitor, monitor);
    }
    for (size_t screen = count; screen < m_screensOnFile; ++screen) m_file->RemoveGroup(ScreenGroup(screen));
    m_screensOnFile = count;
}

GroupReader SettingsStore::GroupReaderOf(const wxString& group) const {
    return [this, group](const wxString& name, wxString* value) { return m_file->Read(group, name, value); };
}

bool SettingsStore::ScreenEnforced(size_t screen) const { return m_file->Enforced(ScreenGroup(screen), "Urls"); }

}  // namespace settings
