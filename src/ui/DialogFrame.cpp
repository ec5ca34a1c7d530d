// Through GDK's window functions and decorations (the Motif hints every X
// window manager reads); wx leaves them to the window manager's defaults.
#include "ui/DialogFrame.h"

#include <wx/app.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

namespace ui {

namespace {

void ApplyFrame(GtkWidget* widget, gpointer data) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;
    const bool resizable = GPOINTER_TO_INT(data) != 0;
    gdk_window_set_functions(window, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE | (resizable ? GDK_FUNC_RESIZE : 0)));
    gdk_window_set_decorations(window, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU |
                                                       (resizable ? GDK_DECOR_RESIZEH : 0)));
}

}  // namespace

void UseDialogFrame(wxTopLevelWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget) return;
    gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_DIALOG);
    // A dialog of the main window: window managers keep it above that window
    // and offer no minimise button for it (some ignore the hint above).
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (main && main != window && main->GetHandle()) {
        gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(main->GetHandle()));
    }
    gpointer resizable = GINT_TO_POINTER(window->HasFlag(wxRESIZE_BORDER) ? 1 : 0);
    if (gtk_widget_get_realized(widget)) ApplyFrame(widget, resizable);
    g_signal_connect(widget, "realize", G_CALLBACK(ApplyFrame), resizable);
}

}  // namespace ui
