// Notices through libsystemd's sd_notify, which finds the service manager's
// socket in NOTIFY_SOCKET.
#include "desktop/ServiceNotifier.h"

#include "desktop/Log.h"

#include <systemd/sd-daemon.h>

#include <cstring>

namespace desktop {

ServiceNotifier::ServiceNotifier() {
    const char* socket = g_getenv("NOTIFY_SOCKET");
    m_active = socket && *socket;
    if (!m_active) return;
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // A notice every few milliseconds would keep a processor busy for
        // nothing; no service manager needs one more often than this.
        if (usec < kShortestWatchdogUsec) {
            desktop::Log(desktop::LogLevel::Warning,
                         wxString::Format("WATCHDOG_USEC=%llu is less than 1 s; the watchdog interval is taken "
                                          "as 1 s (a notice every 500 ms).",
                                          (unsigned long long)usec));
            usec = kShortestWatchdogUsec;
        }
        // Half the interval, so one late turn of the loop is no restart.
        m_watchdogMilliseconds = guint(usec / 2000);
        m_watchdog = g_timeout_add(m_watchdogMilliseconds, OnWatchdog, this);
    }
}

ServiceNotifier::~ServiceNotifier() {
    if (m_watchdog) g_source_remove(m_watchdog);
}

void ServiceNotifier::Ready() { Send("READY=1"); }

void ServiceNotifier::Status(const std::string& text) {
    if (m_statusSent && text == m_status) return;
    m_status = text;
    m_statusSent = true;
    Send("STATUS=" + text);
}

// The watchdog notices go on while the program ends: a loop that hangs
// while ending is as stuck as any other.
void ServiceNotifier::Stopping() { Send("STOPPING=1"); }

void ServiceNotifier::Send(const std::string& state) {
    if (!m_active) return;
    const int result = sd_notify(0, state.c_str());
    if (result < 0 && !m_sendFailed) {
        m_sendFailed = true;
        desktop::Log(desktop::LogLevel::Warning,
                     wxString::Format("The service manager cannot be told how the program runs: %s",
                                      wxString::FromUTF8(std::strerror(-result))));
    }
}

gboolean ServiceNotifier::OnWatchdog(gpointer self) {
    static_cast<ServiceNotifier*>(self)->Send("WATCHDOG=1");
    return G_SOURCE_CONTINUE;
}

}  // namespace desktop
