// The window frame of a dialog: a title bar with the close box only, never a
// minimise or maximise button, whatever the window manager would offer for
// a resizable window.
#pragma once

class wxTopLevelWindow;

namespace ui {

// Call once, before the window is first shown.
void UseDialogFrame(wxTopLevelWindow* window);

}  // namespace ui
