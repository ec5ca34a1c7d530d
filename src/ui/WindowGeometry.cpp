// Geometry of a wx top-level window for the settings store.
#include "ui/WindowGeometry.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <cstring>

namespace ui {

namespace {

// A position asked for before the window was shown. A window manager may
// place a new window by rules of its own and ignore it; a move of a mapped
// window it honours. Where the display server places every window itself
// (Wayland), the asked position is what the window reports, so that a
// position nobody could see is never written over the stored one.
struct RequestedPosition {
    int x = 0;
    int y = 0;
};
const char* const kRequested = "tabcarousel-requested-position";

// By the display's type name: the X11 header would bring Xlib's macros
// (NormalState among them) into this file.
bool ProgramPlacesWindows() {
    GdkDisplay* display = gdk_display_get_default();
    return display && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkX11Display") == 0;
}

RequestedPosition* Requested(const wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    return widget ? static_cast<RequestedPosition*>(g_object_get_data(G_OBJECT(widget), kRequested)) : nullptr;
}

gboolean OnFirstMap(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnFirstMap), nullptr);
    auto* requested = static_cast<RequestedPosition*>(g_object_get_data(G_OBJECT(widget), kRequested));
    if (requested && ProgramPlacesWindows()) gtk_window_move(GTK_WINDOW(widget), requested->x, requested->y);
    return FALSE;
}

void RequestPosition(wxTopLevelWindow& window, int x, int y) {
    GtkWidget* widget = window.GetHandle();
    RequestedPosition* requested = Requested(window);
    if (widget && !requested) {
        requested = new RequestedPosition;
        g_object_set_data_full(G_OBJECT(widget), kRequested, requested,
                               [](gpointer data) { delete static_cast<RequestedPosition*>(data); });
        if (!gtk_widget_get_mapped(widget)) g_signal_connect(widget, "map-event", G_CALLBACK(OnFirstMap), nullptr);
    }
    if (requested) {
        requested->x = x;
        requested->y = y;
    }
    window.Move(x, y);
}

wxPoint Position(const wxTopLevelWindow& window) {
    const RequestedPosition* requested = Requested(window);
    if (requested && !ProgramPlacesWindows()) return wxPoint(requested->x, requested->y);
    return window.GetPosition();
}

}  // namespace

void CentreOnScreen(wxTopLevelWindow& window) {
    window.CentreOnScreen();
    RequestPosition(window, window.GetPosition().x, window.GetPosition().y);
}

wxString WindowGeometry::Name() const { return m_window.GetName(); }
int WindowGeometry::Top() const { return Position(m_window).y; }
int WindowGeometry::Left() const { return Position(m_window).x; }
int WindowGeometry::Width() const { return m_window.GetSize().x; }
int WindowGeometry::Height() const { return m_window.GetSize().y; }
void WindowGeometry::SetTop(int value) { RequestPosition(m_window, Position(m_window).x, value); }
void WindowGeometry::SetLeft(int value) { RequestPosition(m_window, value, Position(m_window).y); }
void WindowGeometry::SetWidth(int value) { m_window.SetSize(value, m_window.GetSize().y); }
void WindowGeometry::SetHeight(int value) { m_window.SetSize(m_window.GetSize().x, value); }
bool WindowGeometry::Sizeable() const { return m_window.HasFlag(wxRESIZE_BORDER); }
bool WindowGeometry::NormalState() const {
    return !m_window.IsMaximized() && !m_window.IsIconized() && !m_window.IsFullScreen();
}

namespace {

// Connected after GTK's own handler, so GTK has taken in the new state
// (wx's maximise event comes before, and has no counterpart for the way back).
gboolean MaximizedChanged(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
        (*static_cast<std::function<void(bool)>*>(data))((event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    return FALSE;
}

void Forget(gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); }

}  // namespace

void OnMaximizedChanged(wxTopLevelWindow& window, std::function<void(bool maximized)> changed) {
    g_signal_connect_data(window.GetHandle(), "window-state-event", G_CALLBACK(MaximizedChanged),
                          new std::function<void(bool)>(std::move(changed)), Forget, G_CONNECT_AFTER);
}

}  // namespace ui
