// Load and save order of the program's settings.
#include "settings/Settings.h"

#include "sites/SiteRules.h"
#include "desktop/Log.h"

#include <algorithm>
#include <utility>

namespace settings {

namespace {
const char* const kSettings = "Settings";
const char* const kSites = "Sites";
}  // namespace

SettingsStore::SettingsStore(const ErrorReporter& report) : SettingsStoreBase(report) {
    LoadFromRegistry();
}

SettingsStore::SettingsStore(const wxString& path, const ErrorReporter& report)
    : SettingsStoreBase(path, report) {
    LoadFromRegistry();
}

// The order matters for the site lists: titles and addresses are made equally long first, as their
// length is the site count the other lists are checked and cut against.
void SettingsStore::LoadFromRegistry() {
    // The number is not checked against the enumerators: a 9 in the file becomes TabView(9), and
    // SaveToRegistry writes 9 again.
    FViewMode = TabView(ReadInteger(kSettings, "ViewMode", int(TabView::TabsTop)));
    FProgressBar = ProgressBarPlace(ReadInteger(kSettings, "ProgressBar", int(ProgressBarPlace::Bottom)));
    FAddressBar = AddressBarPlace(ReadInteger(kSettings, "AddressBar", int(AddressBarPlace::ButtonRow)));
    FHintProgressbar = ReadBool(kSettings, "HintProgressBar", true);
    FHintBrowserselection = ReadBool(kSettings, "HintBrowserSelection", true);
    FTimerRefreshEnabled = ReadBool(kSettings, "TimerRefreshEnabled", false);
    FTimerCycleEnabled = ReadBool(kSettings, "TimerCycleEnabled", false);
    FTimerRefreshInterval = ReadInteger(kSettings, "TimerRefreshInterval", 120);
    FTimerCycleInterval = ReadInteger(kSettings, "TimerCycleInterval", 10);
    FWebProcessMemoryLimit = ReadInteger(kSettings, "WebProcessMemoryLimit", 1024);
    FMaxWebProcesses = ReadInteger(kSettings, "MaxWebProcesses", 64);
    FSitesPerWebProcess = ReadInteger(kSettings, "SitesPerWebProcess", 1);
    FSiteTitles = settings::CommaTextRead(ReadString(kSites, "Titles", "New"));
    FSiteUrls = settings::CommaTextRead(ReadString(kSites, "Urls", "about:blank"));
    RepairSiteLists(FSiteTitles, FSiteUrls);
    FSiteShowSeconds = settings::CommaTextRead(ReadString(kSites, "ShowSeconds", ""));
    FSiteReloadSeconds = settings::CommaTextRead(ReadString(kSites, "ReloadSeconds", ""));
    FSiteZoom = settings::CommaTextRead(ReadString(kSites, "Zoom", ""));
    for (const auto& [name, list] : {std::pair<const char*, settings::StringList*>{"ShowSeconds", &FSiteShowSeconds},
                                     {"ReloadSeconds", &FSiteReloadSeconds},
                                     {"Zoom", &FSiteZoom}}) {
        // This must run before AlignPerSiteLists, which empties or cuts the very entries to be
        // reported. With two sites and the Zoom entries 100, abc and 50, the warning names site 2
        // ("abc") and one entry too many (50).
        const wxString dropped = DroppedSiteNumbers(name, *list, FSiteTitles.size());
        if (!dropped.empty()) desktop::Log(desktop::LogLevel::Warning, dropped);
    }
    AlignPerSiteLists();
    FPauseSeconds = ReadInteger(kSettings, "PauseSeconds", 60);
    FCycleSkipsTroubled = ReadBool(kSettings, "CycleSkipsTroubled", true);
    FFullScreen = ReadBool(kSettings, "FullScreen", false);
    MarkLoaded();
}

// The group and key names must match those in LoadFromRegistry; a name changed in one place only
// would lose the setting at the next start.
void SettingsStore::SaveToRegistry() {
    WriteInteger(kSettings, "ViewMode", int(FViewMode));
    WriteInteger(kSettings, "ProgressBar", int(FProgressBar));
    WriteInteger(kSettings, "AddressBar", int(FAddressBar));
    WriteBool(kSettings, "HintProgressBar", FHintProgressbar);
    WriteBool(kSettings, "HintBrowserSelection", FHintBrowserselection);
    WriteBool(kSettings, "TimerRefreshEnabled", FTimerRefreshEnabled);
    WriteBool(kSettings, "TimerCycleEnabled", FTimerCycleEnabled);
    WriteInteger(kSettings, "TimerRefreshInterval", FTimerRefreshInterval);
    WriteInteger(kSettings, "TimerCycleInterval", FTimerCycleInterval);
    WriteInteger(kSettings, "WebProcessMemoryLimit", FWebProcessMemoryLimit);
    WriteInteger(kSettings, "MaxWebProcesses", FMaxWebProcesses);
    WriteInteger(kSettings, "SitesPerWebProcess", FSitesPerWebProcess);
    WriteString(kSites, "Titles", settings::CommaTextWrite(FSiteTitles));
    WriteString(kSites, "Urls", settings::CommaTextWrite(FSiteUrls));
    // The lists are aligned before they are written, so each has one entry per site, in plain
    // digits or empty.
    AlignPerSiteLists();
    // A list of empty entries only is written empty, as a person would.
    auto numbers = [](const settings::StringList& list) {
        // True of a list with no entries as well. Nothing is lost by writing an empty text: on
        // loading, AlignPerSiteLists fills the list up to the site count again.
        const bool empty = std::all_of(list.begin(), list.end(), [](const wxString& e) { return e.empty(); });
        return empty ? wxString() : settings::CommaTextWrite(list);
    };
    WriteString(kSites, "ShowSeconds", numbers(FSiteShowSeconds));
    WriteString(kSites, "ReloadSeconds", numbers(FSiteReloadSeconds));
    WriteString(kSites, "Zoom", numbers(FSiteZoom));
    WriteInteger(kSettings, "PauseSeconds", FPauseSeconds);
    WriteBool(kSettings, "CycleSkipsTroubled", FCycleSkipsTroubled);
    WriteBool(kSettings, "FullScreen", FFullScreen);
}

// The titles set the length for the three lists, so they must be complete before this is called.
void SettingsStore::AlignPerSiteLists() {
    for (auto* list : {&FSiteShowSeconds, &FSiteReloadSeconds, &FSiteZoom}) AlignSiteNumbers(*list, FSiteTitles.size());
}

// The five lists are parallel: one index is one site in each of them, so a new site adds an entry
// to all five.
void SettingsStore::AddSite(const wxString& title, const wxString& url) {
    FSiteTitles.push_back(title);
    FSiteUrls.push_back(url);
    for (auto* list : {&FSiteShowSeconds, &FSiteReloadSeconds, &FSiteZoom}) {
        // The title is already added, so size() - 1 is the count before it. Going from two sites
        // to three, a list is first brought to two entries; a stray third is cut and cannot become
        // the new site's value.
        AlignSiteNumbers(*list, FSiteTitles.size() - 1);
        list->push_back(wxString());
    }
}

void SettingsStore::RemoveSite(int index) {
    // The negative index must be turned away here, as the cast to size_t below would make a huge
    // number of it.
    if (index < 0 || index >= SiteCount()) return;
    for (auto* list : {&FSiteTitles, &FSiteUrls, &FSiteShowSeconds, &FSiteReloadSeconds, &FSiteZoom}) {
        // The same position is taken out of each list, or the later sites would get their
        // neighbours' times and zoom. The size is tested because a list may be shorter than the
        // titles. Removing the last site leaves the lists empty; no new site is put in here.
        if (size_t(index) < list->size()) list->erase(list->begin() + index);
    }
}

// Cuts the list to `count` entries or fills it up with empty ones, then writes each number anew in
// plain digits. What SiteNumber gives as less than 0 becomes empty, the sign for "not set".
void AlignSiteNumbers(settings::StringList& numbers, size_t count) {
    numbers.resize(count);
    for (auto& entry : numbers) {
        const int value = sites::SiteNumber(entry);
        // Only numbers below 0 are emptied. A 0 is kept, since as a reload time it means never,
        // which is not the same as not set.
        entry = value < 0 ? wxString() : wxString::Format("%d", value);
    }
}

// When AddressToLoad makes nothing of the text, the text comes back as typed, so the person's
// entry is not lost.
wxString SiteAddress(const wxString& typed) {
    const wxString address = sites::AddressToLoad(typed);
    return address.empty() ? typed : address;
}

// Changes nothing in the list and only words the warning; the result is empty when there is
// nothing to report, which the caller tests. Sites are counted from 1 for the reader, so index 1
// is "site 2".
wxString DroppedSiteNumbers(const wxString& name, const settings::StringList& numbers, size_t count) {
    wxString unreadable, extra;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // An entry beyond the last site is listed as extra whether or not it is a number, so it is
        // not reported twice.
        if (i >= count) {
            extra += (extra.empty() ? "" : ",") + numbers[i];
        } else if (!numbers[i].empty() && sites::SiteNumber(numbers[i]) < 0) {
            unreadable += wxString::Format("%s%zu (\"%s\")", unreadable.empty() ? "" : ", ", i + 1, numbers[i]);
        }
    }
    wxString text;
    if (!unreadable.empty()) text += " Not a whole number, left empty: site " + unreadable + ".";
    // The sizes are compared, not `extra` tested, because surplus entries may be empty and would
    // leave `extra` empty too.
    if (numbers.size() > count)
        text += wxString::Format(" %zu entries beyond the %zu sites left out: %s.", numbers.size() - count, count, extra);
    return text.empty() ? text : "Settings, [Sites] " + name + ":" + text;
}

// Only adds, never cuts: three titles and one address get two blank addresses, so no title is
// lost. Afterwards both lists are equally long and hold at least one site.
void RepairSiteLists(settings::StringList& titles, settings::StringList& urls) {
    // Two empty lists are equally long already, so the loops below would leave them without a
    // site.
    if (titles.empty() && urls.empty()) {
        titles.push_back("New");
        urls.push_back("about:blank");
        return;
    }
    while (urls.size() < titles.size()) urls.push_back("about:blank");
    while (titles.size() < urls.size()) titles.push_back("New");
}

}  // namespace settings
