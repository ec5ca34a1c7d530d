// Signals through g_unix_signal_add; modal states closed through wx for our
// dialogs and through GTK for message boxes (gtk_dialog_run) and menus.
#include "ui/Ending.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace ui {

namespace {

bool g_endRequested = false;

struct SignalHandler {
    std::function<void(int)> onSignal;
    int signal;
};

gboolean OnUnixSignal(gpointer data) {
    auto* handler = static_cast<SignalHandler*>(data);
    g_endRequested = true;
    if (handler->onSignal) handler->onSignal(handler->signal);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void InstallEndSignals(std::function<void(int signal)> onSignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Lives as long as the process: the source is never removed.
        auto* handler = new SignalHandler{onSignal, signal};
        g_unix_signal_add(signal, OnUnixSignal, handler);
    }
}

bool EndRequested() { return g_endRequested; }

bool EndModalStates() {
    bool found = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            found = true;
        }
    }
    // Message boxes run in gtk_dialog_run, and pop-up menus in GTK's grab of
    // their own: neither is known to wx as a modal window.
    GList* toplevels = gtk_window_list_toplevels();
    g_list_foreach(
        toplevels, [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget) && gtk_window_get_modal(GTK_WINDOW(widget))) {
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
            found = true;
        }
        GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) {
            gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
            found = true;
        }
    }
    g_list_free_full(toplevels, g_object_unref);
    return found;
}

}  // namespace ui
