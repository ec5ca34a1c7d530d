// Message boxes on wxMessageBox.
#include "ui/Messages.h"

#include "desktop/Application.h"
#include "ui/Ending.h"
#include "desktop/Log.h"

#include <wx/msgdlg.h>

namespace ui {

namespace {

// Once the program has been asked to end, no box waits for a person: the
// text goes to the log instead.
bool Ending(const wxString& text) {
    if (!EndRequested()) return false;
    desktop::Log(desktop::LogLevel::Warning, text);
    return true;
}

class DesktopMessagesImpl : public Messages {
public:
    void Information(const wxString& text) override {
        if (Ending(text)) return;
        wxMessageBox(text, desktop::ApplicationTitle(), wxOK | wxICON_INFORMATION);
    }
    void Plain(const wxString& text) override {
        wxString shown = text;
        shown.Replace("\n\r", "\n");  // a line feed + carriage return pair is one break
        if (Ending(shown)) return;
        wxMessageBox(shown, desktop::ApplicationTitle(), wxOK | wxCENTRE);
    }
    void Error(const wxString& text) override {
        if (Ending(text)) return;
        wxMessageBox(text, desktop::ApplicationTitle(), wxOK | wxICON_ERROR);
    }
};

}  // namespace

Messages& DesktopMessages() {
    static DesktopMessagesImpl messages;
    return messages;
}

}  // namespace ui
