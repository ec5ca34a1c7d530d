// Radio groups on wxRadioButton.
#include "platform/RadioGroup.h"

#include <wx/radiobut.h>
#include <wx/statbox.h>

namespace platform {

TRadioGroup::TRadioGroup(wxWindow* parent, const wxString& name, const wxString& caption,
                         const std::vector<wxString>& items, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL, name) {
    auto* box = new wxStaticBox(this, wxID_ANY, caption, wxPoint(0, 0), size);
    m_none = new wxRadioButton(this, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(0, 0), wxRB_GROUP);
    m_none->Hide();
    const int top = FromDIP(18);
    const int step = std::max(FromDIP(19), (size.y - top - FromDIP(4)) / std::max<int>(int(items.size()), 1));
    for (size_t i = 0; i < items.size(); ++i) {
        m_buttons.push_back(new wxRadioButton(this, wxID_ANY, items[i], wxPoint(FromDIP(8), top + int(i) * step),
                                              wxSize(size.x - FromDIP(16), -1)));
    }
    box->Lower();
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->GetValue()) return int(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < -1) index = -1;
    if (index >= Count()) index = Count() - 1;
    if (index < 0) m_none->SetValue(true);
    else m_buttons[size_t(index)]->SetValue(true);
}

}  // namespace platform
