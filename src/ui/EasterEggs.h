// The Easter-egg form: never shown, it holds three panels (the maker's
// portrait, the program's addresses, a download link) that the About box
// borrows when the user types a panel's word.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <vector>

class wxNotebook;
class wxPanel;
class wxStaticBitmap;
class wxTextCtrl;
namespace desktop {
class Shell;
}  // namespace desktop

namespace ui {

class Label;

class EasterEggsWindow : public wxFrame {
public:
    explicit EasterEggsWindow(desktop::Shell& shell);

    // Fills the addresses and the download caption; may be called again.
    void FillInfo(const wxString& urlQuillon, const wxString& urlSoftware, const wxString& urlAppName);

    // The panels and pages this form owns, in the order they were made; the
    // About box looks panels up here by name. Entries of windows destroyed
    // elsewhere read as null.
    const std::vector<wxWeakRef<wxWindow>>& Components() const { return m_components; }

private:
    void DownloadNowLabelClick(wxMouseEvent& event);

    wxNotebook* m_pages;
    wxPanel* m_authorSheet;
    wxPanel* m_authorPanel;
    wxStaticBitmap* m_portrait;
    ui::Label* m_makerName;
    ui::Label* m_madeBy;
    wxPanel* m_urlSheet;
    wxPanel* m_urlPanel;
    wxTextCtrl* m_urlMemo;
    wxPanel* m_updateSheet;
    wxPanel* m_updatePanel;
    ui::Label* m_downloadNowLabel;
    wxPanel* AddSheet(const wxString& caption, const wxString& name);
    wxPanel* AddEggPanel(wxPanel* sheet, const wxString& name);
    template <typename T>
    T* Own(T* component) {
        m_components.emplace_back(component);
        return component;
    }

    desktop::Shell& m_shell;
    wxString m_updateUrl;
    std::vector<wxWeakRef<wxWindow>> m_components;
};

// The maker's portrait shown on the Author panel, drawn by the program.
wxBitmap MakerPortrait();

}  // namespace ui
