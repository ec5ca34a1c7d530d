// A screen: one main window and its tab strip, the sites it shows and the one
// shown now, the rotation from site to site, the pause after a person's
// input, and full screen. The site shown is kept here, once; every change of
// it goes through Show and is told as one change. What concerns the whole
// program (the site list, the setup, the end) the screen asks of its host.
#pragma once

#include "app/PauseClock.h"
#include "app/Shortcuts.h"
#include "desktop/Clock.h"
#include "settings/Settings.h"
#include "sites/SiteSet.h"
#include "ui/Commands.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class wxEvent;
class wxWindow;

namespace desktop {
class Shell;
}  // namespace desktop
namespace ui {
class MainWindow;
class PointerHider;
class TabStrip;
class WindowKeys;
}  // namespace ui

namespace app {

class Screen;

// What a screen asks of the application it belongs to.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // The setup dialog on its Sites page or its Display page, and the site
    // health window (or brought to the front).
    virtual void OpenSetup(bool sitesPage) = 0;
    virtual void OpenSiteHealth(Screen& from) = 0;
    // The tab menu's edits of the site list: a new site, shown on `on`; a site removed.
    virtual void AddSite(Screen& on) = 0;
    virtual void RemoveSite(size_t site) = 0;
    virtual void Exit() = 0;
    // Writes the settings now, after a change made on screen.
    virtual void SaveSettings() = 0;
    // A message for a person: in a box, but only in the log when the screen
    // is locked, for nobody may be there to press OK.
    virtual void Tell(const wxString& text) = 0;
    // The program is in a state of its own (setup dialog open, sites being made).
    virtual bool Busy() const = 0;
};

// What changed of a screen. Paused: the seconds of the pause left (a pause
// begun, counting down, ended).
enum class ScreenChange { Shown, FullScreen, Paused };

class Screen {
public:
    struct Services {
        desktop::Shell* shell = nullptr;
        const desktop::Clock* clock = nullptr;
        // Makes the screen's timers ("pointer"); plain timers when empty.
        std::function<std::unique_ptr<wxTimer>(const wxString& purpose)> makeTimer;
        // Whether the sibling program is there for the Hotlist item.
        bool hotlist = false;
        // Whether a site is in its hours now (always when empty): the
        // rotation and the first site shown pass over one that is not.
        std::function<bool(size_t site)> inHours;
    };
    Screen(ScreenHost& host, sites::SiteSet& sites, settings::Settings& settings, const Services& services);
    ~Screen();  // the window goes with it

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    ui::MainWindow& Window() const { return *m_window; }
    // The window the pages of this screen's sites live in.
    wxWindow* PageParent() const;
    using Listener = std::function<void(Screen& screen, ScreenChange change)>;
    void Listen(Listener listener) { m_listeners.push_back(std::move(listener)); }

    // The sites this screen shows, in tab order, with `shown` among them (or
    // the nearest before it); their pages are the set's as it is now.
    void SetSites(std::vector<size_t> sites, size_t shown);
    // Lets the pages go before the site set makes them anew.
    void ReleasePages();
    const std::vector<size_t>& Sites() const { return m_sites; }
    // The site of `sites` that a screen shows for `site`: that one, or the
    // one before it when it is not among them (the one that came into the
    // place of a site gone, or the last one), or the first.
    static size_t Nearest(const std::vector<size_t>& sites, size_t site);
    bool Holds(size_t site) const { return TabOf(site) >= 0; }
    // The site shown, and the one way to show another (of this screen's).
    size_t Shown() const { return m_shown; }
    void Show(size_t site);
    void ShowNext();
    void ShowPrevious();
    // Lets go of the window before the site set ends: no key, command or
    // choice of tab reaches the screen any more.
    void Detach();

    // Where the screen shows (ScreenPlace.cpp): on the desktop's monitor
    // `monitor` (an index of ui::DesktopMonitors), kept there in full screen
    // and, when `placed`, moved there out of it; or, at -1, nowhere: it
    // waits, its window hidden, its sites loading on. A screen that is not
    // placed goes where its window was (a lone screen without Monitor=).
    void SetMonitor(int monitor, bool placed);
    int Monitor() const { return m_monitor; }
    bool Waiting() const { return m_monitor < 0; }
    // Shows the window on its monitor, from now on whenever it has one.
    void Present();

    // The settings of the look, the lock and full screen.
    void ApplyDisplaySettings();
    void SetLocked(bool locked);
    bool FullScreen() const;
    void SetFullScreen(bool fullScreen);
    // F11 and the main menu: full screen on or off, the choice kept.
    void ToggleFullScreen();

    // A person's input: cycling pauses for the configured time, every further
    // input starts the wait again. A pause asked for from outside, and its end.
    void UserInput();
    bool Paused() const;
    void Pause(int seconds);
    void Resume();
    int PausedSeconds() const;

    // One second: the timed reloads of this screen's sites, the next site,
    // the way home after a while without input, and the pause shown.
    void Tick();

    // What a change of a site shows here: its tab, its hint, the address box.
    void OnSiteChange(const sites::SiteChange& change);
    void OnProgress(size_t site, int progress, int progressMax);
    // Input in a page of this screen.
    void OnPageInput();
    // The application-wide hook every event passes first, for events of this
    // screen's window; -1 lets the event go on as usual (wxApp::FilterEvent).
    bool Owns(const wxWindow* window) const;
    int OnWindowEvent(wxEvent& event);

    // What a person asks for in the window (ScreenInput.cpp).
    void RunBrowserCommand(ui::BrowserCommand command, ui::Scope scope);
    void RunSiteCommand(ui::SiteCommand command);
    void LoadTypedAddress();
    // The pointer over the tab strip: the hint describes the tab under it.
    void OnTabMouseMove(int x, int y);
    // The tab menu opens: over a tab it acts on that tab's site.
    void TabMenuOpening();
    // The program's keys, wherever the focus is in the window, a page
    // included; true when the key was one of them.
    bool ShortcutKey(const KeyPress& key);

private:
    ui::TabStrip& Tabs() const;
    int TabOf(size_t site) const;
    bool Locked() const { return m_settings.locked; }
    int64_t Now() const { return m_clock.Now(); }
    void WireWindow();
    void WireKeys();
    void Tell(ScreenChange change);
    void ShowAddress(const sites::SiteSnapshot& site);
    void RefreshTabHint();
    void ShowPauseState();
    void Rotate();
    void ReturnHome();
    bool InHours(size_t site) const { return !m_inHours || m_inHours(site); }
    size_t FirstInHours(size_t from) const;
    bool Automated() const;
    void ZoomShownSite(int direction);
    void RefreshAll(bool all);
    void StopLoading(bool all);

    ScreenHost& m_host;
    sites::SiteSet& m_siteSet;
    settings::Settings& m_settings;
    const desktop::Clock& m_clock;
    desktop::Shell& m_shell;
    ui::MainWindow* m_window = nullptr;  // destroyed with the screen
    std::vector<Listener> m_listeners;
    std::vector<size_t> m_sites;             // the sites of the tabs, in tab order
    std::unordered_map<size_t, int> m_tabs;  // the tab of each site: a change of one site finds it at once
    size_t m_shown = 0;
    int m_shownFor = 0;  // seconds the site shown has been shown, for the rotation
    PauseClock m_pause;
    int m_toldPause = 0;   // the seconds of the pause left when last told
    wxString m_actualUrl;  // the shown site's page, as it reports itself
    wxString m_actualTitle;
    int m_mouseTab = 0;  // the tab under the pointer (-1: none)
    std::unique_ptr<ui::PointerHider> m_pointer;
    std::unique_ptr<ui::WindowKeys> m_windowKeys;  // the program's keys, see WireKeys
    bool m_detached = false;
    std::function<bool(size_t site)> m_inHours;
    bool m_placed = false;           // its sites were placed once: the start is over
    int m_monitor = -1;              // see SetMonitor
    bool m_onMonitor = false;        // placed on its monitor by the wall, see SetMonitor
    bool m_fullScreenLater = false;  // full screen, for when a waiting screen's monitor comes
    bool m_presented = false;        // the program has shown its windows
};

}  // namespace app
