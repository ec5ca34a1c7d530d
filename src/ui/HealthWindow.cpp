// The site health window's widgets, its list updates and its reload commands.
#include "ui/HealthWindow.h"

#include <wx/stattext.h>

#include "ui/Accessible.h"
#include "ui/DialogFrame.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

namespace ui {

namespace {

// Each column with a text as wide as its usual content, so the list opens
// readable without autosizing: columns that resize on every update would
// make the rows jump under the reader's eyes.
struct Column {
    const char* label;
    const char* widest;
};
const Column kColumns[] = {
    {"Site", "A site with a long title"},
    {"Address", "https://www.example.org/a/longer/path"},
    {"State", "waiting to retry"},
    {"Last good load", "2024-12-31 23:59:59"},
    {"Failures", "99999"},
    {"Last failure", "Connection refused by the server"},
    {"Memory", "1234.5 MB"},
    {"Extras", "Scroll 200 px/s; Headers Authorization"},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

wxString Field(const HealthRow& row, int col) {
    switch (col) {
        case 0: return row.title;
        case 1: return row.address;
        case 2: return row.state;
        case 3: return row.lastGoodLoad;
        case 4: return row.failures;
        case 5: return row.lastReason;
        case 6: return row.memory;
        default: return row.extras;
    }
}

}  // namespace

HealthWindow::HealthWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Site health", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT, "frmHealth") {
    auto* panel = new wxPanel(this, wxID_ANY);
    // Above the list, what is wrong with the site list itself (empty: hidden).
    m_header = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "lblHeader");
    m_header->Hide();
    m_sitesList = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxDV_SINGLE | wxDV_ROW_LINES | wxDV_HORIZ_RULES | wxDV_VERT_RULES);
    m_sitesList->SetName("lvSites");
    int listWidth = 0;
    for (const Column& column : kColumns) {
        const int text =
            std::max(m_sitesList->GetTextExtent(column.label).x, m_sitesList->GetTextExtent(column.widest).x);
        const int width = text + FromDIP(24);
        m_sitesList->AppendTextColumn(column.label, wxDATAVIEW_CELL_INERT, width, wxALIGN_LEFT,
                                      wxDATAVIEW_COL_RESIZABLE);
        listWidth += width;
    }
    ui::SetAccessibleName(m_sitesList, "Site health");

    m_reloadButton = new wxButton(panel, wxID_ANY, "&Reload now");
    m_reloadButton->SetName("btReload");
    m_closeButton = new wxButton(panel, wxID_CLOSE, "&Close");
    m_closeButton->SetName("btClose");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_reloadButton, wxSizerFlags().Border(wxRIGHT));
    buttons->AddStretchSpacer();
    buttons->Add(m_closeButton);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_header, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP));
    column->Add(m_sitesList, wxSizerFlags().Expand().Proportion(1).Border(wxALL));
    column->Add(buttons, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    panel->SetSizer(column);
    auto* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, wxSizerFlags().Expand().Proportion(1));
    SetSizer(frame);

    m_reloadItem = m_rowMenu.Append(wxID_ANY, "&Reload now");
    m_rowMenu.Bind(wxEVT_MENU, &HealthWindow::OnReloadItem, this, m_reloadItem->GetId());
    m_reloadButton->Bind(wxEVT_BUTTON, &HealthWindow::OnReloadButton, this);
    m_closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    m_sitesList->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &HealthWindow::OnSelectionChanged, this);
    m_sitesList->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &HealthWindow::OnRowMenu, this);
    Bind(wxEVT_CHAR_HOOK, &HealthWindow::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &HealthWindow::OnClose, this);

    // Wide enough for every column at once where the screen allows, with
    // room for a handful of sites below the header.
    const wxRect screen = wxDisplay(parent ? parent : static_cast<wxWindow*>(this)).GetClientArea();
    const wxSize fitted = GetSizer()->ComputeFittingClientSize(this);
    const int width = std::min(listWidth + FromDIP(40), screen.width * 9 / 10);
    const int height = std::max(fitted.y, std::min(FromDIP(300), screen.height * 2 / 3));
    SetClientSize(wxSize(width, height));
    SetSizeHints(FromDIP(wxSize(320, 160)));
    UpdateButtons();
    ui::UseDialogFrame(this);
    if (parent) CentreOnParent();
}

void HealthWindow::SetHeader(const wxString& text) {
    if (text == m_header->GetLabel() && m_header->IsShown() == !text.empty()) return;
    m_header->SetLabel(text);
    m_header->Show(!text.empty());
    Layout();
}

void HealthWindow::SetRows(const std::vector<HealthRow>& rows) {
    const int wanted = int(rows.size());
    while (RowCount() > wanted) m_sitesList->DeleteItem(RowCount() - 1);
    // Only changed cells are written: the list keeps its selection and scroll
    // position either way, and unchanged rows are not redrawn every second.
    const int kept = RowCount();
    for (int row = 0; row < kept; ++row) SetRow(row, rows[size_t(row)]);
    for (int row = kept; row < wanted; ++row) {
        wxVector<wxVariant> values;
        for (int col = 0; col < kColumnCount; ++col) values.push_back(wxVariant(Field(rows[row], col)));
        m_sitesList->AppendItem(values);
    }
    UpdateButtons();
}

void HealthWindow::SetRow(int row, const HealthRow& values) {
    if (row < 0 || row >= RowCount()) return;
    for (int col = 0; col < kColumnCount; ++col) {
        const wxString text = Field(values, col);
        if (m_sitesList->GetTextValue(row, col) != text) m_sitesList->SetTextValue(text, row, col);
    }
}

void HealthWindow::SetOnReload(std::function<void(int index)> handler) { m_onReload = std::move(handler); }

void HealthWindow::SetOnClose(std::function<void()> handler) { m_onClose = std::move(handler); }

int HealthWindow::RowCount() const { return int(m_sitesList->GetItemCount()); }

wxString HealthWindow::Cell(int row, int col) const { return m_sitesList->GetTextValue(row, col); }

int HealthWindow::SelectedRow() const { return m_sitesList->GetSelectedRow(); }

void HealthWindow::SelectRow(int row) {
    // No scrolling to the row: wx does that later, at idle time, and by then
    // an update may have taken the row away.
    if (row >= 0 && row < RowCount()) m_sitesList->SelectRow(row);
    else m_sitesList->UnselectAll();
    // Selecting from code raises no selection event.
    UpdateButtons();
}

void HealthWindow::ShowRowMenu(int row) {
    if (row < 0 || row >= RowCount()) return;
    m_menuRow = row;
    PopupMenu(&m_rowMenu);
}

void HealthWindow::OnReloadButton(wxCommandEvent&) {
    const int row = SelectedRow();
    if (row >= 0 && m_onReload) m_onReload(row);
}

void HealthWindow::OnSelectionChanged(wxDataViewEvent& event) {
    event.Skip();
    UpdateButtons();
}

void HealthWindow::OnRowMenu(wxDataViewEvent& event) {
    const int row = m_sitesList->ItemToRow(event.GetItem());
    if (row < 0) return;
    // The row the menu acts on is the one shown selected.
    if (row != SelectedRow()) SelectRow(row);
    ShowRowMenu(row);
}

void HealthWindow::OnReloadItem(wxCommandEvent&) {
    if (m_menuRow >= 0 && m_menuRow < RowCount() && m_onReload) m_onReload(m_menuRow);
}

void HealthWindow::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        Close();
        return;
    }
    // The keyboard's ways to a pop-up menu, taken here so that the list's own
    // handling never opens a second one.
    const bool menuKey = (key == WXK_MENU && event.GetModifiers() == wxMOD_NONE) ||
                         (key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
    wxWindow* focus = FindFocus();
    const bool inList = focus && (focus == m_sitesList || m_sitesList->IsDescendant(focus));
    if (menuKey && inList && SelectedRow() >= 0) {
        ShowRowMenu(SelectedRow());
        return;
    }
    event.Skip();
}

void HealthWindow::OnClose(wxCloseEvent& event) {
    Hide();
    if (m_onClose) m_onClose();
    if (!event.CanVeto()) Destroy();
}

void HealthWindow::UpdateButtons() { m_reloadButton->Enable(SelectedRow() >= 0); }

}  // namespace ui
