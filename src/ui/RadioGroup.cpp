// Radio groups on wxRadioButton.
#include "ui/RadioGroup.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace ui {

RadioGroup::RadioGroup(wxWindow* parent, const wxString& name, const wxString& caption,
                       const std::vector<wxString>& items, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, wxDefaultSize, wxTAB_TRAVERSAL, name) {
    auto* sizer = new wxStaticBoxSizer(wxVERTICAL, this, caption);
    wxStaticBox* box = sizer->GetStaticBox();
    m_none = new wxRadioButton(box, wxID_ANY, wxString(), wxDefaultPosition, wxSize(0, 0), wxRB_GROUP);
    m_none->Hide();
    for (const wxString& item : items) {
        m_buttons.push_back(new wxRadioButton(box, wxID_ANY, item));
        // The items share the group's height evenly, as in a designed group
        // that is taller than its items need.
        sizer->Add(m_buttons.back(), 1, wxLEFT | wxRIGHT, FromDIP(8));
    }
    sizer->AddSpacer(FromDIP(4));  // clear of the box's bottom line
    // The given size is the least: a larger font or scale makes it bigger.
    sizer->SetMinSize(size);
    SetSizerAndFit(sizer);
}

int RadioGroup::ItemIndex() const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->GetValue()) return int(i);
    return -1;
}

void RadioGroup::SetItemIndex(int index) {
    if (index < -1) index = -1;
    if (index >= Count()) index = Count() - 1;
    if (index < 0) m_none->SetValue(true);
    else m_buttons[size_t(index)]->SetValue(true);
}

}  // namespace ui
