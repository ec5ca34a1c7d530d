// The Easter-egg form and the maker's portrait.
#include "ui/EasterEggs.h"

#include "ui/AboutTexts.h"
#include "desktop/Application.h"
#include "ui/Hyperlink.h"
#include "ui/Anchors.h"
#include "ui/Label.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <memory>

namespace ui {

namespace {

const wxSize kPanelDesign(286, 168);

wxFont SmallFont(wxFontStyle style = wxFONTSTYLE_NORMAL, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(8);
    font.SetStyle(style);
    font.SetWeight(weight);
    return font;
}

}  // namespace

EasterEggsWindow::EasterEggsWindow()
    : wxFrame(nullptr, wxID_ANY, "Easter Eggs", wxDefaultPosition, wxSize(302, 226),
              wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER, "EasterEggsForm") {
    SetFont(SmallFont());
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    PageControl1 = Own(new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "PageControl1"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(PageControl1, 1, wxEXPAND);
    SetSizer(sizer);

    AuthorTabSheet = AddSheet("Author", "AuthorTabSheet");
    AuthorPanel = AddEggPanel(AuthorTabSheet, "AuthorPanel");
    const wxBitmap portrait = MakerPortrait();
    const wxSize picture = portrait.GetSize();
    Image1 = Own(new wxStaticBitmap(AuthorPanel, wxID_ANY, portrait,
                                    wxPoint((kPanelDesign.x - picture.x) / 2, (kPanelDesign.y - picture.y) / 2 - 8),
                                    picture, 0, "Image1"));
    ui::Anchor(Image1, 0, kPanelDesign);
    Label1 = Own(new ui::Label(AuthorPanel, "Quillon", wxPoint(172, 150), wxSize(105, 13),
                                      wxALIGN_RIGHT | wxST_NO_AUTORESIZE, "Label1"));
    Label2 = Own(new ui::Label(AuthorPanel, "This software is made by", wxPoint(0, 150), wxSize(122, 13),
                                      wxST_NO_AUTORESIZE, "Label2"));
    for (ui::Label* label : {Label1, Label2}) {
        label->SetFont(SmallFont(wxFONTSTYLE_ITALIC));
        label->SetForegroundColour(*wxLIGHT_GREY);
        label->SetBackgroundColour(*wxWHITE);
    }
    Label2->SetSize(Label2->GetBestSize());  // the desktop's font is wider than the design's
    ui::Anchor(Label1, ui::akRight | ui::akTop, kPanelDesign);
    ui::Anchor(Label2, ui::akLeft | ui::akBottom, kPanelDesign);

    UrlTabSheet = AddSheet("Url", "UrlTabSheet");
    UrlPanel = AddEggPanel(UrlTabSheet, "UrlPanel");
    UrlMemo = Own(new wxTextCtrl(UrlPanel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxBORDER_NONE, wxDefaultValidator,
                                 "UrlMemo"));
    wxFont arial(wxFontInfo(8).FaceName("Arial"));
    UrlMemo->SetFont(arial);
    UrlMemo->SetForegroundColour(wxColour(0, 0, 128));
    auto* urlSizer = new wxBoxSizer(wxVERTICAL);
    urlSizer->Add(UrlMemo, 1, wxEXPAND);
    UrlPanel->SetSizer(urlSizer);

    UpdateTabSheet = AddSheet("Update", "UpdateTabSheet");
    UpdatePanel = AddEggPanel(UpdateTabSheet, "UpdatePanel");
    DownloadNowLabel = Own(new ui::Label(UpdatePanel,
                                                "Click here to download the latest version of this software...",
                                                wxPoint(43, 64), wxSize(192, 26), wxST_NO_AUTORESIZE,
                                                "DownloadNowLabel"));
    wxFont link = SmallFont(wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    link.SetUnderlined(true);
    DownloadNowLabel->SetFont(link);
    DownloadNowLabel->SetForegroundColour(wxColour(0, 0, 128));
    DownloadNowLabel->SetBackgroundColour(*wxWHITE);
    DownloadNowLabel->SetCursor(wxCursor(wxCURSOR_HAND));
    DownloadNowLabel->Wrap(192);
    DownloadNowLabel->Bind(wxEVT_LEFT_UP, &EasterEggsWindow::DownloadNowLabelClick, this);
    ui::Anchor(DownloadNowLabel, ui::akLeft | ui::akTop | ui::akRight | ui::akBottom,
                     kPanelDesign);
    PageControl1->SetSelection(0);
}

wxPanel* EasterEggsWindow::AddSheet(const wxString& caption, const wxString& name) {
    auto* sheet = Own(new wxPanel(PageControl1, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name));
    PageControl1->AddPage(sheet, caption);
    return sheet;
}

wxPanel* EasterEggsWindow::AddEggPanel(wxPanel* sheet, const wxString& name) {
    auto* panel = Own(new wxPanel(sheet, wxID_ANY, wxDefaultPosition, kPanelDesign, wxBORDER_SUNKEN, name));
    panel->SetBackgroundColour(*wxWHITE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    sheet->SetSizer(sizer);
    return panel;
}

void EasterEggsWindow::FillInfo(const wxString& urlQuillon, const wxString& urlSoftware, const wxString& urlAppName) {
    const ui::EasterEggTexts info = ui::EasterEggInfo(urlQuillon, urlSoftware, urlAppName, desktop::ApplicationTitle());
    m_updateUrl = info.updateUrl;
    DownloadNowLabel->SetLabel(info.downloadCaption);
    DownloadNowLabel->Wrap(DownloadNowLabel->GetSize().x);
    UrlMemo->Clear();
    wxString text;
    for (size_t i = 0; i < info.lines.size(); ++i) text += (i ? "\n" : "") + info.lines[i];
    UrlMemo->SetValue(text);
}

void EasterEggsWindow::DownloadNowLabelClick(wxMouseEvent&) { ui::ShellOpen(m_updateUrl); }

wxBitmap MakerPortrait() {
    // A head-and-shoulders silhouette on a pale ground, in the style of the
    // program's icon: ours to draw, no photograph to carry around.
    const int w = 96, h = 120;
    wxImage ground(w, h);
    ground.SetRGB(wxRect(0, 0, w, h), 0xe3, 0xee, 0xf6);
    wxBitmap bitmap(ground);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(0x15, 0x65, 0xc0)));
        gc->DrawEllipse(w / 2 - 44, h - 46, 88, 92);  // shoulders
        gc->SetBrush(wxBrush(wxColour(0xf1, 0xc2, 0x9a)));
        gc->DrawRectangle(w / 2 - 9, h - 56, 18, 14);  // neck
        gc->DrawEllipse(w / 2 - 22, 18, 44, 54);       // face
        gc->SetBrush(wxBrush(wxColour(0x5d, 0x40, 0x37)));
        gc->DrawEllipse(w / 2 - 24, 12, 48, 24);  // hair
        gc->SetBrush(wxBrush(wxColour(0x26, 0x32, 0x38)));
        gc->DrawEllipse(w / 2 - 12, 42, 6, 6);  // eyes
        gc->DrawEllipse(w / 2 + 6, 42, 6, 6);
        gc->SetPen(wxPen(wxColour(0x8d, 0x4a, 0x3a), 2));
        gc->StrokeLine(w / 2 - 8, 58, w / 2 + 8, 58);  // mouth
    }
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace ui
