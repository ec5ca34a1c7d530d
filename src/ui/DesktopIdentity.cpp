// GTK takes the window class from the program class and the application id
// from the program name.
#include "ui/DesktopIdentity.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace ui {

void SetDesktopIdentity(const char* id) {
    g_set_prgname(id);
    gdk_set_program_class(id);
}

// wx gives its windows the class (app name, display name); the desktop entry
// names the class "tabcarousel", so the display name must not be the class.
void SetWindowClass(wxTopLevelWindow* window, const char* id) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(window->GetHandle()), id, id);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace ui
