// DPMS through libXext on a connection of its own, sway's output power
// through swaymsg, run without a shell.
#include "desktop/DisplayPower.h"

#include "desktop/Log.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gio/gio.h>

#include <cstdlib>
#include <iterator>
#include <utility>

namespace desktop {

namespace {

// Turns the monitors off and on in one of two ways, picked by the constructor: a sway command or
// the X server's DPMS. DisplayPower reaches both through a backend, which SystemDisplayPower fills
// with the real functions. SetOff drops a repeated request, then either forces DPMS at once or
// starts swaymsg, whose result comes later through a callback. These words are the sway
// subcommands in the order they are tried, and the one that worked is where the next request
// starts.
const char* const kSwayWords[] = {"power", "dpms"};

bool WaylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

// The X server's connection, opened once, on first need; null without one.
Display* XServer() {
    // Being static, this keeps a failed open as well: null is remembered and the server is not
    // tried again.
    static Display* display = WaylandSession() ? nullptr : XOpenDisplay(nullptr);
    return display;
}

bool DpmsOffered() {
    Display* display = XServer();
    int event = 0, error = 0;
    return display && DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
}

bool DpmsForce(bool on) {
    Display* display = XServer();
    if (!display) return false;
    // Forcing a level needs DPMS enabled; the server's own timeouts are
    // left as they were, and DPMS is disabled again if it was.
    static bool enabledHere = false;
    CARD16 level = 0;
    BOOL enabled = False;
    DPMSInfo(display, &level, &enabled);
    // If DPMS was disabled, turning off enables it and sets the flag, and the next turning on
    // disables it again. If it was enabled already, the flag stays false and DPMS is left enabled.
    if (!on && !enabled) enabledHere = DPMSEnable(display);
    const bool forced = DPMSForceLevel(display, on ? DPMSModeOn : DPMSModeOff);
    if (on && enabledHere) {
        DPMSDisable(display);
        enabledHere = false;
    }
    // Xlib buffers requests, so without the flush the last of them could wait until the connection
    // is next used.
    XFlush(display);
    return forced;
}

struct Running {
    DisplayPowerBackend::Done done;
};

void OnEnded(GObject* process, GAsyncResult* result, gpointer data) {
    // Takes back the holder that Run allocated, so it is freed on return; the reference from
    // starting the process is dropped below.
    std::unique_ptr<Running> running(static_cast<Running*>(data));
    GError* error = nullptr;
    const bool ok = g_subprocess_wait_check_finish(G_SUBPROCESS(process), result, &error);
    if (error) g_error_free(error);
    g_object_unref(process);
    running->done(ok);
}

void Run(const std::vector<std::string>& argv, DisplayPowerBackend::Done done) {
    std::vector<const char*> args;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    const auto flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    GSubprocess* process = g_subprocess_newv(args.data(), flags, &error);
    if (!process) {
        g_error_free(error);
        // This calls back before Run has returned, so a caller must be ready for `done` at once as
        // well as later.
        done(false);
        return;
    }
    g_subprocess_wait_check_async(process, nullptr, OnEnded, new Running{std::move(done)});
}

}  // namespace

DisplayPowerBackend SystemDisplayPower() {
    DisplayPowerBackend backend;
    backend.dpmsOffered = DpmsOffered;
    backend.dpmsForce = DpmsForce;
    backend.run = Run;
    const char* sock = std::getenv("SWAYSOCK");
    backend.sway = WaylandSession() && sock && *sock;
    return backend;
}

DisplayPower::DisplayPower(DisplayPowerBackend backend) : m_backend(std::move(backend)) {
    // Sway goes first, and DPMS is then not even asked about.
    if (m_backend.sway) m_way = Way::Sway;
    else if (m_backend.dpmsOffered && m_backend.dpmsOffered()) m_way = Way::Dpms;
}

DisplayPower::~DisplayPower() {
    *m_alive = false;
    // The display is the session's again as the program ends.
    if (m_off && m_way == Way::Dpms) m_backend.dpmsForce(true);
}

void DisplayPower::SetOff(bool off) {
    if (off == m_off) return;
    m_off = off;
    if (m_way == Way::Dpms && !m_backend.dpmsForce(!off))
        Log(LogLevel::Warning, wxString("The X server refused to turn the monitor ") + (off ? "off." : "on."));
    if (m_way == Way::Sway) SwayPower(!off, m_swayWord);
}

void DisplayPower::SwayPower(bool on, size_t word) {
    // With no shell in between, the star reaches swaymsg as it is.
    const std::vector<std::string> argv = {"swaymsg", "output", "*", kSwayWords[word], on ? "on" : "off"};
    std::weak_ptr<bool> alive = m_alive;
    m_backend.run(argv, [this, alive, on, word](bool ok) {
        // swaymsg may end after this object is gone, so nothing of `this` may be touched before
        // the check.
        if (alive.expired() || !*alive.lock()) return;
        if (ok) {
            m_swayWord = word;
            return;
        }
        // With two words, a failure of word 0 tries word 1, and a failure of word 1 ends in the
        // warning.
        if (word + 1 < std::size(kSwayWords)) {
            SwayPower(on, word + 1);
            return;
        }
        Log(LogLevel::Warning, wxString("Sway did not turn the outputs ") + (on ? "on." : "off."));
    });
}

}  // namespace desktop
