// Tells the program when the machine is about to sleep and when it has woken
// up, from logind's PrepareForSleep signal on the system bus. Where there is
// no system bus or no logind, it simply never calls, and says nothing.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace desktop {

class SleepWatcher {
public:
    SleepWatcher(std::function<void()> onSleep, std::function<void()> onResume);
    ~SleepWatcher();
    SleepWatcher(const SleepWatcher&) = delete;
    SleepWatcher& operator=(const SleepWatcher&) = delete;

    // True once the signal is subscribed to (the system bus was reached).
    bool Watching() const { return m_subscription != 0; }

private:
    static void OnBus(GObject*, GAsyncResult* result, gpointer self);
    static void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer self);

    std::function<void()> m_onSleep, m_onResume;
    GCancellable* m_cancellable = g_cancellable_new();
    GDBusConnection* m_bus = nullptr;
    guint m_subscription = 0;
};

}  // namespace desktop
