// Hiding the mouse pointer over a window and everything in it, web pages
// included (a wall display in full screen shows no pointer while nobody
// moves the mouse).
#pragma once

class wxWindow;

namespace ui {

// Hides the pointer over `window` and all its child windows, or shows it again.
void HidePointer(wxWindow* window, bool hide);

}  // namespace ui
