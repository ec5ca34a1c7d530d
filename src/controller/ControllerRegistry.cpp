// Load and save order of the program's settings.
#include "controller/ControllerRegistry.h"

namespace controller {

namespace {
const char* const kSettings = "Settings";
const char* const kSites = "Sites";
}  // namespace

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
    FSiteTitles = kit::CommaTextRead(ReadString(kSites, "Titles", "New"));
    FSiteUrls = kit::CommaTextRead(ReadString(kSites, "Urls", "about:blank"));
    RepairSiteLists(FSiteTitles, FSiteUrls);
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
    WriteString(kSites, "Titles", kit::CommaTextWrite(FSiteTitles));
    WriteString(kSites, "Urls", kit::CommaTextWrite(FSiteUrls));
}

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
