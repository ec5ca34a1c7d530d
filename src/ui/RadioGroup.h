// A radio group: a captioned box of radio buttons whose value is the index of
// the selected item, or -1 when none is selected. GTK always keeps one button
// of a group active, so "none" is a hidden extra button. The group is laid
// out by a sizer: the size given is the least it takes.
#pragma once

#include <wx/panel.h>

#include <vector>

class wxRadioButton;

namespace ui {

class RadioGroup : public wxPanel {
public:
    RadioGroup(wxWindow* parent, const wxString& name, const wxString& caption, const std::vector<wxString>& items,
               const wxPoint& pos, const wxSize& size);

    int ItemIndex() const;
    // Below -1 becomes -1, beyond the last item the last item.
    void SetItemIndex(int index);
    int Count() const { return int(m_buttons.size()); }

private:
    wxRadioButton* m_none = nullptr;
    std::vector<wxRadioButton*> m_buttons;
};

}  // namespace ui
