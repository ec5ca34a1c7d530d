// logind sends PrepareForSleep(true) before the machine suspends or
// hibernates and PrepareForSleep(false) after it resumes.
#include "desktop/SleepWatcher.h"

namespace desktop {

SleepWatcher::SleepWatcher(std::function<void()> onSleep, std::function<void()> onResume)
    : m_onSleep(std::move(onSleep)), m_onResume(std::move(onResume)) {
    g_bus_get(G_BUS_TYPE_SYSTEM, m_cancellable, OnBus, this);
}

SleepWatcher::~SleepWatcher() {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    if (m_subscription) g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    if (m_bus) g_object_unref(m_bus);
}

void SleepWatcher::OnBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    // No system bus (a container, a minimal kiosk): nothing to watch, and
    // nothing worth a line in the log. Cancelled: this object is gone.
    if (!bus) {
        g_error_free(error);
        return;
    }
    auto* self = static_cast<SleepWatcher*>(data);
    self->m_bus = bus;
    // The shared system connection would end the program if the bus went
    // away; the program lives on without it.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    self->m_subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, self, nullptr);
}

void SleepWatcher::OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    auto* self = static_cast<SleepWatcher*>(data);
    const std::function<void()>& call = sleeping ? self->m_onSleep : self->m_onResume;
    if (call) call();
}

}  // namespace desktop
