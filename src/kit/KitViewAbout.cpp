// The About box and the routine that shows it.
#include "kit/KitViewAbout.h"

#include "kit/KitAboutTexts.h"
#include "kit/KitApplication.h"
#include "kit/KitBuildSettings.h"
#include "kit/KitHyperlink.h"
#include "kit/KitStrings.h"
#include "kit/KitViewEasterEggs.h"
#include "platform/Anchors.h"
#include "platform/EventLoop.h"
#include "platform/DialogFrame.h"
#include "platform/Label.h"
#include "platform/WindowGeometry.h"
#include "platform/VersionInfo.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/uri.h>

#include <chrono>
#include <memory>

namespace {

const wxSize kClient(342, 202);
const int kBorderWidth = 5;
const int kLinksRight = 332;  // right edge of the e-mail and site links
const wxColour kMaroon(128, 0, 0);
const wxColour kNavy(0, 0, 128);

wxWeakRef<TfrmAbout> g_shown;

wxFont Font(int points, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(points);
    font.SetWeight(weight);
    return font;
}

platform::TLabel* NewLabel(wxWindow* parent, const wxString& name, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style, const wxColour& colour, const wxFont& font) {
    auto* label = new platform::TLabel(parent, caption, pos, size, style, name);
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
class TMainWindowDisabler {
public:
    explicit TMainWindowDisabler(wxWindow* main) : m_main(main) {
        if (!m_main) return;
        m_main->Refresh();
        m_main->Update();
        m_main->Enable(false);
    }
    ~TMainWindowDisabler() {
        if (m_main) m_main->Enable(true);
    }

private:
    wxWeakRef<wxWindow> m_main;
};

void Fade(TfrmAbout& form, int step, int target) {
    auto& env = AboutEnvironment();
    const int64_t start = env.milliseconds();
    while (form.AlphaBlendValue() != target) {
        const int next = form.AlphaBlendValue() + step;
        form.SetAlphaBlendValue(step > 0 ? std::min(next, target) : std::max(next, target));
        env.repaint(form);
        if (env.milliseconds() - start > 300) {
            form.SetAlphaBlendValue(target);
            break;
        }
    }
}

}  // namespace

TfrmAbout::TfrmAbout()
    : wxDialog(nullptr, wxID_ANY, "About", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP, "frmAbout") {
    SetFont(Font(8));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    Panel2 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(kClient.x, 32), wxBORDER_NONE, "Panel2");
    OKButton = new wxButton(Panel2, wxID_OK, "&Ok", wxPoint(134, 5), wxSize(75, 25), 0, wxDefaultValidator,
                            "OKButton");
    OKButton->SetDefault();
    OKButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetModalResult(wxID_OK); });

    HostPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(kClient.x, kClient.y - 32), wxBORDER_NONE,
                            "HostPanel");
    HostPanel->SetBackgroundColour(*wxWHITE);
    HostPanel->SetSizer(new wxBoxSizer(wxVERTICAL));

    AboutPanel = new wxPanel(HostPanel, wxID_ANY, wxDefaultPosition, HostPanel->GetSize(), wxBORDER_SUNKEN,
                             "AboutPanel");
    AboutPanel->SetBackgroundColour(*wxWHITE);
    const wxSize panel = AboutPanel->GetClientSize();

    ProductName = NewLabel(AboutPanel, "ProductName", "Tab Carousel", wxPoint(12, 12), wxSize(177, 29),
                           wxST_NO_AUTORESIZE, kMaroon, Font(18, wxFONTWEIGHT_BOLD));
    Version = NewLabel(AboutPanel, "Version", "Version 1.0  Build 1234", wxPoint(194, 25), wxDefaultSize, 0, kNavy,
                       Font(8, wxFONTWEIGHT_BOLD));
    Notice = NewLabel(AboutPanel, "Notice", "A freeware application by Quillon", wxPoint(32, 50), wxSize(278, 16),
                      wxST_NO_AUTORESIZE, kNavy, Font(10));
    lblEmail = NewLabel(AboutPanel, "lblEmail", "", wxPoint(170, 80), wxSize(162, 13), wxALIGN_RIGHT, *wxBLACK,
                        Font(8));
    lblSite = NewLabel(AboutPanel, "lblSite", "", wxPoint(252, 97), wxSize(80, 13), wxALIGN_RIGHT, *wxBLACK, Font(8));
    NoticeLabel = NewLabel(AboutPanel, "NoticeLabel", "", wxPoint(0, panel.y - 45), wxSize(panel.x, 45),
                           wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, *wxLIGHT_GREY, Font(8));
    NoticeLabel->SetForegroundColour(wxColour(128, 128, 128));

    Shape1 = new wxWindow(AboutPanel, wxID_ANY, wxPoint(1, 120), wxSize(panel.x - 2, 3), wxBORDER_NONE, "Shape1");
    Shape1->SetBackgroundColour(wxColour(128, 128, 128));
    Shape1->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(Shape1);
        dc.SetPen(wxPen(wxColour(192, 192, 192)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxPoint(0, 0), Shape1->GetClientSize());
    });
    platform::Anchor(Shape1, platform::akLeft | platform::akTop | platform::akRight, panel);

    lblSoftware = NewLabel(AboutPanel, "lblSoftware", "More freeware and updates", wxPoint(10, 97), wxSize(130, 13),
                           0, *wxBLACK, Font(8));
    // The desktop's fonts are wider than the designed ones: labels that show a
    // whole text take its size.
    lblSoftware->SetSize(lblSoftware->GetBestSize());
    PlaceRightAligned(lblEmail, "");
    PlaceRightAligned(lblSite, SiteText());

    auto* client = new wxBoxSizer(wxVERTICAL);
    client->Add(HostPanel, 1, wxEXPAND);
    client->Add(Panel2, 0, wxEXPAND);
    auto* border = new wxBoxSizer(wxVERTICAL);
    border->Add(client, 1, wxEXPAND | wxALL, kBorderWidth);
    SetSizer(border);
    SetClientSize(kClient + wxSize(2 * kBorderWidth, 2 * kBorderWidth));
    Layout();
    platform::CentreOnScreen(*this);
    platform::UseDialogFrame(this);

    Bind(wxEVT_CLOSE_WINDOW, &TfrmAbout::FormClose, this);
    Bind(wxEVT_ACTIVATE, &TfrmAbout::FormDeactivate, this);
    Bind(wxEVT_CHAR_HOOK, &TfrmAbout::FormKeyPress, this);
    FormCreate();
}

TfrmAbout::~TfrmAbout() { FormDestroy(); }

void TfrmAbout::FormCreate() {
    m_easterEggsForm = new TEasterEggsForm;
    ShowInHost(AboutPanel);
}

void TfrmAbout::FormDestroy() {
    // Deferred: the form goes once the events pending now are handled.
    if (m_easterEggsForm) m_easterEggsForm->Destroy();
    m_easterEggsForm = nullptr;
}

void TfrmAbout::FormClose(wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    SetModalResult(wxID_CANCEL);
}

void TfrmAbout::FormDeactivate(wxActivateEvent& event) {
    event.Skip();
    // Only a real loss counts: a window the desktop never activated has not
    // lost anything (a desktop without a window manager never activates it).
    if (event.GetActive()) m_wasActive = true;
    else if (m_wasActive) SetModalResult(wxID_CANCEL);
}

void TfrmAbout::FormKeyPress(wxKeyEvent& event) {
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
    KeyPress(key);
    // Escape only resets here: the dialog's own handling would close the box.
    if (code != WXK_ESCAPE) event.Skip();
}

wxUniChar TfrmAbout::KeyPress(wxUniChar key) {
    const kit::TEasterEggKeyResult result = kit::EasterEggKeyPress(key, m_easterEggsKey);
    if (result.reset) ShowInHost(AboutPanel);
    if (result.lookForPanel) ShowEasterEggPanel();
    return key;
}

void TfrmAbout::ShowEasterEggPanel() {
    for (const auto& component : m_easterEggsForm->Components()) {
        auto* panel = dynamic_cast<wxPanel*>(component.get());
        if (!panel || !kit::PanelNameMatches(panel->GetName(), m_easterEggsKey)) continue;
        ShowInHost(panel);
        m_easterEggsKey.clear();
        return;
    }
}

void TfrmAbout::ShowInHost(wxPanel* panel) {
    if (m_currentPanel == panel) return;
    wxSizer* sizer = HostPanel->GetSizer();
    if (m_currentPanel) {
        // A panel taken out has no place on screen; it waits, hidden, with the
        // form that owns it (the Easter-egg form or this one).
        sizer->Detach(m_currentPanel);
        m_currentPanel->Hide();
        m_currentPanel->Reparent(m_currentPanel == AboutPanel ? static_cast<wxWindow*>(this)
                                                              : static_cast<wxWindow*>(m_easterEggsForm));
    }
    m_currentPanel = panel;
    // A panel still on its notebook page leaves that page's layout for good.
    if (wxSizer* old = panel->GetContainingSizer()) old->Detach(panel);
    panel->Reparent(HostPanel);
    sizer->Add(panel, 1, wxEXPAND);
    panel->Show();
    HostPanel->Layout();
    // The keyboard stays with the Ok button, where it was: a memo that came in
    // with a panel must not take the keys the box listens to.
    if (OKButton) OKButton->SetFocus();
}

void TfrmAbout::SetAlphaBlendValue(int alpha) {
    m_alpha = alpha;
    SetTransparent(wxByte(alpha));
}

void TfrmAbout::PlaceNoticeLabel(const wxString& text) {
    // The notice keeps the bottom 45 pixels, centred in them; where the
    // desktop's font wraps it to more lines, the box grows to show them all.
    wxString lines = text;
    lines.Replace("\r\n", "\n");  // a label here breaks lines at LF alone
    NoticeLabel->SetLabel(lines);
    NoticeLabel->Wrap(AboutPanel->GetClientSize().x - 8);
    const int height = NoticeLabel->GetBestSize().y;
    const int grow = std::max(0, height + 4 - 45);
    if (grow > 0) {
        HostPanel->SetMinSize(wxSize(kClient.x, kClient.y - 32 + grow));
        Fit();
        CentreOnScreen();
    }
    const wxSize panel = AboutPanel->GetClientSize();
    const int area = 45 + grow;
    NoticeLabel->SetSize(0, panel.y - area + (area - height) / 2, panel.x, height);
}

void TfrmAbout::PlaceRightAligned(platform::TLabel* label, const wxString& text) {
    // Sized to its text, its right edge kept where the design has it.
    label->SetLabel(text);
    const wxSize best = label->GetBestSize();
    label->SetSize(kLinksRight - best.x, label->GetPosition().y, best.x, best.y);
}

TAboutEnvironment& AboutEnvironment() {
    static TAboutEnvironment env{
        [] {
            return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        },
        [] { return wxDateTime::Now().GetYear(); },
        [](TfrmAbout& form) {
            form.Refresh();
            form.Update();
        },
    };
    return env;
}

void ShowAbout(int firstYear) {
    TMainWindowDisabler disabled(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    const platform::TFileVersionInfo version;
    std::unique_ptr<TfrmAbout> form(new TfrmAbout);

    form->PlaceNoticeLabel(kit::NoticeText(firstYear, AboutEnvironment().currentYear()));

    const wxString title = kit::ApplicationTitle();
    form->ProductName->SetLabel(title);
    wxFont font = form->ProductName->GetFont();
    font.SetPointSize(kit::ProductNameFontSize(title));
    form->ProductName->SetFont(font);

    const auto& fixed = version.FixedFileInfo();
    form->Version->SetLabel(kit::VersionCaption(fixed.dwFileVersionMS, fixed.dwFileVersionLS));
    const wxRect product = form->ProductName->GetRect();
    const wxSize versionSize = form->Version->GetBestSize();
    form->Version->SetSize(product.x + product.width + 8, product.y + product.height - versionSize.y, versionSize.x,
                           versionSize.y);

    form->UrlAppName = kit::UrlAppName(title);
    form->PlaceRightAligned(form->lblEmail, kit::EmailText(build::Mailbox(), form->UrlAppName, build::MailDomain()));
    kit::LabelToLink(form->lblEmail, "mailto:" + form->lblEmail->GetLabel());
    kit::LabelToLink(form->lblSite, build::SiteBaseAddress());
    kit::LabelToLink(form->lblSoftware, build::SoftwareAddress());
    form->EasterEggsForm()->FillInfo(build::SiteBaseAddress(), build::SoftwareAddress(), form->UrlAppName);

    form->SetAlphaBlendValue(0);
    form->Show();
    form->Raise();  // asks the desktop to give it the keyboard
    // Known as shown from the first fade step on, so that a program asked
    // to end meanwhile closes it too.
    TfrmAbout* shown = form.get();
    g_shown = shown;
    Fade(*form, 3, 255);
    platform::ProcessMessagesUntil([shown] { return shown->ModalResult() != 0; });
    g_shown = nullptr;
    Fade(*form, -3, 0);
    form->Hide();
}

void CloseAboutBox() {
    if (g_shown) g_shown->SetModalResult(wxID_CANCEL);
}

bool AboutBoxOpen() { return g_shown != nullptr; }

void OpenWebPage(const wxString& address) { kit::ShellOpen(address); }
