// Names for the accessibility tree where wx gives a widget none: a widget
// that wx draws itself (the site grid) is otherwise a nameless panel to a
// screen reader.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace ui {

void SetAccessibleName(wxWindow* window, const wxString& name);
// What a screen reader says of the widget beyond its name.
void SetAccessibleDescription(wxWindow* window, const wxString& description);

}  // namespace ui
