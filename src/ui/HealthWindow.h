// The "Site health" window: one row per site with its state, its last good
// load, its failures and its web process's memory, refreshed by the
// program while the window is open, and a way to reload one site now.
// It stays open beside the main window; it formats nothing and decides
// nothing, the program hands it finished texts.
#pragma once

#include <wx/frame.h>
#include <wx/menu.h>

#include <functional>
#include <vector>

class wxButton;
class wxStaticText;
class wxDataViewEvent;
class wxDataViewListCtrl;

namespace ui {

// One site as the window shows it; `state` is one of "loaded", "loading",
// "waiting to retry", "hung", "crashed".
struct HealthRow {
    wxString title, address, state, lastGoodLoad, failures, lastReason, memory;
    wxString extras;  // what the page gets beyond its address; header names alone
};

class HealthWindow : public wxFrame {
public:
    // Kept above `parent` (the main window) by the window manager.
    explicit HealthWindow(wxWindow* parent);

    // Row i shows site i. Rows that stay keep their selection and the list
    // its scroll position, so the program may call this every second;
    // rows are added or taken away at the end when the count changes.
    void SetRows(const std::vector<HealthRow>& rows);
    // Row `row` alone, when it is there.
    void SetRow(int row, const HealthRow& values);
    // A line above the list, for what is wrong beyond one site (empty: none).
    void SetHeader(const wxString& text);
    // "Reload now" from the button or a row's pop-up menu, with the row.
    void SetOnReload(std::function<void(int index)> handler);
    // The window was closed (close box or Escape); it is hidden, not freed,
    // and comes back with Show. A close that cannot be refused (the program
    // ending) destroys it after the call.
    void SetOnClose(std::function<void()> handler);

    int RowCount() const;
    wxString Cell(int row, int col) const;
    // The selected row, or -1.
    int SelectedRow() const;
    void SelectRow(int row);
    // The row pop-up menu, acting on `row`.
    void ShowRowMenu(int row);

private:
    wxStaticText* m_header = nullptr;
    wxDataViewListCtrl* m_sitesList = nullptr;
    wxButton* m_reloadButton = nullptr;
    wxButton* m_closeButton = nullptr;
    void OnReloadButton(wxCommandEvent& event);
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnRowMenu(wxDataViewEvent& event);
    void OnReloadItem(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void UpdateButtons();

    wxMenu m_rowMenu;
    wxMenuItem* m_reloadItem = nullptr;
    int m_menuRow = -1;
    std::function<void(int)> m_onReload;
    std::function<void()> m_onClose;
};

}  // namespace ui
