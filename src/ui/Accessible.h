// Names for the accessibility tree where wx gives a widget none: a widget
// that wx draws itself (the site grid) is otherwise a nameless panel to a
// screen reader.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace ui {

void SetAccessibleName(wxWindow* window, const wxString& name);

}  // namespace ui
