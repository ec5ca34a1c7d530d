// Application title and error report text.
#include "desktop/Application.h"

namespace desktop {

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

}  // namespace desktop
