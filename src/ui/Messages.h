// Message boxes the program shows, behind an interface so tests can read
// them instead of waiting for a person.
#pragma once

#include <wx/string.h>

namespace ui {

class Messages {
public:
    virtual ~Messages() = default;
    // A modal information box with one OK button.
    virtual void Information(const wxString& text) = 0;
    // A plain box, no icon, captioned with the application title.
    virtual void Plain(const wxString& text) = 0;
    // The report of an error that left an event handler.
    virtual void Error(const wxString& text) = 0;
};

Messages& DesktopMessages();

}  // namespace ui
