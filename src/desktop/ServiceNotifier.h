// What the program tells the service manager when it runs as a systemd
// service (Type=notify): that it is ready, a line of status, that it is
// ending, and every half watchdog interval that its main loop still turns.
// Outside a service (no NOTIFY_SOCKET) it sends nothing and logs nothing.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>

namespace desktop {

class ServiceNotifier {
public:
    // The shortest watchdog interval taken from the service manager; a
    // shorter one is logged and taken as this.
    static constexpr uint64_t kShortestWatchdogUsec = 1000 * 1000;

    // Starts the watchdog notices when the service manager asks for them
    // (WATCHDOG_USEC, and WATCHDOG_PID naming this process if set).
    ServiceNotifier();
    ~ServiceNotifier();
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;

    // READY=1: the window is shown and the settings are read.
    void Ready();
    // STATUS=text, sent only when it differs from the last one sent.
    void Status(const std::string& text);
    // STOPPING=1: the program is ending.
    void Stopping();
    // The pace of the watchdog notices in milliseconds (half the interval the
    // service manager set); 0 when none are sent.
    guint WatchdogMilliseconds() const { return m_watchdogMilliseconds; }

private:
    void Send(const std::string& state);
    // From the default main context, so only a turning main loop (or a
    // nested one, a dialog's or a menu's) keeps the service manager content.
    static gboolean OnWatchdog(gpointer self);

    bool m_active = false;
    bool m_sendFailed = false;
    std::string m_status;
    bool m_statusSent = false;
    guint m_watchdogMilliseconds = 0;
    guint m_watchdog = 0;
};

}  // namespace desktop
