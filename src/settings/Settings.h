// The program's settings: display and automation options and the site list,
// held in memory from start-up to shutdown, read when the store opens and
// written back when it closes.
#pragma once

#include "settings/SettingsStore.h"

namespace settings {

class SettingsStore : public settings::SettingsStoreBase {
public:
    explicit SettingsStore(const ErrorReporter& report);
    SettingsStore(const wxString& path, const ErrorReporter& report);

    // How the sites' tabs look and where they sit; the file keeps the number.
    // Other numbers read from a file are kept as they are and change nothing.
    enum class TabView { Buttons = 0, FlatButtons = 1, TabsTop = 2, TabsBottom = 3, TabsLeft = 4, TabsRight = 5 };
    // The progress bar: hidden, above or below the tabs.
    enum class ProgressBarPlace { Hidden = 0, Top = 1, Bottom = 2 };
    // The address bar: hidden, in the toolbar row, above or below the tabs.
    enum class AddressBarPlace { Hidden = 0, ButtonRow = 1, Top = 2, Bottom = 3 };

    TabView ViewMode() const { return FViewMode; }
    void SetViewMode(TabView value) { FViewMode = value; }
    ProgressBarPlace ProgressBar() const { return FProgressBar; }
    void SetProgressBar(ProgressBarPlace value) { FProgressBar = value; }
    bool HintProgressbar() const { return FHintProgressbar; }
    void SetHintProgressbar(bool value) { FHintProgressbar = value; }
    bool HintBrowserselection() const { return FHintBrowserselection; }
    void SetHintBrowserselection(bool value) { FHintBrowserselection = value; }
    AddressBarPlace AddressBar() const { return FAddressBar; }
    void SetAddressBar(AddressBarPlace value) { FAddressBar = value; }
    settings::StringList& SiteUrls() { return FSiteUrls; }
    const settings::StringList& SiteUrls() const { return FSiteUrls; }
    settings::StringList& SiteTitles() { return FSiteTitles; }
    const settings::StringList& SiteTitles() const { return FSiteTitles; }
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
    // Up to this many sites, in order, share one web process (1 or less: a
    // process per site). Fewer processes, less memory; a crash or the memory
    // limit ends every site in the process.
    int SitesPerWebProcess() const { return FSitesPerWebProcess; }
    void SetSitesPerWebProcess(int value) { FSitesPerWebProcess = value; }

    // Per site, aligned with the titles: seconds on screen when cycling,
    // seconds between reloads (0: never) and zoom in percent. An empty entry
    // means the program-wide value (the cycle interval, the refresh interval
    // when "refresh all" is on, 100 %).
    settings::StringList& SiteShowSeconds() { return FSiteShowSeconds; }
    const settings::StringList& SiteShowSeconds() const { return FSiteShowSeconds; }
    settings::StringList& SiteReloadSeconds() { return FSiteReloadSeconds; }
    const settings::StringList& SiteReloadSeconds() const { return FSiteReloadSeconds; }
    settings::StringList& SiteZoom() { return FSiteZoom; }
    const settings::StringList& SiteZoom() const { return FSiteZoom; }
    // Makes the per-site lists as long as the site list (see AlignSiteNumbers).
    void AlignPerSiteLists();
    // Adds a site at the end, or removes site `index`, keeping every list aligned.
    void AddSite(const wxString& title, const wxString& url);
    void RemoveSite(int index);

    // Seconds cycling pauses after a person's input in the window (0: never).
    int PauseSeconds() const { return FPauseSeconds; }
    void SetPauseSeconds(int value) { FPauseSeconds = value; }
    // Whether cycling passes by the sites in trouble.
    bool CycleSkipsTroubled() const { return FCycleSkipsTroubled; }
    void SetCycleSkipsTroubled(bool value) { FCycleSkipsTroubled = value; }
    // Whether the window fills the screen with the page alone.
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool value) { FFullScreen = value; }

    int SiteCount() const { return int(FSiteTitles.size()); }

protected:
    void LoadFromRegistry() override;
    void SaveToRegistry() override;

private:
    TabView FViewMode = TabView::Buttons;
    ProgressBarPlace FProgressBar = ProgressBarPlace::Hidden;
    bool FHintProgressbar = false;
    bool FHintBrowserselection = false;
    AddressBarPlace FAddressBar = AddressBarPlace::Hidden;
    settings::StringList FSiteUrls;
    settings::StringList FSiteTitles;
    bool FTimerRefreshEnabled = false;
    bool FTimerCycleEnabled = false;
    int FTimerRefreshInterval = 0;
    int FTimerCycleInterval = 0;
    int FWebProcessMemoryLimit = 0;
    int FMaxWebProcesses = 0;
    settings::StringList FSiteShowSeconds;
    settings::StringList FSiteReloadSeconds;
    settings::StringList FSiteZoom;
    int FPauseSeconds = 0;
    bool FCycleSkipsTroubled = false;
    bool FFullScreen = false;
    int FSitesPerWebProcess = 1;
};

// Makes the two site lists usable by the browser set without losing an entry:
// a title without an address gets "about:blank", an address without a title
// gets "New", and no sites at all gives the single default site.
void RepairSiteLists(settings::StringList& titles, settings::StringList& urls);
// Makes a per-site list as long as the site list: missing entries are
// empty, extra ones go, and an entry that is not a whole number is empty.
void AlignSiteNumbers(settings::StringList& numbers, size_t count);
// What AlignSiteNumbers leaves out of the list `name`, in words for the log
// (empty: nothing).
wxString DroppedSiteNumbers(const wxString& name, const settings::StringList& numbers, size_t count);
// A site's address as entered: without a scheme it is a web address
// (http://), a path is a file, as in the address box.
wxString SiteAddress(const wxString& typed);

}  // namespace settings
