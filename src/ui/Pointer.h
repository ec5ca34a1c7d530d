// Hiding the mouse pointer over a window and everything in it, web pages
// included (a wall display in full screen shows no pointer while nobody
// moves the mouse).
#pragma once

#include <wx/timer.h>

#include <memory>

class wxWindow;

namespace ui {

// Hides the pointer over `window` and all its child windows, or shows it again.
void HidePointer(wxWindow* window, bool hide);

// The pointer of a window in full screen: hidden after a while without
// movement, shown again when it moves.
class PointerHider {
public:
    PointerHider(wxWindow* window, std::unique_ptr<wxTimer> timer);
    // The pointer moved (or the window entered or left full screen).
    void Moved(bool fullScreen);

private:
    wxWindow* m_window;
    std::unique_ptr<wxTimer> m_timer;
    bool m_hidden = false;
};

}  // namespace ui
