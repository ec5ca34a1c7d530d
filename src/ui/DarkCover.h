// The dark screen: a black window over the whole monitor a screen's window is
// on, with no pointer, that takes every key and click as a wish to see the
// screen again.
#pragma once

#include <wx/frame.h>

#include <functional>

namespace ui {

class DarkCover : public wxFrame {
public:
    // Covers the monitor of `over` when shown; `onInput` hears a key, a
    // click or a touch on it.
    DarkCover(wxWindow* over, std::function<void()> onInput);

    // Shown over the monitor as it is now, raised and given the keys (again
    // when another window took them); hidden.
    void Cover(bool covered);
    bool Covered() const { return IsShown(); }

private:
    void OnInput(wxEvent& event);

    wxWindow* m_over;
    wxWindow* m_panel;
    std::function<void()> m_onInput;
};

}  // namespace ui
