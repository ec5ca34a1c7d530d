// Load and save order of the program's settings.
#include "controller/ControllerRegistry.h"

#include "controller/ControllerMainRules.h"
#include "platform/Log.h"

#include <algorithm>
#include <utility>

namespace controller {

namespace {
// Moves the settings between the store and the fields, and keeps the site lists parallel: entry i
// of the titles, addresses, show seconds, reload seconds and zoom belongs to the same site. The
// number of titles is the reference length, so loading first repairs titles and addresses and only
// then fits the three number lists to them. Adding or removing a site touches all five lists for
// the same reason. Loading and saving name each key separately, so a renamed key must change in
// both.
const char* const kSettings = "Settings";
const char* const kSites = "Sites";
}  // namespace

// Both constructors load by themselves: while the base constructor runs, a virtual call cannot
// reach this class's override. For the same reason, an override in a class derived from this one
// would not be called here.
TCRegistry::TCRegistry(const ErrorReporter& report) : TCCustomRegistry(report) {
    LoadFromRegistry();
}

TCRegistry::TCRegistry(const wxString& path, const ErrorReporter& report)
    : TCCustomRegistry(path, report) {
    LoadFromRegistry();
}

void TCRegistry::LoadFromRegistry() {
    FViewMode = TViewMode(ReadInteger(kSettings, "ViewMode", int(TViewMode::TabsTop)));
    FProgressBar = TProgressBarPlace(ReadInteger(kSettings, "ProgressBar", int(TProgressBarPlace::Bottom)));
    FAddressBar = TAddressBarPlace(ReadInteger(kSettings, "AddressBar", int(TAddressBarPlace::ButtonRow)));
    FHintProgressbar = ReadBool(kSettings, "HintProgressBar", true);
    FHintBrowserselection = ReadBool(kSettings, "HintBrowserSelection", true);
    FTimerRefreshEnabled = ReadBool(kSettings, "TimerRefreshEnabled", false);
    FTimerCycleEnabled = ReadBool(kSettings, "TimerCycleEnabled", false);
    FTimerRefreshInterval = ReadInteger(kSettings, "TimerRefreshInterval", 120);
    FTimerCycleInterval = ReadInteger(kSettings, "TimerCycleInterval", 10);
    FWebProcessMemoryLimit = ReadInteger(kSettings, "WebProcessMemoryLimit", 1024);
    FMaxWebProcesses = ReadInteger(kSettings, "MaxWebProcesses", 64);
    FSitesPerWebProcess = ReadInteger(kSettings, "SitesPerWebProcess", 1);
    FSiteTitles = kit::CommaTextRead(ReadString(kSites, "Titles", "New"));
    FSiteUrls = kit::CommaTextRead(ReadString(kSites, "Urls", "about:blank"));
    // Must come before the number lists are handled, because it can add titles and so change the
    // count they are measured against.
    RepairSiteLists(FSiteTitles, FSiteUrls);
    FSiteShowSeconds = kit::CommaTextRead(ReadString(kSites, "ShowSeconds", ""));
    FSiteReloadSeconds = kit::CommaTextRead(ReadString(kSites, "ReloadSeconds", ""));
    FSiteZoom = kit::CommaTextRead(ReadString(kSites, "Zoom", ""));
    for (const auto& [name, list] : {std::pair<const char*, kit::StringList*>{"ShowSeconds", &FSiteShowSeconds},
                                     {"ReloadSeconds", &FSiteReloadSeconds},
                                     {"Zoom", &FSiteZoom}}) {
        // The warning has to be built before AlignPerSiteLists, which blanks or cuts off the very
        // entries that it quotes.
        const wxString dropped = DroppedSiteNumbers(name, *list, FSiteTitles.size());
        if (!dropped.empty()) platform::Log(platform::LogLevel::Warning, dropped);
    }
    AlignPerSiteLists();
    FPauseSeconds = ReadInteger(kSettings, "PauseSeconds", 60);
    FCycleSkipsTroubled = ReadBool(kSettings, "CycleSkipsTroubled", true);
    FFullScreen = ReadBool(kSettings, "FullScreen", false);
    MarkLoaded();
}

void TCRegistry::SaveToRegistry() {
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
    WriteString(kSites, "Titles", kit::CommaTextWrite(FSiteTitles));
    WriteString(kSites, "Urls", kit::CommaTextWrite(FSiteUrls));
    // SiteTitles() hands out a changeable reference, so the number of sites may have changed since
    // loading without AddSite or RemoveSite. Aligning again makes the number lists fit the titles
    // just written.
    AlignPerSiteLists();
    // A list of empty entries only is written empty, as a person would.
    auto numbers = [](const kit::StringList& list) {
        const bool empty = std::all_of(list.begin(), list.end(), [](const wxString& e) { return e.empty(); });
        return empty ? wxString() : kit::CommaTextWrite(list);
    };
    WriteString(kSites, "ShowSeconds", numbers(FSiteShowSeconds));
    WriteString(kSites, "ReloadSeconds", numbers(FSiteReloadSeconds));
    WriteString(kSites, "Zoom", numbers(FSiteZoom));
    WriteInteger(kSettings, "PauseSeconds", FPauseSeconds);
    WriteBool(kSettings, "CycleSkipsTroubled", FCycleSkipsTroubled);
    WriteBool(kSettings, "FullScreen", FFullScreen);
}

void TCRegistry::AlignPerSiteLists() {
    for (auto* list : {&FSiteShowSeconds, &FSiteReloadSeconds, &FSiteZoom}) AlignSiteNumbers(*list, FSiteTitles.size());
}

void TCRegistry::AddSite(const wxString& title, const wxString& url) {
    FSiteTitles.push_back(title);
    FSiteUrls.push_back(url);
    for (auto* list : {&FSiteShowSeconds, &FSiteReloadSeconds, &FSiteZoom}) {
        // The new title is already counted, so the list is first brought to the old length and
        // then given a blank entry. With three sites and one zoom entry, the list grows to three
        // and then to four; without this step the blank would land on the second site.
        AlignSiteNumbers(*list, FSiteTitles.size() - 1);
        list->push_back(wxString());
    }
}

// An index outside the site list is ignored.
void TCRegistry::RemoveSite(int index) {
    if (index < 0 || index >= SiteCount()) return;
    for (auto* list : {&FSiteTitles, &FSiteUrls, &FSiteShowSeconds, &FSiteReloadSeconds, &FSiteZoom}) {
        // Each list is checked on its own, since one that is shorter than the titles may have no
        // entry for this site.
        if (size_t(index) < list->size()) list->erase(list->begin() + index);
    }
}

// Brings the list to exactly `count` entries: surplus ones are cut off and absent ones added as
// empty text. Every entry is then rewritten from its parsed value, and one that SiteNumber rates
// below 0 becomes empty.
void AlignSiteNumbers(kit::StringList& numbers, size_t count) {
    numbers.resize(count);
    for (auto& entry : numbers) {
        const int value = rules::SiteNumber(entry);
        entry = value < 0 ? wxString() : wxString::Format("%d", value);
    }
}

// Blank input comes back just as it was typed, because AddressToLoad answers it with an empty
// text.
wxString SiteAddress(const wxString& typed) {
    const wxString address = rules::AddressToLoad(typed);
    return address.empty() ? typed : address;
}

// Describes what AlignSiteNumbers would discard, without changing the list; the result is empty
// when there is nothing to report. Sites are numbered from 1 in the text, so a bad entry at index
// 1 is reported as site 2. An empty entry within the site count is not a mistake and is passed
// over.
wxString DroppedSiteNumbers(const wxString& name, const kit::StringList& numbers, size_t count) {
    wxString unreadable, extra;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i >= count) {
            extra += (extra.empty() ? "" : ",") + numbers[i];
        } else if (!numbers[i].empty() && rules::SiteNumber(numbers[i]) < 0) {
            unreadable += wxString::Format("%s%zu (\"%s\")", unreadable.empty() ? "" : ", ", i + 1, numbers[i]);
        }
    }
    wxString text;
    if (!unreadable.empty()) text += " Not a whole number, left empty: site " + unreadable + ".";
    // The sizes are compared instead of testing `extra`, because a single surplus entry that is
    // itself empty leaves `extra` empty and would go unreported.
    if (numbers.size() > count)
        text += wxString::Format(" %zu entries beyond the %zu sites left out: %s.", numbers.size() - count, count, extra);
    return text.empty() ? text : "Settings, [Sites] " + name + ":" + text;
}

// Afterwards both lists have the same length, which is at least one. At most one of the two loops
// runs: three titles with one address get two more addresses.
void RepairSiteLists(kit::StringList& titles, kit::StringList& urls) {
    if (titles.empty() && urls.empty()) {
        titles.push_back("New");
        urls.push_back("about:blank");
        return;
    }
    while (urls.size() < titles.size()) urls.push_back("about:blank");
    while (titles.size() < urls.size()) titles.push_back("New");
}

}  // namespace controller
