// The setup dialog's widgets and its grid buttons.
#include "ui/SetupDialog.h"

#include "settings/SettingsStore.h"

#include "settings/CommaText.h"
#include "ui/Accessible.h"
#include "ui/DialogFrame.h"
#include "ui/WindowGeometry.h"
#include "ui/Messages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace ui {

namespace {
// The designed sizes (pixels at 96 dpi) are the least the layout gives; the
// dialog grows where the desktop's font or scale needs more.
constexpr int kGap = 8;  // between the boxes of a page and around them

const wxString kHeaders[SetupDialog::kColumns] = {"Title", "Address (url)", "Show seconds", "Reload seconds",
                                                "Zoom %"};

wxString OrSpace(const wxString& text) { return text.empty() ? wxString(" ") : text; }

// The larger of a designed size and the one the window's content needs.
void AtLeast(wxWindow* window, const wxSize& designed) {
    window->InvalidateBestSize();
    const wxSize best = window->GetBestSize();
    window->SetMinSize(wxSize(std::max(designed.x, best.x), std::max(designed.y, best.y)));
}

wxString At(const std::vector<wxString>& texts, size_t i) { return i < texts.size() ? texts[i] : wxString(); }
}  // namespace

SetupDialog::SetupDialog(ui::Messages& messages)
    : wxDialog(nullptr, wxID_ANY, "Setup", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP, "frmSetup"),
      m_messages(messages) {
    PageControl1 = new wxNotebook(this, wxID_ANY);
    TabSheet1 = new wxPanel(PageControl1, wxID_ANY);
    TabSheet2 = new wxPanel(PageControl1, wxID_ANY);
    PageControl1->AddPage(TabSheet1, "Sites");
    PageControl1->AddPage(TabSheet2, "Display", true);
    BuildSitesPage();
    BuildDisplayPage();
    AtLeast(PageControl1, FromDIP(wxSize(519, 283 - 43)));

    Panel3 = new wxPanel(this, wxID_ANY);
    btnOk = new wxButton(Panel3, wxID_OK, "&Ok");
    btnCancel = new wxButton(Panel3, wxID_CANCEL, "&Cancel");
    AtLeast(btnOk, FromDIP(wxSize(65, 25)));
    AtLeast(btnCancel, FromDIP(wxSize(65, 25)));
    // Kept at the right and bottom edges, 7 pixels apart.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(btnOk, 0, wxTOP | wxBOTTOM, FromDIP(kGap));
    buttons->AddSpacer(FromDIP(7));
    buttons->Add(btnCancel, 0, wxTOP | wxBOTTOM | wxRIGHT, FromDIP(kGap));
    Panel3->SetSizer(buttons);
    btnOk->SetDefault();
    // Cancel is not bound to the Esc key; with no escape id, wx no longer
    // ends the dialog for wxID_CANCEL by itself, so the button does it.
    SetEscapeId(wxID_NONE);
    btnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });

    // The highlighted row is the selected one: the row of the grid's cursor.
    sgSites->Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& event) {
        event.Skip();
        HighlightRow(event.GetRow());
    });
    // Tab and Shift+Tab go from cell to cell, row after row, and leave the
    // grid only past its last cell or before its first.
    // Taken before the cell editor or the dialog's own navigation see it:
    // either would move the focus out of the grid.
    Bind(wxEVT_CHAR_HOOK, &SetupDialog::OnCharHook, this);
    sgSites->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitAddressColumn();
    });
    for (auto* b : {byUp, Button1}) b->Bind(wxEVT_BUTTON, &SetupDialog::byUpClick, this);
    for (auto* b : {btDown, Button2}) b->Bind(wxEVT_BUTTON, &SetupDialog::btDownClick, this);
    for (auto* b : {bdAdd, Button3}) b->Bind(wxEVT_BUTTON, &SetupDialog::bdAddClick, this);
    for (auto* b : {btRemove, Button4}) b->Bind(wxEVT_BUTTON, &SetupDialog::btRemoveClick, this);

    auto* form = new wxBoxSizer(wxVERTICAL);
    form->Add(PageControl1, 1, wxEXPAND);
    form->Add(Panel3, 0, wxEXPAND);
    SetSizerAndFit(form);
    // The width is fixed, the height may grow.
    SetSizeHints(GetSize(), wxSize(GetSize().x, -1));
    ui::UseDialogFrame(this);
    // Centred whenever it is shown: once mapped, GTK may give the layout a few
    // more pixels than were known when the caller centred it.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) CallAfter([this] { ui::CentreOnScreen(*this); });
    });
}

void SetupDialog::BuildSitesPage() {
    // A button column of zero width: never visible.
    Panel1 = new wxPanel(TabSheet1, wxID_ANY, wxDefaultPosition, wxSize(0, 0));
    byUp = new wxButton(Panel1, wxID_ANY, "Up");
    btDown = new wxButton(Panel1, wxID_ANY, "Down");
    bdAdd = new wxButton(Panel1, wxID_ANY, "&Add");
    btRemove = new wxButton(Panel1, wxID_ANY, "&Remove");
    btDone = new wxButton(Panel1, wxID_OK, "&Done");
    Panel1->Hide();

    Panel2 = new wxPanel(TabSheet1, wxID_ANY);
    sgSites = new wxGrid(Panel2, wxID_ANY);
    sgSites->SetName("sgSites");
    ui::SetAccessibleName(sgSites, "Site list");
    sgSites->CreateGrid(0, kColumns, wxGrid::wxGridSelectRows);
    sgSites->HideRowLabels();
    // A long address stays in its own cell rather than running over the next.
    sgSites->SetDefaultCellOverflow(false);
    for (int col = 0; col < kColumns; ++col) sgSites->SetColLabelValue(col, kHeaders[col]);
    sgSites->SetColLabelSize(wxGRID_AUTOSIZE);
    sgSites->SetDefaultRowSize(std::max(FromDIP(16), sgSites->GetCharHeight() + FromDIP(6)));
    sgSites->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    // Every column shows its whole header; the title and the address keep
    // at least their designed widths.
    const wxFont font = sgSites->GetLabelFont();
    int width = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, sgSites) + FromDIP(4);
    for (int col = 0; col < kColumns; ++col) {
        int header = 0;
        sgSites->GetTextExtent(kHeaders[col], &header, nullptr, nullptr, nullptr, &font);
        const int designed = col == colTitle ? FromDIP(138) : col == colAddress ? FromDIP(160) : 0;
        sgSites->SetColSize(col, std::max(designed, header + FromDIP(12)));
        width += sgSites->GetColSize(col);
    }
    sgSites->SetMinSize(wxSize(width, FromDIP(150)));

    lblSiteColumns = new wxStaticText(Panel2, wxID_ANY,
                                      "Show seconds: how long the site shows when cycling; empty: the cycle "
                                      "interval.\n"
                                      "Reload seconds: empty: the refresh interval when \"Refresh all\" is on; "
                                      "0: never.\n"
                                      "Zoom %: the page's zoom; empty: 100.");
    lblSiteColumns->SetName("lblSiteColumns");

    Panel4 = new wxPanel(Panel2, wxID_ANY);
    Button1 = new wxButton(Panel4, wxID_ANY, "&Up");
    Button2 = new wxButton(Panel4, wxID_ANY, "&Down");
    Button3 = new wxButton(Panel4, wxID_ANY, "&Add");
    Button4 = new wxButton(Panel4, wxID_ANY, "&Remove");
    // Two pairs: moving a row, and adding or removing one.
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (auto* b : {Button1, Button2, Button3, Button4}) {
        AtLeast(b, FromDIP(wxSize(65, 25)));
        if (b == Button3) column->AddSpacer(FromDIP(kGap));
        column->Add(b, 0, wxEXPAND | wxTOP, b == Button1 ? FromDIP(kGap) : 0);
    }
    Panel4->SetSizer(column);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sgSites, 1, wxEXPAND);
    left->Add(lblSiteColumns, 0, wxTOP, FromDIP(4));
    auto* sites = new wxBoxSizer(wxHORIZONTAL);
    sites->Add(left, 1, wxEXPAND);
    sites->Add(Panel4, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(kGap));
    Panel2->SetSizer(sites);
    auto* page = new wxBoxSizer(wxHORIZONTAL);
    page->Add(Panel1, 0);
    page->Add(Panel2, 1, wxEXPAND | wxBOTTOM, FromDIP(kGap));
    TabSheet1->SetSizer(page);
}

void SetupDialog::BuildDisplayPage() {
    auto size = [this](int w, int h) { return FromDIP(wxSize(w, h)); };
    // Created in the page's tab order; placed in three columns: the tab
    // style; the bars; the timers and the hints.
    rgViewmode = new ui::RadioGroup(
        TabSheet2, "rgViewmode", "Browser selection",
        {"Buttons", "Flat buttons", "Tabs top", "Tabs bottom", "Tabs left", "Tabs right"}, wxDefaultPosition,
        size(145, 145));
    rgProgressbar = new ui::RadioGroup(TabSheet2, "rgProgressbar", "Progressbar",
                                              {"Disabled", "Top", "Bottom"}, wxDefaultPosition, size(137, 73));
    auto* hints = new wxStaticBoxSizer(wxVERTICAL, TabSheet2, "Hints");
    GroupBox1 = hints->GetStaticBox();
    cbHintProgressbar = new wxCheckBox(GroupBox1, wxID_ANY, "Progressbar");
    cbHintBrowserselection = new wxCheckBox(GroupBox1, wxID_ANY, "Browser selection");
    hints->Add(cbHintProgressbar, 1, wxLEFT | wxRIGHT, FromDIP(kGap));
    hints->Add(cbHintBrowserselection, 1, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(kGap));
    hints->SetMinSize(size(185, 73));
    rgAddressBar = new ui::RadioGroup(TabSheet2, "rgAddressBar", "Address (url)",
                                             {"Disabled", "Right from buttons", "Top", "Bottom"}, wxDefaultPosition,
                                             size(137, 97));
    wxBoxSizer* timers = BuildTimersBox();
    Label1 = new wxStaticText(TabSheet2, wxID_ANY, "Tip: Use the Ctrl-key to control all sites at once.");
    Label1->Hide();

    auto* web = new wxStaticBoxSizer(wxVERTICAL, TabSheet2, "Web processes");
    gbWebProcesses = web->GetStaticBox();
    gbWebProcesses->SetName("gbWebProcesses");
    lblSitesPerWebProcess = new wxStaticText(gbWebProcesses, wxID_ANY, "Sites per web process");
    lblSitesPerWebProcess->SetName("lblSitesPerWebProcess");
    edtSitesPerWebProcess = new ui::NumberField(
        gbWebProcesses, "edtSitesPerWebProcess", wxDefaultPosition, size(49, 22),
        [](const wxString& text) { return std::clamp(settings::StrToIntDef(text, 0), 1, 100); });
    ui::SetAccessibleName(edtSitesPerWebProcess->Text(), lblSitesPerWebProcess->GetLabel());
    web->Add(lblSitesPerWebProcess, 0, wxLEFT | wxRIGHT, FromDIP(kGap));
    web->Add(edtSitesPerWebProcess, 0, wxALL, FromDIP(kGap));

    auto* page = new wxGridBagSizer(FromDIP(kGap), FromDIP(kGap));
    page->Add(rgViewmode, wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND);
    page->Add(web, wxGBPosition(1, 0), wxDefaultSpan, wxEXPAND);
    page->Add(rgAddressBar, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    page->Add(rgProgressbar, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    page->Add(timers, wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND);
    page->Add(hints, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND);
    // Room beyond what the boxes need goes to them in their designed proportions.
    for (const auto& [col, width] : {std::pair{0, 145}, {1, 137}, {2, 185}}) page->AddGrowableCol(col, width);
    page->AddGrowableRow(0, 97);
    page->AddGrowableRow(1, 73);
    auto* border = new wxBoxSizer(wxVERTICAL);
    border->Add(page, 1, wxEXPAND | wxALL, FromDIP(kGap));
    TabSheet2->SetSizer(border);
}

wxBoxSizer* SetupDialog::BuildTimersBox() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, TabSheet2, "Automation timers");
    gbTimers = box->GetStaticBox();
    cbTimerRefresh = new wxCheckBox(gbTimers, wxID_ANY, "Refresh all");
    cbTimerCycle = new wxCheckBox(gbTimers, wxID_ANY, "Cycle sites");
    // Text that is no whole number reads as 0.
    auto number = [](const wxString& text) { return settings::StrToIntDef(text, 0); };
    const wxSize field = FromDIP(wxSize(49, 22));
    edtTimerRefresh = new ui::NumberField(gbTimers, "edtTimerRefresh", wxDefaultPosition, field, number);
    edtTimerCycle = new ui::NumberField(gbTimers, "edtTimerCycle", wxDefaultPosition, field, number);
    Label2 = new wxStaticText(gbTimers, wxID_ANY, "sec.");
    Label3 = new wxStaticText(gbTimers, wxID_ANY, "sec.");
    cbCycleSkipsTroubled = new wxCheckBox(gbTimers, wxID_ANY, "Skip sites in trouble when cycling");
    cbCycleSkipsTroubled->SetName("cbCycleSkipsTroubled");
    lblPauseSeconds = new wxStaticText(gbTimers, wxID_ANY, "Pause after input (seconds, 0 = never)");
    lblPauseSeconds->SetName("lblPauseSeconds");
    edtPauseSeconds = new ui::NumberField(gbTimers, "edtPauseSeconds", wxDefaultPosition, field,
                                                 [](const wxString& text) { return std::max(settings::StrToIntDef(text, 0), 0); });
    ui::SetAccessibleName(edtPauseSeconds->Text(), lblPauseSeconds->GetLabel());

    // Check boxes, then their fields with "sec."; the long texts take whole
    // lines, the pause's field under its text.
    auto* grid = new wxGridBagSizer(FromDIP(4), FromDIP(kGap));
    const int centred = wxALIGN_CENTER_VERTICAL;
    grid->Add(cbTimerRefresh, wxGBPosition(0, 0), wxDefaultSpan, centred);
    grid->Add(edtTimerRefresh, wxGBPosition(0, 1), wxDefaultSpan, centred);
    grid->Add(Label2, wxGBPosition(0, 2), wxDefaultSpan, centred);
    grid->Add(cbTimerCycle, wxGBPosition(1, 0), wxDefaultSpan, centred);
    grid->Add(edtTimerCycle, wxGBPosition(1, 1), wxDefaultSpan, centred);
    grid->Add(Label3, wxGBPosition(1, 2), wxDefaultSpan, centred);
    grid->Add(cbCycleSkipsTroubled, wxGBPosition(2, 0), wxGBSpan(1, 3), centred);
    grid->Add(lblPauseSeconds, wxGBPosition(3, 0), wxGBSpan(1, 3), centred);
    grid->Add(edtPauseSeconds, wxGBPosition(4, 1), wxDefaultSpan, centred);
    box->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(kGap));
    box->SetMinSize(FromDIP(wxSize(185, 97)));
    return box;
}

void SetupDialog::FitAddressColumn() {
    int others = 0;
    for (int col = 0; col < kColumns; ++col)
        if (col != colAddress) others += sgSites->GetColSize(col);
    const int room = sgSites->GetClientSize().x - others - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, sgSites) -
                     FromDIP(4);
    const int width = std::max(FromDIP(160), room);
    if (width != sgSites->GetColSize(colAddress)) sgSites->SetColSize(colAddress, width);
}

void SetupDialog::Load(const settings::Settings& values) {
    m_loaded = values;
    SetCell(colTitle, 0, kHeaders[colTitle]);
    SetCell(colAddress, 0, kHeaders[colAddress]);
    rgViewmode->SetItemIndex(int(values.viewMode));
    rgProgressbar->SetItemIndex(int(values.progressBar));
    rgAddressBar->SetItemIndex(int(values.addressBar));
    cbHintProgressbar->SetValue(values.hintProgressBar);
    cbHintBrowserselection->SetValue(values.hintBrowserSelection);
    cbTimerRefresh->SetValue(values.refreshEnabled);
    cbTimerCycle->SetValue(values.cycleEnabled);
    edtTimerRefresh->SetValue(values.refreshInterval);
    edtTimerCycle->SetValue(values.cycleInterval);
    cbCycleSkipsTroubled->SetValue(values.cycleSkipsTroubled);
    edtPauseSeconds->SetValue(values.pauseSeconds);
    edtSitesPerWebProcess->SetValue(values.sitesPerWebProcess);
    SetRowCount(int(values.sites.size()) + 1);
    auto text = [](const std::optional<int>& number) {
        return number ? wxString::Format("%d", *number) : wxString();
    };
    for (int r = 1; r < RowCount(); ++r) {
        const settings::Site& site = values.sites[size_t(r - 1)];
        SetRowCells(r, {site.title, site.address, text(site.showSeconds), text(site.reloadSeconds), text(site.zoom)});
    }
}

settings::Settings SetupDialog::Values() const {
    sgSites->SaveEditControlValue();
    settings::Settings values = m_loaded;
    values.viewMode = settings::TabView(rgViewmode->ItemIndex());
    values.progressBar = settings::ProgressBarPlace(rgProgressbar->ItemIndex());
    values.addressBar = settings::AddressBarPlace(rgAddressBar->ItemIndex());
    values.hintProgressBar = cbHintProgressbar->GetValue();
    values.hintBrowserSelection = cbHintBrowserselection->GetValue();
    values.refreshEnabled = cbTimerRefresh->GetValue();
    values.cycleEnabled = cbTimerCycle->GetValue();
    values.refreshInterval = edtTimerRefresh->Value();
    values.cycleInterval = edtTimerCycle->Value();
    values.cycleSkipsTroubled = cbCycleSkipsTroubled->GetValue();
    values.pauseSeconds = edtPauseSeconds->Value();
    values.sitesPerWebProcess = edtSitesPerWebProcess->Value();
    auto number = [](const wxString& text) {
        const int value = settings::SiteNumber(text);
        return value < 0 ? std::nullopt : std::optional<int>(value);
    };
    values.sites.clear();
    for (int r = 1; r < RowCount(); ++r) {
        values.sites.push_back({Cell(colTitle, r), Cell(colAddress, r), number(Cell(colShowSeconds, r)),
                                number(Cell(colReloadSeconds, r)), number(Cell(colZoom, r))});
    }
    return values;
}

void SetupDialog::OpenOnPage(bool sitesPage) {
    SetSize(GetMinSize().x, GetSize().y);
    PageControl1->SetSelection(sitesPage ? 0 : 1);
}

void SetupDialog::OnCharHook(wxKeyEvent& event) {
    bool inGrid = false;
    for (wxWindow* w = wxWindow::FindFocus(); w && !inGrid; w = w->GetParent()) inGrid = w == sgSites;
    // The cell editor is not always the window that wx knows has the focus.
    inGrid = inGrid || sgSites->IsCellEditControlShown();
    if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown() || !inGrid) {
        event.Skip();
        return;
    }
    const bool back = event.ShiftDown();
    const int rows = sgSites->GetNumberRows(), cols = sgSites->GetNumberCols();
    int row = std::max(sgSites->GetGridCursorRow(), 0), col = std::max(sgSites->GetGridCursorCol(), 0);
    if (sgSites->IsCellEditControlEnabled()) {
        sgSites->SaveEditControlValue();
        sgSites->DisableCellEditControl();
    }
    col += back ? -1 : 1;
    if (col >= cols) {
        col = 0;
        ++row;
    } else if (col < 0) {
        col = cols - 1;
        --row;
    }
    if (row < 0 || row >= rows) {
        sgSites->Navigate(back ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    }
    sgSites->SetGridCursor(row, col);
    sgSites->MakeCellVisible(row, col);
    sgSites->GetGridWindow()->SetFocus();
}

int SetupDialog::RowCount() const { return sgSites->GetNumberRows() + 1; }

void SetupDialog::SetRowCount(int rows) {
    const int sites = std::max(rows - 1, 0);
    const int now = sgSites->GetNumberRows();
    if (sites > now) sgSites->AppendRows(sites - now);
    else if (sites < now) sgSites->DeleteRows(sites, now - sites);
    HighlightRow(std::max(sgSites->GetGridCursorRow(), 0));
}

wxString SetupDialog::Cell(int col, int row) const {
    if (row == 0) return sgSites->GetColLabelValue(col);
    return sgSites->GetCellValue(row - 1, col);
}

void SetupDialog::SetCell(int col, int row, const wxString& text) {
    if (row == 0) sgSites->SetColLabelValue(col, text);
    else sgSites->SetCellValue(row - 1, col, text);
}

std::vector<wxString> SetupDialog::RowCells(int row) const {
    std::vector<wxString> cells;
    for (int col = 0; col < kColumns; ++col) cells.push_back(Cell(col, row));
    return cells;
}

void SetupDialog::SetRowCells(int row, const std::vector<wxString>& cells) {
    for (int col = 0; col < kColumns; ++col) {
        const wxString text = At(cells, size_t(col));
        SetCell(col, row, col == colTitle || col == colAddress ? OrSpace(text) : text);
    }
}

int SetupDialog::Row() const { return std::max(sgSites->GetGridCursorRow(), 0) + 1; }

void SetupDialog::SetRow(int row) {
    sgSites->SetGridCursor(row - 1, std::max(sgSites->GetGridCursorCol(), 0));
    sgSites->MakeCellVisible(row - 1, 0);
    HighlightRow(row - 1);
}

void SetupDialog::HighlightRow(int gridRow) {
    if (gridRow < 0 || gridRow >= sgSites->GetNumberRows()) return;
    if (sgSites->IsInSelection(gridRow, 0) && sgSites->GetSelectedRows().size() == 1) return;
    sgSites->ClearSelection();
    sgSites->SelectRow(gridRow);
}

void SetupDialog::SwapRows(int a, int b) {
    const std::vector<wxString> cells = RowCells(a);
    SetRowCells(a, RowCells(b));
    SetRowCells(b, cells);
}

void SetupDialog::byUpClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    const int row = Row();
    if (row <= 1) return;
    SwapRows(row, row - 1);
    SetRow(row - 1);
}

void SetupDialog::btDownClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    const int row = Row();
    if (row >= RowCount() - 1) return;
    SwapRows(row, row + 1);
    SetRow(row + 1);
}

void SetupDialog::bdAddClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    SetRowCount(RowCount() + 1);
    const int row = RowCount() - 1;
    SetRowCells(row, {"New", "about:blank"});
    SetRow(row);
}

void SetupDialog::btRemoveClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    if (RowCount() <= 2) {
        m_messages.Plain("There must be at least one site in the list.\n\r"
                         "You can edit this site by clicking the title or the address.");
        return;
    }
    const int row = Row();
    for (int r = row; r < RowCount() - 1; ++r) SetRowCells(r, RowCells(r + 1));
    SetRowCount(RowCount() - 1);
    // The cursor stays where it was (on the last row when that one went).
    HighlightRow(sgSites->GetGridCursorRow());
}

}  // namespace ui
