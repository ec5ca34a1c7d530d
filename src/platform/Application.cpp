// Application title and error report text.
#include "platform/Application.h"

namespace platform {

namespace {
wxString& Title() {
    static wxString title;
    return title;
}
}  // namespace

const wxString& ApplicationTitle() { return Title(); }

void SetApplicationTitle(const wxString& title) { Title() = title; }

wxString ErrorReportText(const wxString& message) {
    if (message.EndsWith(".")) return message;
    return message + ".";
}

}  // namespace platform
