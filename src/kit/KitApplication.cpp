// Application title and error report text.
#include "kit/KitApplication.h"

namespace kit {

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

}  // namespace kit
