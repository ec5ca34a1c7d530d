// The dark screen's window.
#include "ui/DarkCover.h"

#include "ui/Pointer.h"

#include <wx/display.h>
#include <wx/panel.h>

#include <utility>

namespace ui {

DarkCover::DarkCover(wxWindow* over, std::function<void()> onInput)
    : wxFrame(nullptr, wxID_ANY, "Screen off", wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR, "frmScreenOff"),
      m_over(over),
      m_onInput(std::move(onInput)) {
    SetBackgroundColour(*wxBLACK);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_NONE, "dark");
    m_panel->SetBackgroundColour(*wxBLACK);
    const wxEventType input[] = {wxEVT_KEY_DOWN, wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN,
                                 wxEVT_MOUSEWHEEL};
    for (wxWindow* window : {static_cast<wxWindow*>(this), m_panel})
        for (wxEventType type : input) window->Bind(type, &DarkCover::OnInput, this);
}

void DarkCover::OnInput(wxEvent&) {
    // Called late (after the event's own handling), so the cover may go meanwhile.
    CallAfter([this] {
        if (m_onInput) m_onInput();
    });
}

void DarkCover::Cover(bool covered) {
    if (!covered) {
        if (Covered()) Hide();
        return;
    }
    if (Covered()) {
        // A window shown since (the screen's own, in full screen) may have
        // come over it: the cover goes back on top, with the keys.
        if (!IsActive()) Raise();
        return;
    }
    const int index = wxDisplay::GetFromWindow(m_over);
    const wxRect monitor = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
    SetSize(monitor);
    Show();
    ShowFullScreen(true, wxFULLSCREEN_ALL);
    HidePointer(this, true);
    Raise();
    m_panel->SetFocus();
}

}  // namespace ui
