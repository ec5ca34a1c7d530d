// The "More" dialog of one site: four fields, each with a line on what it does.
#include "ui/SiteExtrasDialog.h"

#include "ui/Accessible.h"
#include "ui/DialogFrame.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace ui {

namespace {
constexpr int kGap = 8;
}  // namespace

SiteExtrasDialog::SiteExtrasDialog(wxWindow* parent, const wxString& siteTitle)
    : wxDialog(parent, wxID_ANY, "More for " + siteTitle, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER, "frmSiteExtras") {
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* rows = new wxFlexGridSizer(2, FromDIP(4), FromDIP(kGap));
    // Extra width goes to the fields; the captions keep theirs.
    rows->AddGrowableCol(1, 1);
    m_styleField = AddField(panel, rows, "&Style file:", "edStyle",
                            "A CSS file added to the site's own pages, read again when it changes.");
    m_scrollField = AddField(panel, rows, "S&croll px/s:", "edScroll",
                             "Scrolls a long page down at this speed, rests 5 s at the end and at the top; "
                             "empty: no scrolling.");
    m_headersField = AddField(panel, rows, "&Headers:", "edHeaders",
                              "Sent to the site's own address alone: Name: value | Name: value");
    m_certificateField = AddField(panel, rows, "C&ertificate:", "edCertificate",
                                  "A PEM file: the certificate the site's host may present, accepted for that "
                                  "host alone.");
    panel->SetSizer(rows);

    auto* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
    auto* form = new wxBoxSizer(wxVERTICAL);
    form->Add(panel, 1, wxEXPAND | wxALL, FromDIP(kGap));
    form->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(kGap));
    SetSizerAndFit(form);
    // The fitted size becomes the least size, and its height the greatest as well: the dialog can
    // be made wider, not taller. It has to follow SetSizerAndFit, which settles the size read
    // here.
    SetSizeHints(wxSize(GetSize().x, GetSize().y), wxSize(-1, GetSize().y));
    ui::UseDialogFrame(this);
    CentreOnParent();
}

// A label, the field beside it, and the hint under the field.
wxTextCtrl* SiteExtrasDialog::AddField(wxWindow* panel, wxFlexGridSizer* rows, const wxString& label,
                                       const wxString& name, const wxString& hint) {
    auto* caption = new wxStaticText(panel, wxID_ANY, label);
    auto* field = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(FromDIP(380), -1), 0,
                                 wxDefaultValidator, name);
    // The accessible name is the label without its mnemonic and colon: "S&croll px/s:" gives
    // "Scroll px/s". BeforeLast returns an empty string when there is no colon, so each label
    // needs one.
    ui::SetAccessibleName(field, wxStripMenuCodes(label).BeforeLast(':'));
    ui::SetAccessibleDescription(field, hint);
    auto* note = new wxStaticText(panel, wxID_ANY, hint);
    // Wrapped to the field's starting width; on one line a long hint would stretch the whole
    // dialog.
    note->Wrap(FromDIP(380));
    note->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    rows->Add(caption, 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(field, 1, wxEXPAND);
    // The sizer fills its two columns in the order of the calls, so each field takes four cells:
    // caption and field, then this empty cell and the hint. Without it the hint would land under
    // the caption and shift all that follows.
    rows->AddSpacer(0);
    rows->Add(note, 0, wxBOTTOM, FromDIP(4));
    return field;
}

// ChangeValue, unlike SetValue, raises no text event, so filling the fields does not look like
// typing.
void SiteExtrasDialog::Load(const SiteExtrasTexts& texts) {
    m_styleField->ChangeValue(texts.style);
    m_scrollField->ChangeValue(texts.scroll);
    m_headersField->ChangeValue(texts.headers);
    m_certificateField->ChangeValue(texts.certificate);
}

SiteExtrasTexts SiteExtrasDialog::Values() const {
    // The order is that of the members in SiteExtrasTexts: all four are wxString, so a swap would
    // compile unnoticed. Blanks at both ends go, and a field of blanks alone comes back empty: "
    // 30 " gives "30". What the texts mean is not checked here.
    return {m_styleField->GetValue().Strip(wxString::both), m_scrollField->GetValue().Strip(wxString::both),
            m_headersField->GetValue().Strip(wxString::both), m_certificateField->GetValue().Strip(wxString::both)};
}

}  // namespace ui
