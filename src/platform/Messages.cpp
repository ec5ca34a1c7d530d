// Message boxes on wxMessageBox.
#include "platform/Messages.h"

#include "kit/KitApplication.h"

#include <wx/msgdlg.h>

namespace platform {

namespace {

class DesktopMessagesImpl : public TMessages {
public:
    void Information(const wxString& text) override {
        wxMessageBox(text, kit::ApplicationTitle(), wxOK | wxICON_INFORMATION);
    }
    void Plain(const wxString& text) override {
        wxString shown = text;
        shown.Replace("\n\r", "\n");  // a line feed + carriage return pair is one break
        wxMessageBox(shown, kit::ApplicationTitle(), wxOK | wxCENTRE);
    }
    void Error(const wxString& text) override {
        wxMessageBox(text, kit::ApplicationTitle(), wxOK | wxICON_ERROR);
    }
};

}  // namespace

TMessages& DesktopMessages() {
    static DesktopMessagesImpl messages;
    return messages;
}

}  // namespace platform
