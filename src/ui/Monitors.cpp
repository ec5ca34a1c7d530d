// Monitors through GDK, named by their connectors.
#include "ui/Monitors.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <string>

namespace ui {

namespace {

constexpr guint kSettleMs = 500;

GtkWindow* GtkWindowOf(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// The connector's name: GTK 3 has it only through the screen's "plug name"
// (RandR's output under X11, xdg-output's name under Wayland, where the
// monitor's model is the maker's word, "headless" for every output of a
// headless compositor); the model, then the number, where there is none.
std::string Connector(GdkDisplay* display, int index) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gchar* plug = gdk_screen_get_monitor_plug_name(gdk_display_get_default_screen(display), index);
    G_GNUC_END_IGNORE_DEPRECATIONS
    std::string name = plug ? plug : "";
    g_free(plug);
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    const char* model = monitor ? gdk_monitor_get_model(monitor) : nullptr;
    if (name.empty() && model) name = model;
    return name.empty() ? std::to_string(index + 1) : name;
}

}  // namespace

std::vector<desktop::MonitorInfo> DesktopMonitors() {
    std::vector<desktop::MonitorInfo> monitors;
    GdkDisplay* display = gdk_display_get_default();
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        desktop::MonitorInfo info;
        info.connector = Connector(display, i);
        info.primary = monitor && gdk_monitor_is_primary(monitor);
        monitors.push_back(info);
    }
    return monitors;
}

MonitorWatcher::MonitorWatcher(std::function<void()> changed)
    : m_changed(std::move(changed)), m_display(gdk_display_get_default()) {
    if (!m_display) return;
    g_signal_connect(m_display, "monitor-added", G_CALLBACK(OnChange), this);
    g_signal_connect(m_display, "monitor-removed", G_CALLBACK(OnChange), this);
}

MonitorWatcher::~MonitorWatcher() {
    if (m_display) g_signal_handlers_disconnect_by_data(m_display, this);
    if (m_pending) g_source_remove(m_pending);
}

void MonitorWatcher::OnChange(GdkDisplay*, void*, void* self) {
    // A monitor removed is still counted while its signal runs, and under
    // Wayland a monitor is told of before the compositor has named it: the
    // list is read a moment later, once for a burst of changes.
    auto* watcher = static_cast<MonitorWatcher*>(self);
    if (watcher->m_pending) return;
    watcher->m_pending = g_timeout_add(
        kSettleMs,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<MonitorWatcher*>(data);
            w->m_pending = 0;
            if (w->m_changed) w->m_changed();
            return G_SOURCE_REMOVE;
        },
        watcher);
}

void PlaceOnMonitor(wxTopLevelWindow& window, int monitor, bool fullScreen) {
    GtkWindow* gtk = GtkWindowOf(window);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* target = display && monitor >= 0 ? gdk_display_get_monitor(display, monitor) : nullptr;
    if (!gtk || !target) return;
    if (fullScreen) {
        gtk_window_fullscreen_on_monitor(gtk, gdk_display_get_default_screen(display), monitor);
        return;
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(target, &area);
    int width = 0, height = 0;
    gtk_window_get_size(gtk, &width, &height);
    gtk_window_resize(gtk, std::min(width, area.width), std::min(height, area.height));
    gtk_window_move(gtk, area.x, area.y);
}

}  // namespace ui
