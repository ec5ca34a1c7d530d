// Message boxes on wxMessageBox.
#include "platform/Messages.h"

#include "platform/Application.h"
#include "platform/Ending.h"
#include "platform/Log.h"

#include <wx/msgdlg.h>

namespace platform {

namespace {

// Once the program has been asked to end, no box waits for a person: the
// text goes to the log instead.
bool Ending(const wxString& text) {
    if (!EndRequested()) return false;
    Log(LogLevel::Warning, text);
    return true;
}

class DesktopMessagesImpl : public TMessages {
public:
    void Information(const wxString& text) override {
        if (Ending(text)) return;
        wxMessageBox(text, ApplicationTitle(), wxOK | wxICON_INFORMATION);
    }
    void Plain(const wxString& text) override {
        wxString shown = text;
        shown.Replace("\n\r", "\n");  // a line feed + carriage return pair is one break
        if (Ending(shown)) return;
        wxMessageBox(shown, ApplicationTitle(), wxOK | wxCENTRE);
    }
    void Error(const wxString& text) override {
        if (Ending(text)) return;
        wxMessageBox(text, ApplicationTitle(), wxOK | wxICON_ERROR);
    }
};

}  // namespace

TMessages& DesktopMessages() {
    static DesktopMessagesImpl messages;
    return messages;
}

}  // namespace platform
