// The setup dialog's grid: its rows and cells, and the buttons that move,
// add and remove a row or open its "More" dialog.
#include "ui/SetupDialog.h"

#include "settings/Settings.h"
#include "sites/Hours.h"
#include "ui/Messages.h"
#include "ui/SiteExtrasDialog.h"

#include <wx/grid.h>
#include <wx/notebook.h>

#include <algorithm>

namespace ui {

namespace {
wxString OrSpace(const wxString& text) { return text.empty() ? wxString(" ") : text; }

// A missing text reads as empty, so a list shorter than the columns blanks the rest of the row in
// SetRowCells.
wxString At(const std::vector<wxString>& texts, size_t i) { return i < texts.size() ? texts[i] : wxString(); }
}  // namespace

// Counts the header, so the last site is row RowCount() - 1 and an empty grid gives 1.
int SetupDialog::RowCount() const { return m_sitesGrid->GetNumberRows() + 1; }

// `rows` includes the header, and rows come and go at the end: with 5 sites, rows = 4 keeps 3 and
// deletes 2 from grid row 3 on.
void SetupDialog::SetRowCount(int rows) {
    const int sites = std::max(rows - 1, 0);
    const int now = m_sitesGrid->GetNumberRows();
    if (sites > now) m_sitesGrid->AppendRows(sites - now);
    else if (sites < now) m_sitesGrid->DeleteRows(sites, now - sites);
    // Without a cursor the grid answers -1, taken here as the first row; HighlightRow ignores it
    // when no rows are left.
    HighlightRow(std::max(m_sitesGrid->GetGridCursorRow(), 0));
}

wxString SetupDialog::Cell(int col, int row) const {
    if (row == 0) return m_sitesGrid->GetColLabelValue(col);
    return m_sitesGrid->GetCellValue(row - 1, col);
}

void SetupDialog::SetCell(int col, int row, const wxString& text) {
    if (row == 0) m_sitesGrid->SetColLabelValue(col, text);
    else m_sitesGrid->SetCellValue(row - 1, col, text);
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

// Gives 1 even when the grid is empty, so callers check it against RowCount().
int SetupDialog::Row() const { return std::max(m_sitesGrid->GetGridCursorRow(), 0) + 1; }

void SetupDialog::SetRow(int row) {
    m_sitesGrid->SetGridCursor(row - 1, std::max(m_sitesGrid->GetGridCursorCol(), 0));
    m_sitesGrid->MakeCellVisible(row - 1, 0);
    HighlightRow(row - 1);
}

void SetupDialog::HighlightRow(int gridRow) {
    if (gridRow < 0 || gridRow >= m_sitesGrid->GetNumberRows()) return;
    // Nothing to do when this row alone is selected already.
    if (m_sitesGrid->IsInSelection(gridRow, 0) && m_sitesGrid->GetSelectedRows().size() == 1) return;
    m_sitesGrid->ClearSelection();
    m_sitesGrid->SelectRow(gridRow);
}

void SetupDialog::SwapRows(int a, int b) {
    // Row a is copied first because the next line overwrites it.
    const std::vector<wxString> cells = RowCells(a);
    SetRowCells(a, RowCells(b));
    SetRowCells(b, cells);
    MarkHours();
}

void SetupDialog::MoveRow(int step) {
    // Text still in the open cell editor must reach its cell first, or the swap would move the old
    // text.
    m_sitesGrid->SaveEditControlValue();
    const int row = Row(), to = row + step;
    // Row 0 is the header: no site moves into it, nor past the last row.
    if (to < 1 || to > RowCount() - 1) return;
    SwapRows(row, to);
    // The cursor follows the moved site, so pressing the button again moves the same one further.
    SetRow(to);
}

void SetupDialog::OnAdd(wxCommandEvent&) {
    m_sitesGrid->SaveEditControlValue();
    SetRowCount(RowCount() + 1);
    const int row = RowCount() - 1;
    // Two texts only: the remaining columns, hidden ones included, start out empty.
    SetRowCells(row, {settings::kNewSiteTitle, settings::kBlankAddress});
    SetRow(row);
}

void SetupDialog::OnRemove(wxCommandEvent&) {
    m_sitesGrid->SaveEditControlValue();
    // 2 means the header and one last site.
    if (RowCount() <= 2) {
        m_messages.Plain("There must be at least one site in the list.\n\r"
                         "You can edit this site by clicking the title or the address.");
        return;
    }
    const int row = Row();
    // The rows below move up by one and the spare last row is dropped: removing row 2 of A B C D
    // gives A C D D, then A C D.
    for (int r = row; r < RowCount() - 1; ++r) SetRowCells(r, RowCells(r + 1));
    SetRowCount(RowCount() - 1);
    // Colours belong to grid positions, not to the texts that moved, so they are worked out again.
    MarkHours();
    // The cursor stays where it was (on the last row when that one went).
    HighlightRow(m_sitesGrid->GetGridCursorRow());
}

int SetupDialog::MarkHours() {
    int first = 0;
    wxString hint;
    for (int row = 1; row < RowCount(); ++row) {
        std::string why;
        // Only the reason matters here: an empty one counts as readable.
        sites::Hours::Parse(Cell(colHours, row).utf8_string(), &why);
        const bool bad = !why.empty();
        m_sitesGrid->SetCellBackgroundColour(row - 1, colHours, bad ? wxColour(255, 200, 200) : wxNullColour);
        // Every bad row is coloured, but only the first supplies the hint and the result.
        if (!bad || first) continue;
        first = row;
        hint = "Hours of " + Cell(colTitle, row).Strip(wxString::both) + ": " + wxString::FromUTF8(why) + ".";
    }
    m_sitesGrid->GetGridWindow()->SetToolTip(hint);
    m_sitesGrid->ForceRefresh();
    return first;
}

void SetupDialog::OnOk(wxCommandEvent& event) {
    m_sitesGrid->SaveEditControlValue();
    const int bad = MarkHours();
    if (bad == 0) {
        // Without Skip the event ends here, which is what keeps the dialog open below.
        event.Skip();  // the dialog's own Ok
        return;
    }
    m_pages->SetSelection(m_pages->FindPage(m_sitesPage));
    m_sitesGrid->SetGridCursor(bad - 1, colHours);
    m_sitesGrid->MakeCellVisible(bad - 1, colHours);
    HighlightRow(bad - 1);
    m_sitesGrid->SetFocus();
}

void SetupDialog::OnMore(wxCommandEvent&) {
    m_sitesGrid->SaveEditControlValue();
    const int row = Row();
    // Catches the empty grid, where Row() is 1 and so is RowCount().
    if (row < 1 || row >= RowCount()) return;
    SiteExtrasDialog more(this, Cell(colTitle, row).Strip(wxString::both));
    more.Load({Cell(colStyle, row), Cell(colScroll, row), Cell(colHeaders, row), Cell(colCertificate, row)});
    if (more.ShowModal() != wxID_OK) return;
    const SiteExtrasTexts texts = more.Values();
    SetCell(colStyle, row, texts.style);
    SetCell(colScroll, row, texts.scroll);
    SetCell(colHeaders, row, texts.headers);
    SetCell(colCertificate, row, texts.certificate);
}

}  // namespace ui
