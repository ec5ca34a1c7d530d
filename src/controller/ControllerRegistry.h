// The program's settings: display and automation options and the site list,
// held in memory from start-up to shutdown, read when the store opens and
// written back when it closes.
#pragma once

#include "kit/KitControllerCustomRegistry.h"

namespace controller {

class TCRegistry : public kit::TCCustomRegistry {
public:
    explicit TCRegistry(const ErrorReporter& report);
    TCRegistry(const wxString& path, const ErrorReporter& report);

    int ViewMode() const { return FViewMode; }
    void SetViewMode(int value) { FViewMode = value; }
    int ProgressBar() const { return FProgressBar; }
    void SetProgressBar(int value) { FProgressBar = value; }
    bool HintProgressbar() const { return FHintProgressbar; }
    void SetHintProgressbar(bool value) { FHintProgressbar = value; }
    bool HintBrowserselection() const { return FHintBrowserselection; }
    void SetHintBrowserselection(bool value) { FHintBrowserselection = value; }
    int AddressBar() const { return FAddressBar; }
    void SetAddressBar(int value) { FAddressBar = value; }
    kit::StringList& SiteUrls() { return FSiteUrls; }
    const kit::StringList& SiteUrls() const { return FSiteUrls; }
    kit::StringList& SiteTitles() { return FSiteTitles; }
    const kit::StringList& SiteTitles() const { return FSiteTitles; }
    bool TimerRefreshEnabled() const { return FTimerRefreshEnabled; }
    void SetTimerRefreshEnabled(bool value) { FTimerRefreshEnabled = value; }
    bool TimerCycleEnabled() const { return FTimerCycleEnabled; }
    void SetTimerCycleEnabled(bool value) { FTimerCycleEnabled = value; }
    int TimerRefreshInterval() const { return FTimerRefreshInterval; }
    void SetTimerRefreshInterval(int value) { FTimerRefreshInterval = value; }
    int TimerCycleInterval() const { return FTimerCycleInterval; }
    void SetTimerCycleInterval(int value) { FTimerCycleInterval = value; }

    // Each web process's memory limit in MB; 0 or less leaves it to the engine.
    int WebProcessMemoryLimit() const { return FWebProcessMemoryLimit; }
    void SetWebProcessMemoryLimit(int value) { FWebProcessMemoryLimit = value; }
    // Sites beyond this many share web processes (0 or less: no limit).
    int MaxWebProcesses() const { return FMaxWebProcesses; }
    void SetMaxWebProcesses(int value) { FMaxWebProcesses = value; }

    int SiteCount() const { return int(FSiteTitles.size()); }

protected:
    void LoadFromRegistry() override;
    void SaveToRegistry() override;

private:
    int FViewMode = 0;
    int FProgressBar = 0;
    bool FHintProgressbar = false;
    bool FHintBrowserselection = false;
    int FAddressBar = 0;
    kit::StringList FSiteUrls;
    kit::StringList FSiteTitles;
    bool FTimerRefreshEnabled = false;
    bool FTimerCycleEnabled = false;
    int FTimerRefreshInterval = 0;
    int FTimerCycleInterval = 0;
    int FWebProcessMemoryLimit = 0;
    int FMaxWebProcesses = 0;
};

// Makes the two site lists usable by the browser set without losing an entry:
// a title without an address gets "about:blank", an address without a title
// gets "New", and no sites at all gives the single default site.
void RepairSiteLists(kit::StringList& titles, kit::StringList& urls);

}  // namespace controller
