// Control from outside: the running program answers on the session bus
// (GDBus) under its reverse-domain id, and a later start of the program sends
// it one command there from the command line. The interface is described in
// data/tabcarousel.dbus.xml.in.
//
// Bus name N (e.g. example.quillon.tabcarousel), object path /N with dots as
// slashes (/example/quillon/tabcarousel), interface N:
//   Next(), Previous(), Select(i index), Reload(i index), ReloadAll(),
//   Pause(u seconds), Resume()
//   Sites a(ss) title, address; Current i (-1: no site);
//   Health a(sxu) state, last good load in Unix seconds (0: never), failures
//   Home(i index), HomeAll(), ReloadSettings()
//   Screenshot(u screen) -> ay png; WriteScreenshot(u screen, h file)
//   FullScreen b (read and write); Paused u seconds left (0: not paused);
//   ScreenOn b (false: off on purpose, "off (scheduled)");
//   HealthDetails a(sxuxs) Health's three, the next try in Unix seconds (0:
//   none) and the last failure in words
//   Screens a(saii) each screen's monitor, sites and site shown; NextOn(u
//   screen), PreviousOn(u), SelectOn(u, i), ReloadOn(u, i), PauseOn(u, u),
//   ResumeOn(u), SetFullScreenOn(u, b): screens count from 1 (Screenshot's
//   and WriteScreenshot's too), and the index of SelectOn and ReloadOn counts
//   that screen's sites
// Indexes count from 0. The properties announce their changes through
// org.freedesktop.DBus.Properties.PropertiesChanged with the new value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

struct RemoteSite {
    std::string title;
    std::string address;
};

// A site's state as the sites spell it: "loaded", "loading", "waiting to
// retry", "hung", "crashed".
struct RemoteSiteHealth {
    std::string state = "loading";
    int64_t lastGoodLoad = 0;  // Unix seconds; 0: never loaded well
    uint32_t failures = 0;     // since the program started
};

// A site's health with its plan: HealthDetails.
struct RemoteSiteDetails {
    std::string state = "loading";
    int64_t lastGoodLoad = 0;  // Unix seconds; 0: never loaded well
    uint32_t failures = 0;     // since the program started
    int64_t nextTry = 0;       // Unix seconds; 0: no try planned
    std::string lastFailure;   // in words; empty: none yet
    std::string extras;        // Extras: what the page gets beyond its address; empty: nothing
    int screen = 0;            // Screens: the screen that shows it, from 1; 0: not told
};

// A screen of the wall: the monitor it shows on (empty while it waits for
// its monitor), its sites (indexes of Sites) and the one it shows (-1: none).
struct RemoteScreen {
    std::string monitor;
    std::vector<int> sites;
    int current = -1;
};

enum class RemoteVerb;
// What a command for one screen came to.
enum class ScreenAnswer { Done, NoScreen, NoSite };

// A picture of what a screen shows: PNG bytes, or why there is none.
struct Screenshot {
    std::string png;
    std::string error;
};
using ScreenshotHandler = std::function<void(const Screenshot&)>;

// What the interface acts on; the application implements it. Called on the
// thread of the main loop. An index is a site's place in the site list,
// counting from 0; Select and Reload return false for an index out of range.
class ControlTarget {
public:
    virtual ~ControlTarget() = default;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual bool Select(int index) = 0;
    virtual bool Reload(int index) = 0;
    virtual void ReloadAll() = 0;
    virtual void Pause(int seconds) = 0;  // 1 or more
    virtual void Resume() = 0;

    virtual std::vector<RemoteSite> Sites() const = 0;
    virtual int Current() const = 0;  // -1: no site
    virtual std::vector<RemoteSiteHealth> Health() const = 0;

    // What the Home button does for the site at `index` (false: no such
    // site), and for every site.
    virtual bool Home(int index) = 0;
    virtual void HomeAll() = 0;
    // Reads the settings files again and applies them; throws, with the
    // reason, when it cannot.
    virtual void ReloadSettings() = 0;
    virtual bool FullScreen() const = 0;
    virtual void SetFullScreen(bool fullScreen) = 0;
    // Seconds the cycle stays paused; 0 when it is not paused.
    virtual uint32_t PausedSeconds() const = 0;
    virtual std::vector<RemoteSiteDetails> HealthDetails() const = 0;
    // Every site's extras in words, header values never (empty: nothing).
    virtual std::vector<std::string> Extras() const { return {}; }
    // One entry of Health and of HealthDetails, and how many there are: a
    // change of one site is told at the cost of that site alone.
    virtual size_t HealthCount() const { return Health().size(); }
    virtual RemoteSiteHealth HealthOf(size_t index) const { return Health().at(index); }
    virtual RemoteSiteDetails DetailsOf(size_t index) const { return HealthDetails().at(index); }
    // False while the display is off on purpose.
    virtual bool ScreenOn() const { return true; }
    // The screens, the first first.
    virtual std::vector<RemoteScreen> Screens() const { return {}; }
    // A command for screen `screen` (from 1): Next, Previous, Select and
    // Reload (`argument`: the place among that screen's sites, from 0),
    // Pause (seconds), Resume, FullScreen (`argument` 1: on, 0: off).
    virtual ScreenAnswer OnScreen(int screen, RemoteVerb verb, int argument);
    // How many screens the display has, 1 or more.
    virtual int ScreenCount() const { return 1; }
    // A picture of the window of screen `screen` (here from 0, below
    // ScreenCount; the bus's Screenshot counts from 1) as it shows now, taken
    // without waiting for it: `done` is called once, from the main loop,
    // within 2 s (with an error when the picture did not come in time).
    virtual void TakeScreenshot(int screen, ScreenshotHandler done) = 0;
};

// The running program's end. There is no method that takes an address: no
// one outside can make the display show a site its user did not add. Who may
// call is the session bus's own rule (only processes of the same user reach
// it); nothing more is checked here.
class ControlBus {
public:
    ControlBus();
    ~ControlBus();
    ControlBus(const ControlBus&) = delete;
    ControlBus& operator=(const ControlBus&) = delete;

    // Exports the object and takes the bus name, answering from the thread-
    // default main context (the GUI's main loop). False, logged once, when
    // there is no session bus or another process owns the name: the program
    // then runs without outside control. `target` must outlive this object.
    bool Start(const std::string& busName, ControlTarget& target);

    // The application calls these after the site list, the shown site or a
    // site's health changed; each sends the property's new value. The site
    // list and the health are told once per turn of the main loop, however
    // many changes came in it.
    void NotifySitesChanged();
    void NotifyCurrentChanged();
    // Health and HealthDetails, in one signal: of every site, or of one.
    void NotifyHealthChanged();
    void NotifyHealthChanged(size_t site);
    void NotifyFullScreenChanged();
    void NotifyPausedChanged();
    void NotifyScreenOnChanged();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// One command of the command line for the running copy.
// FullScreen sets the property FullScreen to true.
enum class RemoteVerb { Next, Previous, Select, Reload, ReloadAll, Pause, Resume, ReloadSettings, FullScreen };

struct RemoteCommand {
    RemoteVerb verb = RemoteVerb::Next;
    int argument = 0;  // Select, Reload: the index from 0; Pause: seconds
    // The screen it is for, from 1: the interface's methods that take one
    // (NextOn, SelectOn, ...), where the index counts that screen's sites,
    // and the screen of a screenshot. 0: none named; the methods without, as
    // before there were screens (a screenshot: screen 1).
    int screen = 0;
};

// The D-Bus method name of a verb ("Next", "Select", ...).
const char* RemoteMethodName(RemoteVerb verb);

// The object path of a bus name: "/" and the name with dots as slashes.
std::string RemoteObjectPath(const std::string& busName);

// Calls the command on the copy that owns `busName`, waiting at most 5 s.
// 0 when it was done; 1 with `message` for the user ("Tab Carousel is not
// running", or why the copy refused) otherwise.
int SendRemoteCommand(const std::string& busName, const RemoteCommand& command, std::string& message);

// Saves the running copy's picture of `screen` (from 1) in the file at
// `path`: written whole next to it and renamed into place, so that a failed
// picture leaves no half-written file. 0 when saved; 1 with `message` as
// SendRemoteCommand says it.
int SaveRemoteScreenshot(const std::string& busName, int screen, const std::string& path, std::string& message);

// Reads the Sites and HealthDetails of the copy that owns `busName`, waiting
// at most 5 s each. 0 when read; 1 with `message` as SendRemoteCommand says it.
// With `screenOn`, ScreenOn as well (true from a copy that does not tell it);
// with `screens`, the Screens too (none from a copy without them), and each
// site's screen in its details.
int ReadRemoteStatus(const std::string& busName, std::vector<RemoteSite>& sites,
                     std::vector<RemoteSiteDetails>& details, std::string& message, bool* screenOn = nullptr,
                     std::vector<RemoteScreen>* screens = nullptr);

}  // namespace desktop
