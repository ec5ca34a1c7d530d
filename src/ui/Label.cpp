// Text labels with a stored hint.
#include "ui/Label.h"

#include <gtk/gtk.h>

namespace ui {

Label::Label(wxWindow* parent, const wxString& caption, const wxPoint& pos, const wxSize& size, long style,
             const wxString& name)
    : wxGenericStaticText(parent, wxID_ANY, caption, pos, size, style, name) {
    // A virtual call made while the base is under construction cannot reach this class's SetLabel,
    // so the first caption is published here.
    UpdateAccessible();
}

void Label::SetLabel(const wxString& label) {
    wxGenericStaticText::SetLabel(label);
    UpdateAccessible();
}

void Label::UpdateAccessible() {
    GtkWidget* widget = GetHandle();
    if (!widget) return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_LABEL);
    // GetLabelText drops the mnemonic marks: a caption "&Open" is announced as "Open".
    atk_object_set_name(accessible, GetLabelText().utf8_str());
}

void Label::SetLook(const wxColour& colour, bool underlined) {
    // GetFont returns a copy, so the underline takes effect only once SetFont hands it back.
    wxFont font = GetFont();
    font.SetUnderlined(underlined);
    SetFont(font);
    SetForegroundColour(colour);
    Refresh();
}

}  // namespace ui
