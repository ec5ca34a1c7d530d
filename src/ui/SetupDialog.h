// The setup dialog: the site list in a grid on the "Sites" page, display and
// automation options on the "Display" page. It holds no settings and knows
// nothing of the application; its own code is the grid's four buttons. Sizers
// place everything, so a larger font or scale grows the dialog instead of
// cutting its texts.
#pragma once

#include "settings/Settings.h"
#include "ui/NumberField.h"
#include "ui/RadioGroup.h"

#include <wx/dialog.h>

#include <functional>
#include <vector>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGrid;
class wxNotebook;
class wxPanel;
class wxStaticBox;
class wxStaticText;

namespace ui {
class Messages;
}  // namespace ui

class wxKeyEvent;

namespace ui {

class SetupDialog : public wxDialog {
public:
    explicit SetupDialog(ui::Messages& messages);

    // Fills the widgets and the grid (an empty title or address shows as a
    // single space) from a copy of the settings; Values hands the copy back
    // with what the widgets hold, the cell being edited included. A per-site
    // cell that is not a whole number is not set.
    void Load(const settings::Settings& values);
    settings::Settings Values() const;
    // Disables every control whose key the administrator decides (`enforced`
    // is asked for each key, "Sites" for the site list) and says so.
    void SetEnforced(const std::function<bool(const wxString& key)>& enforced);
    // Opens on the Sites page or the Display page, at the dialog's fixed width.
    void OpenOnPage(bool sitesPage);
    // The monitor each screen shows on now, for the screen chooser's names
    // ("Screen 2 (HDMI-2)") where the settings name none.
    void SetScreenMonitors(const std::vector<wxString>& monitors);
    // The screen whose sites the grid shows (SetupDialogScreens.cpp).
    void ChooseScreen(size_t screen);
    void AddScreen();
    void RemoveScreen();

    // The grid's columns; the header is row 0, site i is row i + 1. The
    // columns from Style on are hidden, kept with their row when it moves,
    // and edited in the row's "More" dialog.
    enum Column {
        colTitle,
        colAddress,
        colShowSeconds,
        colReloadSeconds,
        colZoom,
        colHours,
        colStyle,
        colScroll,
        colHeaders,
        colCertificate,
        kColumns
    };
    static constexpr int kShownColumns = colStyle;
    int RowCount() const;
    void SetRowCount(int rows);
    // The grid as the sites of the screen chosen, and back.
    void LoadRows(const std::vector<settings::Site>& sites);
    std::vector<settings::Site> Rows() const;
    wxString Cell(int col, int row) const;
    void SetCell(int col, int row, const wxString& text);
    // A whole row, one text per column. Written, an empty title or address
    // becomes a single space; the other cells keep their text, empty included.
    std::vector<wxString> RowCells(int row) const;
    void SetRowCells(int row, const std::vector<wxString>& cells);
    int Row() const;  // the selected row, never the header
    void SetRow(int row);

private:
    // The grid's buttons: a row up or down, a new row, the selected row removed.
    void MoveRow(int step);  // -1 up, +1 down
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    // The selected row's "More" dialog.
    void OnMore(wxCommandEvent& event);
    // Ok: an Hours cell that does not read keeps the dialog open on it.
    void OnOk(wxCommandEvent& event);
    // Marks an Hours cell that does not read, with the reason as the grid's
    // hint; the first such row, or 0 when every one reads.
    int MarkHours();
    void OnCharHook(wxKeyEvent& event);
    void BuildSitesPage();
    wxBoxSizer* BuildScreenRow();
    void StoreRows();
    void RefreshScreenChoice();
    void ApplyScreenEnforced();
    void BuildDisplayPage();
    wxBoxSizer* BuildTimersBox();
    // On a small screen, or under a large scale, the grid gives up width,
    // the address column's first and then the title's, until a dialog
    // `wanted` wide fits the screen.
    void NarrowToScreen(int wanted);
    // What a column needs to show its whole header.
    int HeaderWidth(int col) const;
    // The address column takes the grid's width that the others leave.
    void FitAddressColumn();
    void SwapRows(int a, int b);
    // Makes grid row `gridRow` (0 = the first site) the one highlighted row.
    void HighlightRow(int gridRow);

    // The widgets the dialog reads or changes once it is built, in creation
    // order (the boxes, labels and rows around them are the builders' own);
    // each window that tests and screen readers reach carries its name.
    wxNotebook* m_pages = nullptr;
    wxPanel* m_sitesPage = nullptr;
    wxChoice* m_screenChoice = nullptr;
    wxButton* m_addScreenButton = nullptr;
    wxButton* m_removeScreenButton = nullptr;
    wxGrid* m_sitesGrid = nullptr;
    int m_addressFloor = 0;  // the address column's least width
    wxButton* m_moveUpButton = nullptr;
    wxButton* m_moveDownButton = nullptr;
    wxButton* m_addButton = nullptr;
    wxButton* m_removeButton = nullptr;
    wxButton* m_moreButton = nullptr;
    wxPanel* m_displayPage = nullptr;
    ui::RadioGroup* m_viewModeGroup = nullptr;
    ui::RadioGroup* m_progressBarGroup = nullptr;
    wxCheckBox* m_progressHintCheck = nullptr;
    wxCheckBox* m_tabHintCheck = nullptr;
    ui::RadioGroup* m_addressBarGroup = nullptr;
    wxCheckBox* m_refreshCheck = nullptr;
    wxCheckBox* m_cycleCheck = nullptr;
    ui::NumberField* m_refreshField = nullptr;
    ui::NumberField* m_cycleField = nullptr;
    wxCheckBox* m_skipTroubledCheck = nullptr;
    ui::NumberField* m_pauseField = nullptr;
    ui::NumberField* m_sitesPerProcessField = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxStaticText* m_enforcedNote = nullptr;

    ui::Messages& m_messages;
    settings::Settings m_loaded;           // what the dialog does not show travels through
    size_t m_screen = 0;                   // the screen whose sites the grid holds
    std::vector<wxString> m_liveMonitors;  // see SetScreenMonitors
    std::function<bool(const wxString& key)> m_enforced;
};

}  // namespace ui
