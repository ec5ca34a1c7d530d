// Process-wide facts every layer reads: the application title (which names
// the settings file, captions message boxes and fills the About box) and the
// one error type whose message a user must read.
#pragma once

#include <wx/string.h>

#include <stdexcept>

namespace desktop {

const wxString& ApplicationTitle();
void SetApplicationTitle(const wxString& title);

// An error the user reads: the application's handler shows its message.
class UserError : public std::runtime_error {
public:
    explicit UserError(const wxString& message) : std::runtime_error(message.utf8_string()), m_message(message) {}
    const wxString& Message() const { return m_message; }

private:
    wxString m_message;
};

// The text of an error report: the message with a full stop added when it
// does not already end in one.
wxString ErrorReportText(const wxString& message);

}  // namespace desktop
