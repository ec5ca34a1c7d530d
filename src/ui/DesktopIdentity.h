// How the program names itself to the desktop (the X window class and the
// Wayland application id), so that its menu entry, its icon and its windows
// in the task bar belong together.
#pragma once

class wxTopLevelWindow;

namespace ui {

// Call before the first window is shown.
void SetDesktopIdentity(const char* id);

// Both parts of a window's X class (instance and class) become `id`; call
// before the window is first shown.
void SetWindowClass(wxTopLevelWindow* window, const char* id);

}  // namespace ui
