// The "More" dialog of one site in the setup dialog: what its page gets
// beyond its address (a style file, scrolling, headers for its own origin, a
// certificate its host may present), as the settings file writes them. It
// holds texts and decides nothing; the setup dialog keeps them with the row.
#pragma once

#include <wx/dialog.h>

class wxFlexGridSizer;
class wxTextCtrl;

namespace ui {

struct SiteExtrasTexts {
    wxString style, scroll, headers, certificate;
};

class SiteExtrasDialog : public wxDialog {
public:
    SiteExtrasDialog(wxWindow* parent, const wxString& siteTitle);

    void Load(const SiteExtrasTexts& texts);
    SiteExtrasTexts Values() const;

private:
    wxTextCtrl* AddField(wxWindow* panel, wxFlexGridSizer* rows, const wxString& label, const wxString& name,
                         const wxString& hint);

    wxTextCtrl* m_styleField = nullptr;
    wxTextCtrl* m_scrollField = nullptr;
    wxTextCtrl* m_headersField = nullptr;
    wxTextCtrl* m_certificateField = nullptr;
};

}  // namespace ui
