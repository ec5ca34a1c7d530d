// The display asleep on purpose, and awake again: DPMS on an X server that
// offers it, the compositor's own output power under sway; elsewhere nothing
// here can, and the caller's black cover is all there is. Programs run for it
// are named and given fixed arguments: no shell, nothing from outside.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

// How the display is reached; tests pass their own.
struct DisplayPowerBackend {
    // An X server with DPMS: whether it offers it, and the monitor forced
    // off or back on (false when the server refused).
    std::function<bool()> dpmsOffered;
    std::function<bool(bool on)> dpmsForce;
    // Runs a program (argv[0] looked up in PATH) and tells whether it ended well.
    using Done = std::function<void(bool ok)>;
    std::function<void(const std::vector<std::string>& argv, Done done)> run;
    // The session is sway's (its IPC socket is named).
    bool sway = false;
};

// The real ones: DPMS on the X server of $DISPLAY when the session is not
// Wayland's, swaymsg under sway.
DisplayPowerBackend SystemDisplayPower();

class DisplayPower {
public:
    enum class Way { None, Dpms, Sway };
    explicit DisplayPower(DisplayPowerBackend backend);
    ~DisplayPower();
    DisplayPower(const DisplayPower&) = delete;
    DisplayPower& operator=(const DisplayPower&) = delete;

    // Off or on; the same again does nothing.
    void SetOff(bool off);
    // How the display is put to sleep here (None: it is not).
    Way Used() const { return m_way; }

private:
    void SwayPower(bool on, size_t word);

    DisplayPowerBackend m_backend;
    Way m_way = Way::None;
    bool m_off = false;
    // Sway 1.8 and later say "power", 1.7 "dpms": the word that worked.
    size_t m_swayWord = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace desktop
