// A number field: a text box with up and down buttons that holds any whole
// number. Its text is read as a whole number; text that is not one reads 0.
#pragma once

#include <wx/panel.h>

#include <functional>

class wxSpinButton;
class wxTextCtrl;

namespace ui {

class NumberField : public wxPanel {
public:
    // How the field's text reads as a number is the program's rule, given here.
    using Reader = std::function<int(const wxString& text)>;
    NumberField(wxWindow* parent, const wxString& name, const wxPoint& pos, const wxSize& size, Reader reader);

    int Value() const;
    void SetValue(int value);
    wxTextCtrl* Text() const { return m_text; }

private:
    void Step(int delta);

    Reader m_reader;
    wxTextCtrl* m_text;
    wxSpinButton* m_spin;
};

}  // namespace ui
