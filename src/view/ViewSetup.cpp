// The setup dialog's widgets and its grid buttons.
#include "view/ViewSetup.h"

#include "kit/KitStrings.h"
#include "platform/Accessible.h"
#include "platform/DialogFrame.h"
#include "platform/Messages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace view {

namespace {
// GTK's widgets need more room than the designed 519 x 283 pixels give them.
constexpr int kWidth = 660;
constexpr int kPageHeight = 290;

// Rows written through SetRowCells never hold an empty string: an empty title or address is stored
// as one space, and Values() hands that space back as it stands.
wxString OrSpace(const wxString& text) { return text.empty() ? wxString(" ") : text; }
}  // namespace

TfrmSetup::TfrmSetup(platform::TMessages& messages)
    : wxDialog(nullptr, wxID_ANY, "Setup", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP, "frmSetup"),
      m_messages(messages) {
    // Both helpers scale design units to the window's DPI, so the numbers below are design units.
    // A position or size already measured from a widget must not go through them again.
    auto dip = [this](int x, int y) { return FromDIP(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return FromDIP(wxSize(w, h)); };

    PageControl1 = new wxNotebook(this, wxID_ANY, wxPoint(0, 0), size(kWidth, kPageHeight));
    TabSheet1 = new wxPanel(PageControl1, wxID_ANY);
    TabSheet2 = new wxPanel(PageControl1, wxID_ANY);
    PageControl1->AddPage(TabSheet1, "Sites");
    // The page added with true starts selected. The order of the two AddPage calls fixes the
    // indexes OpenOnPage() relies on: Sites is 0, Display is 1.
    PageControl1->AddPage(TabSheet2, "Display", true);

    // A button column beyond the right edge, of zero width: never visible.
    Panel1 = new wxPanel(TabSheet1, wxID_ANY, dip(kWidth + 12, 0), wxSize(0, 0));
    Panel1->Hide();
    byUp = new wxButton(Panel1, wxID_ANY, "Up", dip(8, 8), size(65, 25));
    btDown = new wxButton(Panel1, wxID_ANY, "Down", dip(8, 32), size(65, 25));
    bdAdd = new wxButton(Panel1, wxID_ANY, "&Add", dip(8, 64), size(65, 25));
    btRemove = new wxButton(Panel1, wxID_ANY, "&Remove", dip(8, 88), size(65, 25));
    btDone = new wxButton(Panel1, wxID_OK, "&Done", dip(8, 120), size(65, 25));

    Panel2 = new wxPanel(TabSheet1, wxID_ANY, wxPoint(0, 0), size(kWidth - 8, kPageHeight - 36));
    // The grid and the button panel share Panel2 without overlap: the grid is 660 - 85 = 575 wide,
    // Panel4 starts at 575 and is 77 wide, and both end at 652, the width of Panel2.
    sgSites = new wxGrid(Panel2, wxID_ANY, wxPoint(0, 0), size(kWidth - 85, kPageHeight - 36));
    sgSites->SetName("sgSites");
    platform::SetAccessibleName(sgSites, "Site list");
    // The grid starts without data rows; SetRowCount() adds and deletes them. Its column labels
    // act as row 0 in this class's own row numbers, so site n lies in grid row n - 1.
    sgSites->CreateGrid(0, 2, wxGrid::wxGridSelectRows);
    sgSites->HideRowLabels();
    sgSites->SetColSize(0, FromDIP(138));
    // The address column gets 575 - 138 - 20 = 417, which leaves 20 units of the grid's width free
    // beside the two columns. The horizontal scroll bar is switched off below, so columns wider
    // than the grid could not be scrolled to with it.
    sgSites->SetColSize(1, FromDIP(kWidth - 85 - 138 - 20));
    // The row height follows the font when that needs more than 16 units: at 100 % scale a
    // character height of 17 gives 17 + 6 = 23.
    sgSites->SetDefaultRowSize(std::max(FromDIP(16), sgSites->GetCharHeight() + FromDIP(6)));
    sgSites->SetColLabelValue(0, "Title");
    sgSites->SetColLabelValue(1, "Address (url)");
    sgSites->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    Panel4 = new wxPanel(Panel2, wxID_ANY, dip(kWidth - 85, 0), size(77, kPageHeight - 36));
    Button1 = new wxButton(Panel4, wxID_ANY, "&Up", dip(8, 8), size(65, 25));
    Button2 = new wxButton(Panel4, wxID_ANY, "&Down", dip(8, 32), size(65, 25));
    Button3 = new wxButton(Panel4, wxID_ANY, "&Add", dip(8, 64), size(65, 25));
    Button4 = new wxButton(Panel4, wxID_ANY, "&Remove", dip(8, 88), size(65, 25));

    // Load() and Values() exchange the choice as an item index, so the order of the texts is part
    // of the meaning of viewMode. The same holds for the other two radio groups.
    rgViewmode = new platform::TRadioGroup(
        TabSheet2, "rgViewmode", "Browser selection",
        {"Buttons", "Flat buttons", "Tabs top", "Tabs bottom", "Tabs left", "Tabs right"}, dip(8, 8), size(150, 200));
    rgProgressbar = new platform::TRadioGroup(TabSheet2, "rgProgressbar", "Progressbar",
                                              {"Disabled", "Top", "Bottom"}, dip(168, 146), size(170, 100));
    GroupBox1 = new wxStaticBox(TabSheet2, wxID_ANY, "Hints", dip(350, 146), size(kWidth - 360, 100));
    cbHintProgressbar = new wxCheckBox(TabSheet2, wxID_ANY, "Progressbar", dip(360, 172));
    cbHintBrowserselection = new wxCheckBox(TabSheet2, wxID_ANY, "Browser selection", dip(360, 204));
    rgAddressBar = new platform::TRadioGroup(TabSheet2, "rgAddressBar", "Address (url)",
                                             {"Disabled", "Right from buttons", "Top", "Bottom"}, dip(168, 8),
                                             size(170, 132));
    gbTimers = new wxStaticBox(TabSheet2, wxID_ANY, "Automation timers", dip(350, 8), size(kWidth - 360, 132));
    cbTimerRefresh = new wxCheckBox(TabSheet2, wxID_ANY, "Refresh all", dip(360, 40));
    cbTimerCycle = new wxCheckBox(TabSheet2, wxID_ANY, "Cycle sites", dip(360, 92));
    // Text that is no whole number reads as 0.
    auto number = [](const wxString& text) { return kit::StrToIntDef(text, 0); };
    edtTimerRefresh = new platform::TNumberField(TabSheet2, "edtTimerRefresh", dip(470, 34), size(70, 22), number);
    edtTimerCycle = new platform::TNumberField(TabSheet2, "edtTimerCycle", dip(470, 86), size(70, 22), number);
    // The label is placed from the field's real right edge, already in scaled pixels, so just the
    // gap of 4 is converted. The field must exist first.
    Label2 = new wxStaticText(TabSheet2, wxID_ANY, "sec.",
                              wxPoint(edtTimerRefresh->GetRect().GetRight() + FromDIP(4), FromDIP(40)));
    Label3 = new wxStaticText(TabSheet2, wxID_ANY, "sec.",
                              wxPoint(edtTimerCycle->GetRect().GetRight() + FromDIP(4), FromDIP(92)));
    Label1 = new wxStaticText(TabSheet2, wxID_ANY, "Tip: Use the Ctrl-key to control all sites at once.",
                              dip(8, 176), size(111, 26));
    Label1->Hide();
    // The two boxes are siblings of the controls drawn inside them, not their parents. Lowering
    // them puts them behind those controls in the stacking order, so that they do not cover them.
    GroupBox1->Lower();
    gbTimers->Lower();

    Panel3 = new wxPanel(this, wxID_ANY, wxPoint(0, FromDIP(kPageHeight)), size(kWidth, 43));
    btnOk = new wxButton(Panel3, wxID_OK, "&Ok", dip(kWidth - 170, 10), size(75, 25));
    btnCancel = new wxButton(Panel3, wxID_CANCEL, "&Cancel", dip(kWidth - 88, 10), size(75, 25));
    btnOk->SetDefault();
    // Cancel is not bound to the Esc key; with no escape id, wx no longer
    // ends the dialog for wxID_CANCEL by itself, so the button does it.
    SetEscapeId(wxID_NONE);
    btnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });

    // The highlighted row is the selected one: the row of the grid's cursor.
    sgSites->Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& event) {
        // The event comes before the grid moves its cursor, so the row is taken from the event, as
        // GetGridCursorRow() would still give the old one. Skip() lets the grid go on with its own
        // handling.
        event.Skip();
        HighlightRow(event.GetRow());
    });
    // The hidden and the visible button of each pair share one handler, so a change to a handler
    // applies to both.
    for (auto* b : {byUp, Button1}) b->Bind(wxEVT_BUTTON, &TfrmSetup::byUpClick, this);
    for (auto* b : {btDown, Button2}) b->Bind(wxEVT_BUTTON, &TfrmSetup::btDownClick, this);
    for (auto* b : {bdAdd, Button3}) b->Bind(wxEVT_BUTTON, &TfrmSetup::bdAddClick, this);
    for (auto* b : {btRemove, Button4}) b->Bind(wxEVT_BUTTON, &TfrmSetup::btRemoveClick, this);

    SetClientSize(FromDIP(wxSize(kWidth, kPageHeight + 43)));
    // The size just set becomes the minimum, and its width the maximum too; -1 leaves the height
    // without an upper limit. This has to follow SetClientSize(), and OpenOnPage() reads the
    // minimum width back.
    SetSizeHints(GetSize(), wxSize(GetSize().x, -1));
    platform::UseDialogFrame(this);
}

void TfrmSetup::Load(const SetupValues& values) {
    SetCell(0, 0, "Title");
    SetCell(1, 0, "Address (url)");
    rgViewmode->SetItemIndex(values.viewMode);
    rgProgressbar->SetItemIndex(values.progressBar);
    rgAddressBar->SetItemIndex(values.addressBar);
    cbHintProgressbar->SetValue(values.hintProgressbar);
    cbHintBrowserselection->SetValue(values.hintBrowserselection);
    cbTimerRefresh->SetValue(values.timerRefreshEnabled);
    cbTimerCycle->SetValue(values.timerCycleEnabled);
    edtTimerRefresh->SetValue(values.timerRefreshInterval);
    edtTimerCycle->SetValue(values.timerCycleInterval);
    // The number of titles decides the number of sites; the extra row is the header. With 3 titles
    // and 2 addresses the count is 4, and the third site gets a space as its address. Addresses
    // beyond the last title are not shown.
    SetRowCount(int(values.titles.size()) + 1);
    for (int r = 1; r < RowCount(); ++r) {
        const size_t i = size_t(r - 1);
        SetRowCells(r, values.titles[i], i < values.urls.size() ? values.urls[i] : wxString());
    }
}

SetupValues TfrmSetup::Values() const {
    // A cell still being edited keeps its new text in the editor, so it is written to the grid
    // before the rows are read. The loop then gives titles and urls the same length.
    sgSites->SaveEditControlValue();
    SetupValues values;
    values.viewMode = rgViewmode->ItemIndex();
    values.progressBar = rgProgressbar->ItemIndex();
    values.addressBar = rgAddressBar->ItemIndex();
    values.hintProgressbar = cbHintProgressbar->GetValue();
    values.hintBrowserselection = cbHintBrowserselection->GetValue();
    values.timerRefreshEnabled = cbTimerRefresh->GetValue();
    values.timerCycleEnabled = cbTimerCycle->GetValue();
    values.timerRefreshInterval = edtTimerRefresh->Value();
    values.timerCycleInterval = edtTimerCycle->Value();
    for (int r = 1; r < RowCount(); ++r) {
        values.titles.push_back(Cell(0, r));
        values.urls.push_back(Cell(1, r));
    }
    return values;
}

void TfrmSetup::OpenOnPage(bool sitesPage) {
    // The width goes back to the fixed minimum while the height stays as it is now.
    SetSize(GetMinSize().x, GetSize().y);
    PageControl1->SetSelection(sitesPage ? 0 : 1);
}

int TfrmSetup::RowCount() const { return sgSites->GetNumberRows() + 1; }

// Takes a count that includes the header, so 1 or less empties the grid. Surplus rows go from the
// end: with 5 sites and rows = 3, sites is 2 and DeleteRows(2, 3) leaves the first two.
void TfrmSetup::SetRowCount(int rows) {
    const int sites = std::max(rows - 1, 0);
    const int now = sgSites->GetNumberRows();
    if (sites > now) sgSites->AppendRows(sites - now);
    else if (sites < now) sgSites->DeleteRows(sites, now - sites);
    HighlightRow(std::max(sgSites->GetGridCursorRow(), 0));
}

wxString TfrmSetup::Cell(int col, int row) const {
    if (row == 0) return sgSites->GetColLabelValue(col);
    return sgSites->GetCellValue(row - 1, col);
}

void TfrmSetup::SetCell(int col, int row, const wxString& text) {
    if (row == 0) sgSites->SetColLabelValue(col, text);
    else sgSites->SetCellValue(row - 1, col, text);
}

void TfrmSetup::SetRowCells(int row, const wxString& title, const wxString& address) {
    SetCell(0, row, OrSpace(title));
    SetCell(1, row, OrSpace(address));
}

// The grid reports -1 when it has no cursor, which becomes row 1 here, even in an empty grid.
// Callers therefore compare the result with RowCount() or the first row before they move anything.
int TfrmSetup::Row() const { return std::max(sgSites->GetGridCursorRow(), 0) + 1; }

void TfrmSetup::SetRow(int row) {
    // The cursor keeps its column, or takes the first when there was none. The row must be a
    // site's row, 1 or more, since the header has no grid row.
    sgSites->SetGridCursor(row - 1, std::max(sgSites->GetGridCursorCol(), 0));
    sgSites->MakeCellVisible(row - 1, 0);
    HighlightRow(row - 1);
}

void TfrmSetup::HighlightRow(int gridRow) {
    // This check lets callers pass a cursor row of -1, or row 0 of an empty grid, without testing
    // it first.
    if (gridRow < 0 || gridRow >= sgSites->GetNumberRows()) return;
    // A row that is already the sole selection is left alone, which spares clearing and selecting
    // it again.
    if (sgSites->IsInSelection(gridRow, 0) && sgSites->GetSelectedRows().size() == 1) return;
    sgSites->ClearSelection();
    sgSites->SelectRow(gridRow);
}

void TfrmSetup::SwapRows(int a, int b) {
    // Row a's texts are copied first because the next line overwrites them.
    const wxString title = Cell(0, a), address = Cell(1, a);
    SetRowCells(a, Cell(0, b), Cell(1, b));
    SetRowCells(b, title, address);
}

void TfrmSetup::byUpClick(wxCommandEvent&) {
    // Text still in the cell editor belongs to the row about to move, so it is stored first;
    // otherwise the swap would move the old text.
    sgSites->SaveEditControlValue();
    const int row = Row();
    if (row <= 1) return;
    SwapRows(row, row - 1);
    // The cursor follows the moved site, so repeated clicks carry the same one further up.
    SetRow(row - 1);
}

void TfrmSetup::btDownClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    const int row = Row();
    // The last site's row is RowCount() - 1: with 3 sites the count is 4, and row 3 cannot go
    // down. An empty grid stops here too, as 1 >= 0.
    if (row >= RowCount() - 1) return;
    SwapRows(row, row + 1);
    SetRow(row + 1);
}

void TfrmSetup::bdAddClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    SetRowCount(RowCount() + 1);
    // Read after the grid has grown: with 2 sites the count goes from 3 to 4, and the new site is
    // row 3.
    const int row = RowCount() - 1;
    SetRowCells(row, "New", "about:blank");
    SetRow(row);
}

void TfrmSetup::btRemoveClick(wxCommandEvent&) {
    sgSites->SaveEditControlValue();
    // A count of 2 is the header and one site, which must stay.
    if (RowCount() <= 2) {
        m_messages.Plain("There must be at least one site in the list.\n\r"
                         "You can edit this site by clicking the title or the address.");
        return;
    }
    const int row = Row();
    // Later sites move up one row, then the last row is dropped. With 4 sites and row 2 removed,
    // row 3 is copied to 2 and 4 to 3, and the count goes from 5 to 4. Going upwards, each row is
    // read before it is overwritten.
    for (int r = row; r < RowCount() - 1; ++r) SetRowCells(r, Cell(0, r + 1), Cell(1, r + 1));
    SetRowCount(RowCount() - 1);
    // The cursor stays where it was (on the last row when that one went).
    HighlightRow(sgSites->GetGridCursorRow());
}

}  // namespace view
