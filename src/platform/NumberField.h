// A number field: a text box with up and down buttons that holds any whole
// number. Its text is read as a whole number; text that is not one reads 0.
#pragma once

#include <wx/panel.h>

class wxSpinButton;
class wxTextCtrl;

namespace platform {

class TNumberField : public wxPanel {
public:
    TNumberField(wxWindow* parent, const wxString& name, const wxPoint& pos, const wxSize& size);

    int Value() const;
    void SetValue(int value);
    wxTextCtrl* Text() const { return m_text; }

private:
    void Step(int delta);

    wxTextCtrl* m_text;
    wxSpinButton* m_spin;
};

}  // namespace platform
