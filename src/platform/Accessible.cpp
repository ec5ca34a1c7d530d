// Accessible names through ATK, the GTK side of the accessibility tree.
#include "platform/Accessible.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace platform {

void SetAccessibleName(wxWindow* window, const wxString& name) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (accessible) atk_object_set_name(accessible, name.utf8_str());
}

}  // namespace platform
