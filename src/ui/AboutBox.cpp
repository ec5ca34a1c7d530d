// The About box and the routine that shows it.
#include "ui/AboutBox.h"

#include "ui/AboutTexts.h"
#include "desktop/Application.h"
#include "desktop/BuildSettings.h"
#include "ui/Hyperlink.h"
#include "settings/CommaText.h"
#include "ui/EasterEggs.h"
#include "ui/DialogFrame.h"
#include "ui/Label.h"
#include "ui/WindowGeometry.h"
#include "desktop/VersionInfo.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/uri.h>

#include "desktop/Clock.h"

#include <memory>

namespace ui {

namespace {

const wxSize kClient(342, 202);
const int kBorderWidth = 5;
const int kLinksMargin = 6;  // from the e-mail and site links to the panel's right edge
const wxColour kMaroon(128, 0, 0);
const wxColour kNavy(0, 0, 128);

wxWeakRef<AboutBox> g_shown;

// The larger of a designed size and the one the window's content needs.
void AtLeast(wxWindow* window, const wxSize& designed) {
    window->InvalidateBestSize();
    const wxSize best = window->GetBestSize();
    window->SetMinSize(wxSize(std::max(designed.x, best.x), std::max(designed.y, best.y)));
}

wxFont Font(int points, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(points);
    font.SetWeight(weight);
    return font;
}

ui::Label* NewLabel(wxWindow* parent, const wxString& name, const wxString& caption, long style, const wxColour& colour,
                    const wxFont& font) {
    auto* label = new ui::Label(parent, caption, wxDefaultPosition, wxDefaultSize, style, name);
    label->SetFont(font);
    label->SetForegroundColour(colour);
    label->SetBackgroundColour(parent->GetBackgroundColour());
    return label;
}

// The site's host name, shown as the site link's text.
wxString SiteText() {
    const wxString server = wxURI(build::SiteBaseAddress()).GetServer();
    return server.empty() ? build::SiteBaseAddress() : server;
}

// Restores the main window when ShowAbout leaves, however it leaves.
class MainWindowDisabler {
public:
    explicit MainWindowDisabler(wxWindow* main) : m_main(main) {
        if (!m_main) return;
        m_main->Refresh();
        m_main->Update();
        m_main->Enable(false);
    }
    ~MainWindowDisabler() {
        if (m_main) m_main->Enable(true);
    }

private:
    wxWeakRef<wxWindow> m_main;
};

void Fade(AboutBox& form, int step, int target) {
    auto& env = AboutEnvironment();
    const int64_t start = env.milliseconds();
    while (form.Opacity() != target) {
        const int next = form.Opacity() + step;
        form.SetOpacity(step > 0 ? std::min(next, target) : std::max(next, target));
        env.repaint(form);
        if (env.milliseconds() - start > 300) {
            form.SetOpacity(target);
            break;
        }
    }
}

}  // namespace

AboutBox::AboutBox(desktop::Shell& shell)
    : wxDialog(nullptr, wxID_ANY, "About", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP, "frmAbout"),
      m_shell(shell) {
    SetFont(Font(8));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    BuildButtonStrip();
    BuildAboutPanel();
    LayoutAboutPanel();
    FitLabels();

    auto* client = new wxBoxSizer(wxVERTICAL);
    client->Add(m_hostPanel, 1, wxEXPAND);
    client->Add(m_buttonStrip, 0, wxEXPAND);
    auto* border = new wxBoxSizer(wxVERTICAL);
    border->Add(client, 1, wxEXPAND | wxALL, kBorderWidth);
    SetSizer(border);
    Refit();
    ui::UseDialogFrame(this);

    Bind(wxEVT_CLOSE_WINDOW, &AboutBox::OnClose, this);
    Bind(wxEVT_ACTIVATE, &AboutBox::OnActivate, this);
    Bind(wxEVT_CHAR_HOOK, &AboutBox::OnCharHook, this);
    m_easterEggsForm = new EasterEggsWindow(m_shell);
    ShowInHost(m_aboutPanel);
}

void AboutBox::BuildButtonStrip() {
    m_buttonStrip = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "buttonStrip");
    m_okButton = new wxButton(m_buttonStrip, wxID_OK, "&Ok", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "OKButton");
    AtLeast(m_okButton, wxSize(75, 25));
    m_okButton->SetDefault();
    m_okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // Centred in the bottom strip, 5 pixels below its top.
    auto* bottom = new wxBoxSizer(wxVERTICAL);
    bottom->Add(m_okButton, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 5);
    bottom->AddSpacer(2);
    bottom->SetMinSize(wxSize(kClient.x, 32));
    m_buttonStrip->SetSizer(bottom);
}

void AboutBox::BuildAboutPanel() {
    m_hostPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "HostPanel");
    m_hostPanel->SetBackgroundColour(*wxWHITE);
    m_hostPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_hostPanel->GetSizer()->SetMinSize(wxSize(kClient.x, kClient.y - 32));

    m_aboutPanel = new wxPanel(m_hostPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN, "AboutPanel");
    m_aboutPanel->SetBackgroundColour(*wxWHITE);

    m_productName =
        NewLabel(m_aboutPanel, "ProductName", "Tab Carousel", wxST_NO_AUTORESIZE, kMaroon, Font(18, wxFONTWEIGHT_BOLD));
    m_version = NewLabel(m_aboutPanel, "Version", "Version 1.0  Build 1234", 0, kNavy, Font(8, wxFONTWEIGHT_BOLD));
    m_notice =
        NewLabel(m_aboutPanel, "Notice", "A freeware application by Quillon", wxST_NO_AUTORESIZE, kNavy, Font(10));
    m_emailLink = NewLabel(m_aboutPanel, "lblEmail", "", wxALIGN_RIGHT, *wxBLACK, Font(8));
    m_siteLink = NewLabel(m_aboutPanel, "lblSite", SiteText(), wxALIGN_RIGHT, *wxBLACK, Font(8));
    m_noticeLabel = NewLabel(m_aboutPanel, "NoticeLabel", "", wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE,
                             *wxLIGHT_GREY, Font(8));
    m_noticeLabel->SetForegroundColour(wxColour(128, 128, 128));

    m_divider = new wxWindow(m_aboutPanel, wxID_ANY, wxDefaultPosition, wxSize(-1, 3), wxBORDER_NONE, "divider");
    m_divider->SetBackgroundColour(wxColour(128, 128, 128));
    m_divider->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_divider);
        dc.SetPen(wxPen(wxColour(192, 192, 192)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxPoint(0, 0), m_divider->GetClientSize());
    });

    m_softwareLink = NewLabel(m_aboutPanel, "lblSoftware", "More freeware and updates", 0, *wxBLACK, Font(8));
}

void AboutBox::LayoutAboutPanel() {
    // The designed places as a layout: the product name with the version
    // right of it on one baseline, the credit line, the e-mail and site links
    // kept at the right edge, the software link at the left, the divider, and
    // the notice centred in the rest. Every label is at least its designed
    // size and as large as its text.
    auto* name = new wxBoxSizer(wxHORIZONTAL);
    name->Add(m_productName, 0, wxALIGN_BOTTOM);
    name->AddSpacer(8);
    name->Add(m_version, 0, wxALIGN_BOTTOM);
    auto* links = new wxBoxSizer(wxHORIZONTAL);
    links->Add(m_softwareLink, 0, wxLEFT, 10);
    links->AddStretchSpacer();
    links->AddSpacer(8);
    links->Add(m_siteLink, 0, wxRIGHT, kLinksMargin);
    auto* notice = new wxBoxSizer(wxVERTICAL);
    notice->AddStretchSpacer();
    notice->Add(m_noticeLabel, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    notice->AddStretchSpacer();
    notice->SetMinSize(wxSize(-1, 45));
    auto* panel = new wxBoxSizer(wxVERTICAL);
    panel->Add(name, 0, wxLEFT | wxTOP, 12);
    panel->AddSpacer(9);
    panel->Add(m_notice, 0, wxLEFT | wxRIGHT, 30);
    panel->AddSpacer(14);
    panel->Add(m_emailLink, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, kLinksMargin);
    panel->AddSpacer(4);
    panel->Add(links, 0, wxEXPAND);
    panel->AddSpacer(10);
    panel->Add(m_divider, 0, wxEXPAND | wxLEFT | wxRIGHT, 1);
    panel->Add(notice, 1, wxEXPAND);
    m_aboutPanel->SetSizer(panel);
}

AboutBox::~AboutBox() {
    // Deferred: the form goes once the events pending now are handled.
    if (m_easterEggsForm) m_easterEggsForm->Destroy();
    m_easterEggsForm = nullptr;
}

void AboutBox::EndModal(int result) {
    if (!IsModal()) return;
    Fade(*this, -3, 0);
    wxDialog::EndModal(result);
}

void AboutBox::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    EndModal(wxID_CANCEL);
}

void AboutBox::OnActivate(wxActivateEvent& event) {
    event.Skip();
    // Only a real loss counts: a window the desktop never activated has not
    // lost anything (a desktop without a window manager never activates it).
    if (event.GetActive()) m_wasActive = true;
    else if (m_wasActive) EndModal(wxID_CANCEL);
}

void AboutBox::OnCharHook(wxKeyEvent& event) {
    const wxChar code = event.GetUnicodeKey();
    // Keys that type no character (arrows, function keys, Shift alone) are
    // not key presses at all.
    if (code == WXK_NONE) {
        event.Skip();
        return;
    }
    wxUniChar key = code;
    if (code >= 'A' && code <= 'Z') {
        if (event.ControlDown()) key = wxUniChar(code - 'A' + 1);
        else if (!event.ShiftDown()) key = wxUniChar(code + 32);
    }
    TypeCharacter(key);
    // Escape only resets here: the dialog's own handling would close the box.
    if (code != WXK_ESCAPE) event.Skip();
}

wxUniChar AboutBox::TypeCharacter(wxUniChar key) {
    const ui::EasterEggKeyResult result = ui::EasterEggKeyPress(key, m_easterEggsKey);
    if (result.reset) ShowInHost(m_aboutPanel);
    if (result.lookForPanel) ShowEasterEggPanel();
    return key;
}

void AboutBox::ShowEasterEggPanel() {
    for (const auto& component : m_easterEggsForm->Components()) {
        auto* panel = dynamic_cast<wxPanel*>(component.get());
        if (!panel || !ui::PanelNameMatches(panel->GetName(), m_easterEggsKey)) continue;
        ShowInHost(panel);
        m_easterEggsKey.clear();
        return;
    }
}

void AboutBox::ShowInHost(wxPanel* panel) {
    if (m_currentPanel == panel) return;
    wxSizer* sizer = m_hostPanel->GetSizer();
    if (m_currentPanel) {
        // A panel taken out has no place on screen; it waits, hidden, with the
        // form that owns it (the Easter-egg form or this one).
        sizer->Detach(m_currentPanel);
        m_currentPanel->Hide();
        m_currentPanel->Reparent(m_currentPanel == m_aboutPanel ? static_cast<wxWindow*>(this)
                                                                : static_cast<wxWindow*>(m_easterEggsForm));
    }
    m_currentPanel = panel;
    // A panel still on its notebook page leaves that page's layout for good.
    if (wxSizer* old = panel->GetContainingSizer()) old->Detach(panel);
    panel->Reparent(m_hostPanel);
    sizer->Add(panel, 1, wxEXPAND);
    panel->Show();
    m_hostPanel->Layout();
    // The keyboard stays with the Ok button, where it was: a memo that came in
    // with a panel must not take the keys the box listens to.
    if (m_okButton) m_okButton->SetFocus();
}

void AboutBox::SetOpacity(int opacity) {
    m_opacity = opacity;
    SetTransparent(wxByte(opacity));
}

void AboutBox::PlaceNoticeLabel(const wxString& text) {
    // Centred in the bottom 45 pixels; where the desktop's font wraps it to
    // more lines, the box grows to show them all.
    wxString lines = text;
    lines.Replace("\r\n", "\n");  // a label here breaks lines at LF alone
    m_noticeLabel->SetLabel(lines);
    m_noticeLabel->Wrap(m_aboutPanel->GetClientSize().x - 8);
    Refit();
}

void AboutBox::FitLabels() {
    AtLeast(m_productName, wxSize(177, 29));
    for (ui::Label* label : {m_version, m_emailLink, m_siteLink, m_softwareLink, m_noticeLabel})
        AtLeast(label, wxSize());
    AtLeast(m_notice, wxSize(278, 16));
}

void AboutBox::Refit() {
    FitLabels();
    // Never smaller than the designed client area.
    GetSizer()->SetMinSize(kClient + wxSize(2 * kBorderWidth, 2 * kBorderWidth));
    Fit();
    Layout();
    m_aboutPanel->Layout();
    ui::CentreOnScreen(*this);
}

AboutBoxHooks& AboutEnvironment() {
    static AboutBoxHooks env{
        desktop::SteadyMilliseconds,
        [] { return wxDateTime::Now().GetYear(); },
        [](AboutBox& form) {
            form.Refresh();
            form.Update();
        },
    };
    return env;
}

void ShowAbout(desktop::Shell& shell, int firstYear) {
    MainWindowDisabler disabled(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    const desktop::VersionInfo version;
    std::unique_ptr<AboutBox> form(new AboutBox(shell));

    form->PlaceNoticeLabel(ui::NoticeText(firstYear, AboutEnvironment().currentYear()));

    const wxString& title = desktop::ApplicationTitle();
    form->m_productName->SetLabel(title);
    wxFont font = form->m_productName->GetFont();
    font.SetPointSize(ui::ProductNameFontSize(title));
    form->m_productName->SetFont(font);

    const auto& fixed = version.Fixed();
    // The layout keeps the version 8 pixels right of the product name's box,
    // on its bottom edge, and the e-mail at the right edge.
    form->m_version->SetLabel(ui::VersionCaption(fixed.fileVersionHigh, fixed.fileVersionLow));

    form->m_urlAppName = settings::UrlAppName(title);
    form->m_emailLink->SetLabel(ui::EmailText(build::Mailbox(), form->m_urlAppName, build::MailDomain()));
    form->Refit();
    ui::LabelToLink(form->m_emailLink, "mailto:" + form->m_emailLink->GetLabel(), shell);
    ui::LabelToLink(form->m_siteLink, build::SiteBaseAddress(), shell);
    ui::LabelToLink(form->m_softwareLink, build::SoftwareAddress(), shell);
    form->EasterEggsForm()->FillInfo(build::SiteBaseAddress(), build::SoftwareAddress(), form->m_urlAppName);

    form->SetOpacity(0);
    form->Show();
    form->Raise();  // asks the desktop to give it the keyboard
    // Known as shown from the first fade step on, so that a program asked
    // to end meanwhile closes it too.
    g_shown = form.get();
    Fade(*form, 3, 255);
    form->ShowModal();
    g_shown = nullptr;
}

void CloseAboutBox() {
    if (g_shown) g_shown->EndModal(wxID_CANCEL);
}

bool AboutBoxOpen() { return g_shown != nullptr; }

}  // namespace ui
