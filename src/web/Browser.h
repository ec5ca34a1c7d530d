// The web browser control every site is shown in: what the site set calls
// on a browser, behind an interface so tests can pass a fake. The real one,
// WebKitBrowser, is a WebKitGTK view of our own in a wx native window.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class wxWindow;
typedef struct _cairo_surface cairo_surface_t;

namespace web {

// What a page not made for a wall gets from its site's settings. The site's
// origin is its address's scheme, host and port: the style sheet and the
// headers go to that origin's frames and requests alone.
struct PageExtras {
    wxString address;        // the site's own address
    std::string styleSheet;  // CSS added as the user's style sheet; empty: none
    int scrollSpeed = 0;     // pixels per second; 0: the page is left as it is
    int pauseSeconds = 60;   // how long a person's input in the page stops the scrolling
    std::vector<std::pair<std::string, std::string>> headers;
    wxString certificateFile;  // a PEM certificate the site's host may present; empty: none

    bool operator==(const PageExtras& other) const {
        return address == other.address && styleSheet == other.styleSheet && scrollSpeed == other.scrollSpeed &&
               pauseSeconds == other.pauseSeconds && headers == other.headers &&
               certificateFile == other.certificateFile;
    }
    bool operator!=(const PageExtras& other) const { return !(*this == other); }
};

// How every page reaches the web.
struct NetworkProxy {
    enum class Mode { System, None, Custom };
    Mode mode = Mode::System;
    std::string address;  // Custom: the proxy's address as given, user and password included
    std::string host;     // ... its host and port, which a request for credentials must name
    int port = 0;
    std::string user, password;
    std::vector<std::string> ignore;  // hosts and networks reached directly
};

class Browser {
public:
    // Progress < ProgressMax exactly while a load is under way; every load,
    // a failed one too, ends with an event where Progress == ProgressMax.
    using ProgressHandler = std::function<void(Browser* sender, int progress, int progressMax)>;
    // What a page does that its site may have to recover from.
    enum class HealthEvent {
        Loaded,        // a load finished well
        LoadFailed,    // a load failed: server down, name, refused, timeout, certificate
        ProcessEnded,  // the page's process ended: crash, memory limit, killed
        Unresponsive,  // the page's process stopped answering
        Responsive,    // ... and answers again
    };
    using HealthHandler = std::function<void(Browser* sender, HealthEvent event)>;
    // Why the page's process ended, for the log and for a person asking.
    enum class EndReason {
        Crashed,      // it crashed, or something outside ended it
        MemoryLimit,  // it went beyond the memory limit
        EndedByUs,    // it stopped answering and was ended
    };

    virtual ~Browser() = default;

    virtual wxWindow* Window() = 0;
    virtual void SetOnProgressChange(ProgressHandler handler) = 0;
    virtual void SetOnHealthChange(HealthHandler handler) = 0;
    // No windows of the engine's own: dialogs are answered, new windows load here.
    virtual void SetSilent(bool silent) = 0;
    // A locked screen's page: its context menu keeps back, forward and reload.
    virtual void SetRestricted(bool restricted) = 0;
    virtual void Navigate(const wxString& address) = 0;
    virtual void GoBack() = 0;     // raises when there is no history that way
    virtual void GoForward() = 0;  // raises when there is no history that way
    virtual void Reload() = 0;     // raises when the page cannot be reloaded
    virtual void Stop() = 0;
    // Ends the page's process (a hung page); ProcessEnded follows.
    virtual void TerminateProcess() = 0;
    // Ends the page's process for holding more memory than allowed, with
    // every site that shares it; ProcessEnded follows, the reason MemoryLimit.
    virtual void EndForMemory() = 0;
    // Asks the page's process a trivial question. One still unanswered at the
    // next call reports Unresponsive; its late answer reports Responsive.
    virtual void Probe() = 0;
    virtual wxString LocationURL() const = 0;
    virtual wxString LocationName() const = 0;
    virtual bool Busy() const = 0;
    // Why the process ended at the last ProcessEnded event.
    virtual EndReason LastEndReason() const = 0;
    // The page's zoom in percent (100: as the page is designed); it stays
    // when the page reloads or navigates.
    virtual void SetZoom(int percent) = 0;
    // Called when a person moves the pointer, clicks, scrolls or types in the
    // page. The page sees the input as ever; the program's own keys are
    // taken before the page gets them, by the window.
    using InputHandler = std::function<void()>;
    virtual void SetOnUserInput(InputHandler handler) = 0;
    // What the engine said when the last load failed (empty before any failure).
    virtual wxString LastLoadError() const = 0;
    // The memory the page's web process holds now, in bytes; 0 when unknown.
    virtual long long ProcessMemory() const = 0;
    // The id of the web process the page runs in (0: not known yet); pages
    // that share a process report the same one.
    virtual int WebProcessId() const { return 0; }
    // True when `window` is this browser's window or lies inside it.
    virtual bool Contains(const wxWindow* window) const = 0;
    // A one-line banner across the bottom edge of the page, over it and not
    // part of it, in the program's font ("Offline since 11:30 · next try
    // 11:32"); shown again, it takes the new text. HideBanner takes it away.
    virtual void ShowBanner(const wxString& text) = 0;
    virtual void HideBanner() = 0;
    // The site's extras; a style sheet or scrolling that changed takes
    // effect at the page's next load, headers with its next request.
    virtual void SetPageExtras(const PageExtras& extras) = 0;
    // A picture of the part of the page on screen, as the engine painted it,
    // with the banner over it when one shows: an image surface the handler
    // may reference to keep, or null with why there is none. Called once,
    // later, from the main loop.
    using PictureHandler = std::function<void(cairo_surface_t* picture, const wxString& error)>;
    virtual void TakePicture(PictureHandler done) { done(nullptr, "This page cannot be pictured."); }
};

// `shareProcessWith`, when given, is a browser whose web process the new one
// shares (a machine with many sites runs fewer processes); null for a
// process of its own.
using BrowserFactory = std::function<std::unique_ptr<Browser>(wxWindow* parent, Browser* shareProcessWith)>;

// Creates WebKit browsers.
BrowserFactory WebKitBrowserFactory();

// The memory limit of every web process in MB (0 or less: the engine's own
// handling). The engine takes it once: only a call before the first browser
// is made counts.
void SetWebProcessMemoryLimit(int megabytes);

// The proxy of every page, from now on.
void SetNetworkProxy(const NetworkProxy& proxy);

// Process-wide engine settings, made once before the first browser exists.
// Without a GPU, WebKit's compositing mode renders every page a second time
// in software and costs some 35 MB more per site; it is switched off then,
// unless WEBKIT_DISABLE_COMPOSITING_MODE was set by the user.
// `renderNodes` is the folder of the GPU render nodes. An accessibility bus
// that has ended, named by AT_SPI_BUS_ADDRESS or the X display, is left out
// of the pages (and logged), for the engine's sandbox would fail on it.
void PrepareBrowserEngine(const wxString& renderNodes = "/dev/dri");

}  // namespace web
