// The Easter-egg form and the maker's portrait.
#include "ui/EasterEggs.h"

#include "desktop/Shell.h"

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

// The panel size that the fixed positions below are worked out for; Anchor moves or stretches
// children by the difference between the real client size and this one.
const wxSize kPanelDesign(286, 168);

// Works on a copy, so the stock font that other windows share stays unchanged.
wxFont SmallFont(wxFontStyle style = wxFONTSTYLE_NORMAL, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(8);
    font.SetStyle(style);
    font.SetWeight(weight);
    return font;
}

}  // namespace

// Builds three notebook pages, each a sheet holding one named panel. Every window made here passes
// through Own, which lets the About box find a panel by name in Components(). The addresses are
// still missing afterwards: FillInfo has to supply them.
EasterEggsWindow::EasterEggsWindow(desktop::Shell& shell)
    : wxFrame(nullptr, wxID_ANY, "Easter Eggs", wxDefaultPosition, wxSize(302, 226),
              wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER, "EasterEggsForm"),
      m_shell(shell) {
    SetFont(SmallFont());
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_pages = Own(new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "pages"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pages, 1, wxEXPAND);
    SetSizer(sizer);

    m_authorSheet = AddSheet("Author", "authorSheet");
    m_authorPanel = AddEggPanel(m_authorSheet, "AuthorPanel");
    const wxBitmap portrait = MakerPortrait();
    const wxSize picture = portrait.GetSize();
    // Centred, then raised by 8 to clear the captions: a 96 by 120 picture lands at (95, 16) and
    // ends at 136, above the labels at 150.
    m_portrait = Own(new wxStaticBitmap(m_authorPanel, wxID_ANY, portrait,
                                        wxPoint((kPanelDesign.x - picture.x) / 2, (kPanelDesign.y - picture.y) / 2 - 8),
                                        picture, 0, "portrait"));
    // With no side anchored the picture moves by half the growth: a panel 20 wider shifts it 10 to
    // the right.
    ui::Anchor(m_portrait, 0, kPanelDesign);
    m_makerName = Own(new ui::Label(m_authorPanel, "Quillon", wxPoint(172, 150), wxSize(105, 13),
                                    wxALIGN_RIGHT | wxST_NO_AUTORESIZE, "makerName"));
    m_madeBy = Own(new ui::Label(m_authorPanel, "This software is made by", wxPoint(0, 150), wxSize(122, 13),
                                 wxST_NO_AUTORESIZE, "madeBy"));
    for (ui::Label* label : {m_makerName, m_madeBy}) {
        label->SetFont(SmallFont(wxFONTSTYLE_ITALIC));
        label->SetForegroundColour(*wxLIGHT_GREY);
        label->SetBackgroundColour(*wxWHITE);
    }
    // Must come before Anchor, which records the label's rectangle when called; a size set later
    // would be lost at the panel's next resize.
    m_madeBy->SetSize(m_madeBy->GetBestSize());  // the desktop's font is wider than the design's
    ui::Anchor(m_makerName, ui::akRight | ui::akTop, kPanelDesign);
    ui::Anchor(m_madeBy, ui::akLeft | ui::akBottom, kPanelDesign);

    m_urlSheet = AddSheet("Url", "urlSheet");
    m_urlPanel = AddEggPanel(m_urlSheet, "UrlPanel");
    // Unwrapped, so each address stays on one line; read-only text can still be selected and
    // copied.
    m_urlMemo = Own(new wxTextCtrl(m_urlPanel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxBORDER_NONE, wxDefaultValidator,
                                   "UrlMemo"));
    wxFont arial(wxFontInfo(8).FaceName("Arial"));
    m_urlMemo->SetFont(arial);
    m_urlMemo->SetForegroundColour(wxColour(0, 0, 128));
    auto* urlSizer = new wxBoxSizer(wxVERTICAL);
    urlSizer->Add(m_urlMemo, 1, wxEXPAND);
    m_urlPanel->SetSizer(urlSizer);

    m_updateSheet = AddSheet("Update", "updateSheet");
    m_updatePanel = AddEggPanel(m_updateSheet, "UpdatePanel");
    m_downloadNowLabel =
        Own(new ui::Label(m_updatePanel, "Click here to download the latest version of this software...",
                          wxPoint(43, 64), wxSize(192, 26), wxST_NO_AUTORESIZE, "DownloadNowLabel"));
    wxFont link = SmallFont(wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    link.SetUnderlined(true);
    m_downloadNowLabel->SetFont(link);
    m_downloadNowLabel->SetForegroundColour(wxColour(0, 0, 128));
    m_downloadNowLabel->SetBackgroundColour(*wxWHITE);
    m_downloadNowLabel->SetCursor(wxCursor(wxCURSOR_HAND));
    m_downloadNowLabel->Wrap(192);
    m_downloadNowLabel->Bind(wxEVT_LEFT_UP, &EasterEggsWindow::DownloadNowLabelClick, this);
    // Anchored on all four sides, the label stretches instead of moving: in a panel 300 wide it
    // becomes 192 + 14 = 206 wide.
    ui::Anchor(m_downloadNowLabel, ui::akLeft | ui::akTop | ui::akRight | ui::akBottom, kPanelDesign);
    m_pages->SetSelection(0);
}

// The sheet must be a child of the notebook to be added as its page. The notebook destroys it; Own
// keeps just a weak reference.
wxPanel* EasterEggsWindow::AddSheet(const wxString& caption, const wxString& name) {
    auto* sheet = Own(new wxPanel(m_pages, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name));
    m_pages->AddPage(sheet, caption);
    return sheet;
}

// The sizer keeps the panel as large as its sheet, and the size events this causes drive the
// anchored children. `name` matters: the typed word plus "PANEL" is compared with it, ignoring
// case.
wxPanel* EasterEggsWindow::AddEggPanel(wxPanel* sheet, const wxString& name) {
    auto* panel = Own(new wxPanel(sheet, wxID_ANY, wxDefaultPosition, kPanelDesign, wxBORDER_SUNKEN, name));
    panel->SetBackgroundColour(*wxWHITE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    sheet->SetSizer(sizer);
    return panel;
}

// Replaces the address, caption and memo text as a whole, so a repeated call leaves nothing of the
// earlier one.
void EasterEggsWindow::FillInfo(const wxString& urlQuillon, const wxString& urlSoftware, const wxString& urlAppName) {
    const ui::EasterEggTexts info = ui::EasterEggInfo(urlQuillon, urlSoftware, urlAppName, desktop::ApplicationTitle());
    m_updateUrl = info.updateUrl;
    m_downloadNowLabel->SetLabel(info.downloadCaption);
    // The new caption comes without the line breaks of the earlier Wrap, so it is wrapped again,
    // to the label's present width, which anchoring may have changed.
    m_downloadNowLabel->Wrap(m_downloadNowLabel->GetSize().x);
    m_urlMemo->Clear();
    wxString text;
    // The break goes before each line except the first, so nine lines get eight breaks and the
    // text has no trailing one.
    for (size_t i = 0; i < info.lines.size(); ++i) text += (i ? "\n" : "") + info.lines[i];
    m_urlMemo->SetValue(text);
}

// Opens the address stored by the latest FillInfo; before the first call it is empty.
void EasterEggsWindow::DownloadNowLabelClick(wxMouseEvent&) { m_shell.ShellOpen(m_updateUrl); }

// Paints back to front in a memory bitmap, so the order of the shapes decides what stays visible.
wxBitmap MakerPortrait() {
    // A head-and-shoulders silhouette on a pale ground, in the style of the
    // program's icon: ours to draw, no photograph to carry around.
    const int w = 96, h = 120;
    wxImage ground(w, h);
    ground.SetRGB(wxRect(0, 0, w, h), 0xe3, 0xee, 0xf6);
    wxBitmap bitmap(ground);
    wxMemoryDC dc(bitmap);
    const double middle = w / 2.0;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // If no graphics context can be made, the plain pale ground is returned as the portrait.
    if (gc) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(0x15, 0x65, 0xc0)));
        // Reaches from y 74 to 166 in a bitmap 120 high, so the lower part is cut off and the
        // upper curve reads as shoulders.
        gc->DrawEllipse(middle - 44, h - 46, 88, 92);  // shoulders
        gc->SetBrush(wxBrush(wxColour(0xf1, 0xc2, 0x9a)));
        gc->DrawRectangle(middle - 9, h - 56, 18, 14);  // neck
        // Spans y 18 to 72 and covers the top of the neck, which starts at 64; the hair then
        // covers the face down to 36, above the eyes at 42.
        gc->DrawEllipse(middle - 22, 18, 44, 54);       // face
        gc->SetBrush(wxBrush(wxColour(0x5d, 0x40, 0x37)));
        gc->DrawEllipse(middle - 24, 12, 48, 24);  // hair
        gc->SetBrush(wxBrush(wxColour(0x26, 0x32, 0x38)));
        gc->DrawEllipse(middle - 12, 42, 6, 6);  // eyes
        gc->DrawEllipse(middle + 6, 42, 6, 6);
        // The filled shapes needed a transparent pen to have no outline; a stroked line needs a
        // visible one.
        gc->SetPen(wxPen(wxColour(0x8d, 0x4a, 0x3a), 2));
        gc->StrokeLine(middle - 8, 58, middle + 8, 58);  // mouth
    }
    // The context draws through `dc`, so it has to finish and go before the bitmap is taken out;
    // left to the end of the scope, it would outlive that step.
    gc.reset();
    // Releases the bitmap from the DC, so the caller gets one that is free for use elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace ui
