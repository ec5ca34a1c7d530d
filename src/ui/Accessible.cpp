// Accessible names through ATK, the GTK side of the accessibility tree.
#include "ui/Accessible.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace ui {

void SetAccessibleName(wxWindow* window, const wxString& name) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (accessible) atk_object_set_name(accessible, name.utf8_str());
    // A list or tree that wx puts in a scrolled window of its own: the
    // screen reader lands on the list inside, so that one carries the name.
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* inner = gtk_bin_get_child(GTK_BIN(widget));
        AtkObject* innerAccessible = inner ? gtk_widget_get_accessible(inner) : nullptr;
        if (innerAccessible) atk_object_set_name(innerAccessible, name.utf8_str());
    }
}

void SetAccessibleDescription(wxWindow* window, const wxString& description) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (accessible) atk_object_set_description(accessible, description.utf8_str());
}

}  // namespace ui
