// The pointer is hidden with GDK's blank cursor on the window's own GDK
// windows and all theirs: a web page draws in child windows of its own.
#include "ui/Pointer.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace ui {

namespace {

void SetCursorDeep(GdkWindow* window, GdkCursor* cursor) {
    gdk_window_set_cursor(window, cursor);
    GList* children = gdk_window_peek_children(window);
    for (GList* child = children; child; child = child->next) SetCursorDeep(GDK_WINDOW(child->data), cursor);
}

}  // namespace

void HidePointer(wxWindow* window, bool hide) {
    if (!window || !window->GetHandle()) return;
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    if (!gdk) return;
    GdkCursor* blank = hide ? gdk_cursor_new_from_name(gdk_window_get_display(gdk), "none") : nullptr;
    SetCursorDeep(gdk_window_get_toplevel(gdk), blank);
    if (blank) g_object_unref(blank);
}

}  // namespace ui

namespace ui {

PointerHider::PointerHider(wxWindow* window, std::unique_ptr<wxTimer> timer)
    : m_window(window), m_timer(std::move(timer)) {
    m_timer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_hidden = true;
        HidePointer(m_window, true);
    });
}

void PointerHider::Moved(bool fullScreen) {
    if (m_hidden) {
        m_hidden = false;
        HidePointer(m_window, false);
    }
    if (fullScreen) m_timer->StartOnce(3000);
    else m_timer->Stop();
}

}  // namespace ui
