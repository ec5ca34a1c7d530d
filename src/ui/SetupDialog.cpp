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
#include <wx/display.h>
#include <wx/gbsizer.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>

namespace ui {

namespace {
// The designed sizes (pixels at 96 dpi) are the least the layout gives; the
// dialog grows where the desktop's font or scale needs more.
constexpr int kGap = 8;  // between the boxes of a page and around them

// The columns beyond Zoom are hidden: the site's "More" dialog edits them.
const wxString kHeaders[SetupDialog::kColumns] = {"Title",   "Address (url)", "Show seconds", "Reload seconds",
                                                  "Zoom %",  "Hours",         "Style",        "Scroll px/s",
                                                  "Headers", "Certificate"};

// The larger of a designed size and the one the window's content needs.
void AtLeast(wxWindow* window, const wxSize& designed) {
    // wx caches a window's best size, so the cached value is dropped first; otherwise a size
    // measured before the children or the label were final could be used.
    window->InvalidateBestSize();
    const wxSize best = window->GetBestSize();
    // Width and height are decided separately: designed 65 by 25 with a best size of 58 by 34
    // gives 65 by 34.
    window->SetMinSize(wxSize(std::max(designed.x, best.x), std::max(designed.y, best.y)));
}

// A check box or a text with the name that tests and screen readers know it by.
wxCheckBox* NamedCheckBox(wxWindow* parent, const wxString& label, const wxString& name) {
    return new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}

wxStaticText* NamedText(wxWindow* parent, const wxString& label, const wxString& name) {
    return new wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, name);
}

}  // namespace

// The order matters here. Both pages are built before the notebook is measured, and the event
// bindings come after them because they use the grid and buttons that BuildSitesPage creates. The
// dialog is fitted last, when everything in it has its least size.
SetupDialog::SetupDialog(ui::Messages& messages)
    : wxDialog(nullptr, wxID_ANY, "Setup", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP, "frmSetup"),
      m_messages(messages) {
    m_pages = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "pages");
    m_sitesPage = new wxPanel(m_pages, wxID_ANY);
    m_displayPage = new wxPanel(m_pages, wxID_ANY);
    m_pages->AddPage(m_sitesPage, "Sites");
    // The pages' order is relied on by OpenOnPage, which selects Sites as page 0 and Display as
    // page 1.
    m_pages->AddPage(m_displayPage, "Display", true);
    BuildSitesPage();
    BuildDisplayPage();
    // Called between building the pages and fixing the notebook's least size: the best size is
    // only meaningful once the pages have content, and AtLeast on the next line would otherwise
    // lock in a width the screen has no room for.
    NarrowToScreen(m_pages->GetBestSize().x);
    AtLeast(m_pages, FromDIP(wxSize(519, 283 - 43)));

    auto* buttonRow = new wxPanel(this, wxID_ANY);
    m_okButton =
        new wxButton(buttonRow, wxID_OK, "&Ok", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "okButton");
    m_cancelButton = new wxButton(buttonRow, wxID_CANCEL, "&Cancel");
    AtLeast(m_okButton, FromDIP(wxSize(65, 25)));
    AtLeast(m_cancelButton, FromDIP(wxSize(65, 25)));
    // Kept at the right and bottom edges, 7 pixels apart.
    m_enforcedNote = new wxStaticText(buttonRow, wxID_ANY, "Greyed settings are set by your administrator.",
                                      wxDefaultPosition, wxDefaultSize, 0, "lblEnforced");
    // Stays hidden until SetEnforced finds a setting that is enforced; a hidden item takes no room
    // in the sizer.
    m_enforcedNote->Hide();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_enforcedNote, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(kGap));
    // Takes all the spare width, which pushes the two buttons to the right edge and leaves the
    // note at the left.
    buttons->AddStretchSpacer();
    buttons->Add(m_okButton, 0, wxTOP | wxBOTTOM, FromDIP(kGap));
    buttons->AddSpacer(FromDIP(7));
    buttons->Add(m_cancelButton, 0, wxTOP | wxBOTTOM | wxRIGHT, FromDIP(kGap));
    buttonRow->SetSizer(buttons);
    m_okButton->SetDefault();
    // Cancel is not bound to the Esc key; with no escape id, wx no longer
    // ends the dialog for wxID_CANCEL by itself, so the button does it.
    SetEscapeId(wxID_NONE);
    m_cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });

    // The highlighted row is the selected one: the row of the grid's cursor.
    m_sitesGrid->Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& event) {
        // Skipped so that the grid still does its own part of the selection. The row is taken from
        // the event because the grid's cursor may still be on the cell being left.
        event.Skip();
        HighlightRow(event.GetRow());
    });
    // Tab and Shift+Tab go from cell to cell, row after row, and leave the
    // grid only past its last cell or before its first.
    // Taken before the cell editor or the dialog's own navigation see it:
    // either would move the focus out of the grid.
    Bind(wxEVT_CHAR_HOOK, &SetupDialog::OnCharHook, this);
    m_sitesGrid->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // The grid must see the event too, since it lays out its own scrollbars and cell area from
        // it.
        event.Skip();
        FitAddressColumn();
    });
    // The argument is the distance in rows: -1 moves the selected row up, +1 moves it down.
    m_moveUpButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveRow(-1); });
    m_moveDownButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveRow(+1); });
    m_addButton->Bind(wxEVT_BUTTON, &SetupDialog::OnAdd, this);
    m_removeButton->Bind(wxEVT_BUTTON, &SetupDialog::OnRemove, this);
    m_moreButton->Bind(wxEVT_BUTTON, &SetupDialog::OnMore, this);
    m_okButton->Bind(wxEVT_BUTTON, &SetupDialog::OnOk, this);
    m_sitesGrid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& event) {
        event.Skip();
        // Only an edit of the hours can change which cells are marked, so edits in other columns
        // skip the work; LoadRows marks all the rows once after filling them.
        if (event.GetCol() == colHours) MarkHours();
    });

    auto* form = new wxBoxSizer(wxVERTICAL);
    form->Add(m_pages, 1, wxEXPAND);
    form->Add(buttonRow, 0, wxEXPAND);
    // Fitting comes before the size hints, because the width it arrives at is the one that is then
    // fixed.
    SetSizerAndFit(form);
    // The width is fixed, the height may grow.
    SetSizeHints(GetSize(), wxSize(GetSize().x, -1));
    ui::UseDialogFrame(this);
    // Centred whenever it is shown: once mapped, GTK may give the layout a few
    // more pixels than were known when the caller centred it.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // The event also comes when the dialog is hidden, hence the test. CallAfter puts the
        // centring off until the show event has been handled, so it works with the size the window
        // has by then.
        if (event.IsShown()) CallAfter([this] { ui::CentreOnScreen(*this); });
    });
}

// Builds the site list with its row buttons to the right and the column help below, under the row
// for choosing a screen. The column widths set here are a starting point: NarrowToScreen may cut
// them once, and FitAddressColumn adjusts the address whenever the grid changes size.
void SetupDialog::BuildSitesPage() {
    auto* sitesPanel = new wxPanel(m_sitesPage, wxID_ANY);
    m_sitesGrid = new wxGrid(sitesPanel, wxID_ANY);
    m_sitesGrid->SetName("sgSites");
    ui::SetAccessibleName(m_sitesGrid, "Site list");
    // The grid starts without rows; LoadRows sets their number when settings are loaded. Selection
    // is by whole rows, as the row buttons act on a site and not on a cell.
    m_sitesGrid->CreateGrid(0, kColumns, wxGrid::wxGridSelectRows);
    m_sitesGrid->HideRowLabels();
    // A long address stays in its own cell rather than running over the next.
    m_sitesGrid->SetDefaultCellOverflow(false);
    for (int col = 0; col < kColumns; ++col) m_sitesGrid->SetColLabelValue(col, kHeaders[col]);
    m_sitesGrid->SetColLabelSize(wxGRID_AUTOSIZE);
    // The row follows the font where that needs more than 16 pixels: at normal scale a character
    // height of 17 gives 17 + 6 = 23.
    m_sitesGrid->SetDefaultRowSize(std::max(FromDIP(16), m_sitesGrid->GetCharHeight() + FromDIP(6)));
    // There is no horizontal scrollbar, so the shown columns have to fit the grid's width; that is
    // why their widths are summed into its least size below.
    m_sitesGrid->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    // Every column shows its whole header; the title and the address keep
    // at least their designed widths.
    int width = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_sitesGrid) + FromDIP(4);
    // Hidden columns still hold their text: LoadRows writes it and Rows reads it back, so these
    // values survive although nobody sees them in the grid.
    for (int col = kShownColumns; col < kColumns; ++col) m_sitesGrid->HideCol(col);
    for (int col = 0; col < kShownColumns; ++col) {
        const int designed = col == colTitle     ? FromDIP(138)
                             : col == colAddress ? FromDIP(160)
                             : col == colHours   ? FromDIP(120)
                                                 : 0;
        // A column without a designed width has 0 here and so gets exactly its header's width.
        m_sitesGrid->SetColSize(col, std::max(designed, HeaderWidth(col)));
        // The sum began with the vertical scrollbar and a small margin, so the scrollbar does not
        // cover the last column when it appears.
        width += m_sitesGrid->GetColSize(col);
    }
    m_sitesGrid->SetMinSize(wxSize(width, FromDIP(150)));
    // The least width FitAddressColumn gives the address. NarrowToScreen sets it again after
    // cutting the column.
    m_addressFloor = m_sitesGrid->GetColSize(colAddress);

    auto* siteColumnsHint = NamedText(sitesPanel,
                                      "Show seconds: how long the site shows when cycling; empty: the cycle "
                                      "interval.\n"
                                      "Reload seconds: empty: the refresh interval when \"Refresh all\" is on; "
                                      "0: never.\n"
                                      "Zoom %: the page's zoom; empty: 100.\n"
                                      "Hours: when it takes its turn, e.g. \"Mon-Fri 08:00-18:00\"; empty: "
                                      "always.",
                                      "lblSiteColumns");

    auto* rowButtons = new wxPanel(sitesPanel, wxID_ANY);
    m_moveUpButton = new wxButton(rowButtons, wxID_ANY, "&Up", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                  "moveUpButton");
    m_moveDownButton = new wxButton(rowButtons, wxID_ANY, "&Down", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "moveDownButton");
    m_addButton = new wxButton(rowButtons, wxID_ANY, "&Add", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "addButton");
    m_removeButton = new wxButton(rowButtons, wxID_ANY, "&Remove", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "removeButton");
    // The ellipsis is not ASCII, so the text is decoded explicitly as UTF-8 instead of by the
    // current locale.
    m_moreButton = new wxButton(rowButtons, wxID_ANY, wxString::FromUTF8("&More\u2026"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "moreButton");
    m_moreButton->SetToolTip("Style, scrolling, headers and certificate of the selected site");
    // Two pairs: moving a row, and adding or removing one; then the row's more.
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (auto* b : {m_moveUpButton, m_moveDownButton, m_addButton, m_removeButton, m_moreButton}) {
        AtLeast(b, FromDIP(wxSize(65, 25)));
        // The extra space goes before Add and before More, which splits the column into its
        // groups.
        if (b == m_addButton || b == m_moreButton) column->AddSpacer(FromDIP(kGap));
        column->Add(b, 0, wxEXPAND | wxTOP, b == m_moveUpButton ? FromDIP(kGap) : 0);
    }
    rowButtons->SetSizer(column);

    auto* left = new wxBoxSizer(wxVERTICAL);
    // The grid alone grows with the page's height; the help text under it keeps its own.
    left->Add(m_sitesGrid, 1, wxEXPAND);
    left->Add(siteColumnsHint, 0, wxTOP, FromDIP(4));
    auto* sites = new wxBoxSizer(wxHORIZONTAL);
    sites->Add(left, 1, wxEXPAND);
    sites->Add(rowButtons, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(kGap));
    sitesPanel->SetSizer(sites);
    auto* page = new wxBoxSizer(wxVERTICAL);
    page->Add(BuildScreenRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(kGap));
    page->Add(sitesPanel, 1, wxEXPAND | wxBOTTOM, FromDIP(kGap));
    m_sitesPage->SetSizer(page);
}

// The captions of the three radio groups must stay in the order of the matching settings
// enumerations: Load turns an enumeration value into an item index and Values turns the index
// back. Inserting or moving a caption alone would change what is saved.
void SetupDialog::BuildDisplayPage() {
    auto size = [this](int w, int h) { return FromDIP(wxSize(w, h)); };
    // Created in the page's tab order; placed in three columns: the tab
    // style; the bars; the timers and the hints.
    m_viewModeGroup =
        new ui::RadioGroup(m_displayPage, "rgViewmode", "Browser selection",
                           {"Buttons", "Flat buttons", "Tabs top", "Tabs bottom", "Tabs left", "Tabs right"},
                           wxDefaultPosition, size(145, 145));
    m_progressBarGroup = new ui::RadioGroup(m_displayPage, "rgProgressbar", "Progressbar",
                                            {"Disabled", "Top", "Bottom"}, wxDefaultPosition, size(137, 73));
    auto* hints = new wxStaticBoxSizer(wxVERTICAL, m_displayPage, "Hints");
    // The check boxes are children of the static box itself, not of the page, as wx expects for
    // controls inside a box.
    auto* hintsBox = hints->GetStaticBox();
    m_progressHintCheck = NamedCheckBox(hintsBox, "Progressbar", "cbHintProgressbar");
    m_tabHintCheck = NamedCheckBox(hintsBox, "Browser selection", "cbHintBrowserselection");
    hints->Add(m_progressHintCheck, 1, wxLEFT | wxRIGHT, FromDIP(kGap));
    hints->Add(m_tabHintCheck, 1, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(kGap));
    hints->SetMinSize(size(185, 73));
    m_addressBarGroup =
        new ui::RadioGroup(m_displayPage, "rgAddressBar", "Address (url)",
                           {"Disabled", "Right from buttons", "Top", "Bottom"}, wxDefaultPosition, size(137, 97));
    wxBoxSizer* timers = BuildTimersBox();

    auto* web = new wxStaticBoxSizer(wxVERTICAL, m_displayPage, "Web processes");
    auto* webProcessesBox = web->GetStaticBox();
    webProcessesBox->SetName("gbWebProcesses");
    auto* sitesPerProcessLabel = NamedText(webProcessesBox, "Sites per web process", "lblSitesPerWebProcess");
    // The reader limits the number to 1 to 100 as it is read and leaves the text alone: an empty
    // field gives 0 and so 1, and 250 gives 100.
    m_sitesPerProcessField =
        new ui::NumberField(webProcessesBox, "edtSitesPerWebProcess", wxDefaultPosition, size(49, 22),
                            [](const wxString& text) { return std::clamp(settings::StrToIntDef(text, 0), 1, 100); });
    // The name goes on the inner text box because that, not the panel around it, takes the
    // keyboard focus.
    ui::SetAccessibleName(m_sitesPerProcessField->Text(), sitesPerProcessLabel->GetLabel());
    web->Add(sitesPerProcessLabel, 0, wxLEFT | wxRIGHT, FromDIP(kGap));
    web->Add(m_sitesPerProcessField, 0, wxALL, FromDIP(kGap));

    // Positions are given as row, then column. The controls are added by place, which differs from
    // the order they were created in; the Tab key follows the creation order.
    auto* page = new wxGridBagSizer(FromDIP(kGap), FromDIP(kGap));
    page->Add(m_viewModeGroup, wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND);
    page->Add(web, wxGBPosition(1, 0), wxDefaultSpan, wxEXPAND);
    page->Add(m_addressBarGroup, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    page->Add(m_progressBarGroup, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    page->Add(timers, wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND);
    page->Add(hints, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND);
    // Room beyond what the boxes need goes to them in their designed proportions.
    for (const auto& [col, width] : {std::pair{0, 145}, {1, 137}, {2, 185}}) page->AddGrowableCol(col, width);
    // Spare height is shared 97 to 73 between the two rows, the designed heights of the address
    // and progress groups.
    page->AddGrowableRow(0, 97);
    page->AddGrowableRow(1, 73);
    auto* border = new wxBoxSizer(wxVERTICAL);
    border->Add(page, 1, wxEXPAND | wxALL, FromDIP(kGap));
    m_displayPage->SetSizer(border);
}

// Builds the timers' box and hands back its sizer without placing it; the caller must add it to
// the page's sizer, which then owns it. The controls belong to the static box.
wxBoxSizer* SetupDialog::BuildTimersBox() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, m_displayPage, "Automation timers");
    auto* timersBox = box->GetStaticBox();
    m_refreshCheck = NamedCheckBox(timersBox, "Refresh all", "cbTimerRefresh");
    m_cycleCheck = NamedCheckBox(timersBox, "Cycle sites", "cbTimerCycle");
    // Text that is no whole number reads as 0.
    auto number = [](const wxString& text) { return settings::StrToIntDef(text, 0); };
    const wxSize field = FromDIP(wxSize(49, 22));
    m_refreshField = new ui::NumberField(timersBox, "edtTimerRefresh", wxDefaultPosition, field, number);
    m_cycleField = new ui::NumberField(timersBox, "edtTimerCycle", wxDefaultPosition, field, number);
    auto* refreshUnit = new wxStaticText(timersBox, wxID_ANY, "sec.");
    auto* cycleUnit = new wxStaticText(timersBox, wxID_ANY, "sec.");
    m_skipTroubledCheck = NamedCheckBox(timersBox, "Skip sites in trouble when cycling", "cbCycleSkipsTroubled");
    auto* pauseLabel = NamedText(timersBox, "Pause after input (seconds, 0 = never)", "lblPauseSeconds");
    // A negative pause reads as 0: "-5" gives max(-5, 0) = 0, the value the label describes as
    // never.
    m_pauseField =
        new ui::NumberField(timersBox, "edtPauseSeconds", wxDefaultPosition, field,
                            [](const wxString& text) { return std::max(settings::StrToIntDef(text, 0), 0); });
    ui::SetAccessibleName(m_pauseField->Text(), pauseLabel->GetLabel());

    // Check boxes, then their fields with "sec."; the long texts take whole
    // lines, the pause's field under its text.
    auto* grid = new wxGridBagSizer(FromDIP(4), FromDIP(kGap));
    const int centred = wxALIGN_CENTER_VERTICAL;
    const std::array<wxWindow*, 3> timerRows[] = {{m_refreshCheck, m_refreshField, refreshUnit},
                                                  {m_cycleCheck, m_cycleField, cycleUnit}};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col)
            grid->Add(timerRows[row][col], wxGBPosition(row, col), wxDefaultSpan, centred);
    }
    grid->Add(m_skipTroubledCheck, wxGBPosition(2, 0), wxGBSpan(1, 3), centred);
    grid->Add(pauseLabel, wxGBPosition(3, 0), wxGBSpan(1, 3), centred);
    // Column 1 puts the field in line with the two interval fields above it.
    grid->Add(m_pauseField, wxGBPosition(4, 1), wxDefaultSpan, centred);
    box->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(kGap));
    box->SetMinSize(FromDIP(wxSize(185, 97)));
    return box;
}

// Measured in the label font, which can be wider than the cells' font; the 12 pixels leave room
// around the text.
int SetupDialog::HeaderWidth(int col) const {
    const wxFont font = m_sitesGrid->GetLabelFont();
    int text = 0;
    m_sitesGrid->GetTextExtent(kHeaders[col], &text, nullptr, nullptr, nullptr, &font);
    return text + FromDIP(12);
}

// Makes the shown columns narrower when the dialog would be wider than its screen. The address
// gives way first, then the title, neither below its floor. At normal scale, wanted 1100 on a
// screen of 1024 is 1100 + 16 - 1024 = 92 too much: an address of 160 with a floor of 100 gives
// 60, and a title of 138 gives the other 32.
void SetupDialog::NarrowToScreen(int wanted) {
    const int display = wxDisplay::GetFromWindow(this);
    // A window that is not on any display yet is measured against the first one.
    const int room = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea().width;
    // The frame's border and a margin from the screen's edges.
    int excess = wanted + FromDIP(2 * kGap) - room;
    for (const int col : {colAddress, colTitle}) {
        const int floor = std::max(FromDIP(col == colAddress ? 100 : 80), HeaderWidth(col));
        const int cut = std::min(excess, m_sitesGrid->GetColSize(col) - floor);
        // Covers both a dialog that already fits, where the excess is zero or negative, and a
        // column already at its floor.
        if (cut <= 0) continue;
        m_sitesGrid->SetColSize(col, m_sitesGrid->GetColSize(col) - cut);
        // The grid's least width was set from the old columns, so it has to shrink by the same
        // amount or the sizers would keep the dialog wide.
        m_sitesGrid->SetMinSize(m_sitesGrid->GetMinSize() - wxSize(cut, 0));
        excess -= cut;
    }
    // wx passes this on to the parents, so the page's and the notebook's cached sizes go too and
    // the notebook is measured with the narrower grid.
    m_sitesGrid->InvalidateBestSize();
    // Without this, FitAddressColumn would widen the column to its earlier floor and undo the cut.
    m_addressFloor = m_sitesGrid->GetColSize(colAddress);
}

// Gives the address whatever width the other shown columns leave. With a client width of 700,
// others of 400 and a scrollbar of 15, the room is 700 - 400 - 15 - 4 = 281; with a client width
// of 500 it is 81, and the floor is used instead.
void SetupDialog::FitAddressColumn() {
    int others = 0;
    for (int col = 0; col < kShownColumns; ++col)
        if (col != colAddress) others += m_sitesGrid->GetColSize(col);
    const int room = m_sitesGrid->GetClientSize().x - others -
                     wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_sitesGrid) - FromDIP(4);
    const int width = std::max(m_addressFloor, room);
    // An unchanged width is not set again, so a size event that alters nothing causes no further
    // layout.
    if (width != m_sitesGrid->GetColSize(colAddress)) m_sitesGrid->SetColSize(colAddress, width);
}

void SetupDialog::Load(const settings::Settings& values) {
    // The whole set is kept because Values starts from it: settings that have no control in this
    // dialog come back unchanged.
    m_loaded = values;
    // Loading starts at the first screen. This and the copy above are set before the screen choice
    // is refreshed and the rows are read.
    m_screen = 0;
    RefreshScreenChoice();
    SetCell(colTitle, 0, kHeaders[colTitle]);
    SetCell(colAddress, 0, kHeaders[colAddress]);
    m_viewModeGroup->SetItemIndex(int(values.viewMode));
    m_progressBarGroup->SetItemIndex(int(values.progressBar));
    m_addressBarGroup->SetItemIndex(int(values.addressBar));
    m_progressHintCheck->SetValue(values.hintProgressBar);
    m_tabHintCheck->SetValue(values.hintBrowserSelection);
    m_refreshCheck->SetValue(values.refreshEnabled);
    m_cycleCheck->SetValue(values.cycleEnabled);
    m_refreshField->SetValue(values.refreshInterval);
    m_cycleField->SetValue(values.cycleInterval);
    m_skipTroubledCheck->SetValue(values.cycleSkipsTroubled);
    m_pauseField->SetValue(values.pauseSeconds);
    m_sitesPerProcessField->SetValue(values.sitesPerWebProcess);
    LoadRows(settings::SitesOfScreen(values, m_screen));
}

// Row 0 stands for the headings in this numbering, so site n is in row n + 1: three sites ask for
// 4 rows, and rows 1 to 3 take sites 0 to 2. An empty list asks for the heading row alone.
void SetupDialog::LoadRows(const std::vector<settings::Site>& sites) {
    SetRowCount(int(sites.size()) + 1);
    // A number that is not set becomes an empty cell, not "0", because the two differ: reload
    // seconds of 0 means never, empty means the general interval.
    auto text = [](const std::optional<int>& number) { return number ? wxString::Format("%d", *number) : wxString(); };
    for (int r = 1; r < RowCount(); ++r) {
        const settings::Site& site = sites[size_t(r - 1)];
        // The texts must stand in the order of the grid's columns, hidden ones included.
        SetRowCells(r, {site.title, site.address, text(site.showSeconds), text(site.reloadSeconds), text(site.zoom),
                        site.hours, site.style, text(site.scroll), site.headers, site.certificate});
    }
    MarkHours();
}

settings::Settings SetupDialog::Values() const {
    // Text still being typed exists only in the cell's editor; it is stored first so that Rows
    // reads it.
    m_sitesGrid->SaveEditControlValue();
    settings::Settings values = m_loaded;
    values.viewMode = settings::TabView(m_viewModeGroup->ItemIndex());
    values.progressBar = settings::ProgressBarPlace(m_progressBarGroup->ItemIndex());
    values.addressBar = settings::AddressBarPlace(m_addressBarGroup->ItemIndex());
    values.hintProgressBar = m_progressHintCheck->GetValue();
    values.hintBrowserSelection = m_tabHintCheck->GetValue();
    values.refreshEnabled = m_refreshCheck->GetValue();
    values.cycleEnabled = m_cycleCheck->GetValue();
    values.refreshInterval = m_refreshField->Value();
    values.cycleInterval = m_cycleField->Value();
    values.cycleSkipsTroubled = m_skipTroubledCheck->GetValue();
    values.pauseSeconds = m_pauseField->Value();
    values.sitesPerWebProcess = m_sitesPerProcessField->Value();
    // The other screens' sites travel through as they were loaded.
    values.sites.clear();
    // The list is rebuilt screen by screen in the monitors' order. With three screens and the
    // second one shown, it takes screen 0 from the kept settings, screen 1 from the grid and
    // screen 2 from the kept settings. The source is m_loaded because the list in values has just
    // been emptied.
    for (size_t screen = 0; screen < values.monitors.size(); ++screen) {
        const std::vector<settings::Site> sites =
            screen == m_screen ? Rows() : settings::SitesOfScreen(m_loaded, screen);
        values.sites.insert(values.sites.end(), sites.begin(), sites.end());
    }
    return values;
}

// The reverse of LoadRows: each row below the headings becomes a site of the screen being shown.
std::vector<settings::Site> SetupDialog::Rows() const {
    auto number = [](const wxString& text) {
        const int value = settings::SiteNumber(text);
        // A result below 0 counts as no number, so the setting stays unset instead of becoming 0.
        return value < 0 ? std::nullopt : std::optional<int>(value);
    };
    std::vector<settings::Site> sites;
    for (int r = 1; r < RowCount(); ++r) {
        settings::Site site;
        site.title = Cell(colTitle, r);
        site.address = Cell(colAddress, r);
        site.showSeconds = number(Cell(colShowSeconds, r));
        site.reloadSeconds = number(Cell(colReloadSeconds, r));
        site.zoom = number(Cell(colZoom, r));
        // Spaces around the hours are dropped; the other texts are kept as they stand in the
        // cells.
        site.hours = Cell(colHours, r).Strip(wxString::both);
        site.style = Cell(colStyle, r);
        site.scroll = number(Cell(colScroll, r));
        site.headers = Cell(colHeaders, r);
        site.certificate = Cell(colCertificate, r);
        // No column shows the screen, so it comes from the one currently chosen.
        site.screen = int(m_screen);
        sites.push_back(site);
    }
    return sites;
}

// Asks for each setting's key whether it is enforced, and greys its control with an explanation if
// so. The helper only disables: a control greyed by an earlier call is not enabled again by it.
void SetupDialog::SetEnforced(const std::function<bool(const wxString& key)>& enforced) {
    const wxString said = "Set by your administrator";
    bool any = false;
    auto decide = [&](wxWindow* control, const wxString& key) {
        if (!enforced(key)) return;
        any = true;
        control->Disable();
        control->SetToolTip(said);
        ui::SetAccessibleDescription(control, said);
        // A number field's text is what a screen reader lands on.
        if (auto* field = dynamic_cast<ui::NumberField*>(control)) {
            field->Text()->SetToolTip(said);
            ui::SetAccessibleDescription(field->Text(), said);
        }
    };
    decide(m_viewModeGroup, "ViewMode");
    decide(m_progressBarGroup, "ProgressBar");
    decide(m_addressBarGroup, "AddressBar");
    decide(m_progressHintCheck, "HintProgressBar");
    decide(m_tabHintCheck, "HintBrowserSelection");
    decide(m_refreshCheck, "TimerRefreshEnabled");
    decide(m_refreshField, "TimerRefreshInterval");
    decide(m_cycleCheck, "TimerCycleEnabled");
    decide(m_cycleField, "TimerCycleInterval");
    decide(m_skipTroubledCheck, "CycleSkipsTroubled");
    decide(m_pauseField, "PauseSeconds");
    decide(m_sitesPerProcessField, "SitesPerWebProcess");
    // The grid and its buttons all change the same list, so one key decides for them together.
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_sitesGrid, m_moveUpButton, m_moveDownButton,
                                                              m_addButton, m_removeButton, m_moreButton})
        decide(control, "Sites");
    // Kept before ApplyScreenEnforced runs, and as a copy, so the rule outlasts this call.
    m_enforced = enforced;
    ApplyScreenEnforced();
    m_enforcedNote->Show(any);
    // Showing or hiding the note changes what the button row has to place, so the layout is done
    // again.
    Layout();
}

void SetupDialog::OpenOnPage(bool sitesPage) {
    // Returns the width to its least and keeps the height the dialog has.
    SetSize(GetMinSize().x, GetSize().y);
    m_pages->SetSelection(sitesPage ? 0 : 1);
}

// Handles Tab inside the grid and skips every other key. A Tab handled here is not skipped, so
// neither the cell editor nor the dialog's navigation acts on it a second time.
void SetupDialog::OnCharHook(wxKeyEvent& event) {
    bool inGrid = false;
    // Walks up from the focused window, because the focus is usually in a child of the grid, such
    // as its cell area or an editor.
    for (wxWindow* w = wxWindow::FindFocus(); w && !inGrid; w = w->GetParent()) inGrid = w == m_sitesGrid;
    // The cell editor is not always the window that wx knows has the focus.
    inGrid = inGrid || m_sitesGrid->IsCellEditControlShown();
    // Tab with Ctrl or Alt is left to others, such as the notebook's own page switching.
    if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown() || !inGrid) {
        event.Skip();
        return;
    }
    const bool back = event.ShiftDown();
    const int rows = m_sitesGrid->GetNumberRows(), cols = kShownColumns;
    // Without a current cell the grid reports -1, which is treated as the first row or column.
    int row = std::max(m_sitesGrid->GetGridCursorRow(), 0), col = std::max(m_sitesGrid->GetGridCursorCol(), 0);
    // The edit is stored and its editor closed before the cursor moves, so the text ends up in the
    // cell where it was typed.
    if (m_sitesGrid->IsCellEditControlEnabled()) {
        m_sitesGrid->SaveEditControlValue();
        m_sitesGrid->DisableCellEditControl();
    }
    // Stepping past the end of a row wraps to the next one: from the last shown column, Tab goes
    // to column 0 one row down. Shift+Tab from row 0, column 0 gives row -1, which is outside and
    // leaves the grid.
    col += back ? -1 : 1;
    if (col >= cols) {
        col = 0;
        ++row;
    } else if (col < 0) {
        col = cols - 1;
        --row;
    }
    // Also true for a grid without rows, so Tab never gets stuck in an empty list.
    if (row < 0 || row >= rows) {
        m_sitesGrid->Navigate(back ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    }
    m_sitesGrid->SetGridCursor(row, col);
    m_sitesGrid->MakeCellVisible(row, col);
    // The editor that had the focus may just have been closed, so the cell area takes it and the
    // next key reaches the grid.
    m_sitesGrid->GetGridWindow()->SetFocus();
}

}  // namespace ui
