// The address box's typing kept apart from the page's address.
#include "ui/AddressBox.h"

namespace ui {

AddressBox::AddressBox(wxWindow* parent, const wxString& name)
    : wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator,
                 name) {
    Bind(wxEVT_TEXT, &AddressBox::OnTyped, this);
    Bind(wxEVT_KEY_DOWN, &AddressBox::OnKey, this);
    Bind(wxEVT_KILL_FOCUS, &AddressBox::OnFocusLost, this);
}

void AddressBox::SetPageAddress(const wxString& address) {
    m_pageAddress = address;
    // No page event replaces what a person is typing.
    if (m_typed && HasFocus()) return;
    ShowPageAddress();
}

void AddressBox::ShowPageAddress() {
    m_typed = false;
    ChangeValue(m_pageAddress);
    SetInsertionPointEnd();
}

// ChangeValue raises no text event: only typing (and pasting) comes here.
void AddressBox::OnTyped(wxCommandEvent& event) {
    event.Skip();
    m_typed = true;
}

void AddressBox::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    ShowPageAddress();
    SelectAll();
}

void AddressBox::OnFocusLost(wxFocusEvent& event) {
    event.Skip();
    if (m_typed) ShowPageAddress();
}

}  // namespace ui
