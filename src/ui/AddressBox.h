// The address box: it shows an address as the page reports it (paths,
// queries and tokens are case-sensitive). While a person types in it, the
// typed text stays; the page's address comes back when the box loses the
// focus or Esc is pressed there, as in every browser.
#pragma once

#include <wx/textctrl.h>

namespace ui {

class AddressBox : public wxTextCtrl {
public:
    AddressBox(wxWindow* parent, const wxString& name);

    // The address the page reports now; shown unless a person is typing.
    void SetPageAddress(const wxString& address);
    // Forgets what was typed (it was sent, or another site is shown): the
    // next address set shows.
    void DiscardTyped() { m_typed = false; }

private:
    void ShowPageAddress();
    void OnTyped(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnFocusLost(wxFocusEvent& event);

    wxString m_pageAddress;
    bool m_typed = false;  // the box holds what a person typed
};

}  // namespace ui
