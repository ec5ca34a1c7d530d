// Number fields on a text box and a spin button.
#include "ui/NumberField.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>

namespace ui {

NumberField::NumberField(wxWindow* parent, const wxString& name, const wxPoint& pos, const wxSize& size, Reader reader)
    : wxPanel(parent, wxID_ANY, pos, wxDefaultSize, wxTAB_TRAVERSAL, name), m_reader(std::move(reader)) {
    m_spin = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    m_text = new wxTextCtrl(this, wxID_ANY, "0");
    m_text->SetName(name);
    // The given size is the least; a larger font gets room for as many digits.
    const int width = std::max(size.x, m_text->GetTextExtent("0000000").x);
    m_text->SetMinSize(wxSize(width, std::max(size.y, m_text->GetBestSize().y)));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_text, 1, wxEXPAND);
    sizer->Add(m_spin, 0, wxEXPAND);
    SetSizerAndFit(sizer);
    // The spin button only says up or down; the text holds the number.
    m_spin->SetRange(-1, 1);
    m_spin->SetValue(0);
    m_spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { Step(1); });
    m_spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { Step(-1); });
    m_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_UP) Step(1);
        else if (event.GetKeyCode() == WXK_DOWN) Step(-1);
        else event.Skip();
    });
}

int NumberField::Value() const { return m_reader(m_text->GetValue()); }

void NumberField::SetValue(int value) { m_text->ChangeValue(wxString::Format("%d", value)); }

void NumberField::Step(int delta) {
    const long long next = (long long)Value() + delta;
    if (next >= INT_MIN && next <= INT_MAX) SetValue(int(next));
    m_spin->SetValue(0);
}

}  // namespace ui
