// The About box: product name, version and build, year span and disclaimer,
// and the maker's e-mail, site and software links. A modal dialog that fades
// in over the disabled main window and out again as it ends; typing a
// panel's word shows one of the Easter-egg panels in its place.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <functional>

class wxButton;
class wxPanel;
namespace desktop {
class Shell;
}  // namespace desktop

namespace ui {

class Label;
class EasterEggsWindow;

class AboutBox : public wxDialog {
public:
    explicit AboutBox(desktop::Shell& shell);
    ~AboutBox() override;

    // A character typed in the box (the Easter eggs' words); returns it.
    wxUniChar TypeCharacter(wxUniChar key);
    // Fades out, then ends the modal loop; once, whoever ends it first.
    void EndModal(int result) override;

    // 0 (not to be seen) to 255 (opaque).
    int Opacity() const { return m_opacity; }
    void SetOpacity(int opacity);

    wxPanel* CurrentPanel() const { return m_currentPanel; }
    const wxString& EasterEggsKey() const { return m_easterEggsKey; }
    EasterEggsWindow* EasterEggsForm() const { return m_easterEggsForm; }

private:
    friend void ShowAbout(desktop::Shell& shell, int firstYear);
    // The OK button's strip at the bottom; the panel of the product, its
    // version, the maker's links and the notice; and that panel's layout.
    void BuildButtonStrip();
    void BuildAboutPanel();
    void LayoutAboutPanel();
    wxPanel* m_buttonStrip;
    wxButton* m_okButton;
    wxPanel* m_hostPanel;
    wxPanel* m_aboutPanel;
    ui::Label* m_productName;
    ui::Label* m_version;
    ui::Label* m_notice;
    ui::Label* m_emailLink;
    ui::Label* m_siteLink;
    ui::Label* m_noticeLabel;
    wxWindow* m_divider;
    ui::Label* m_softwareLink;

    wxString m_urlAppName;
    desktop::Shell& m_shell;  // opens the links and the Easter eggs' download

    void OnClose(wxCloseEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void ShowEasterEggPanel();
    void ShowInHost(wxPanel* panel);
    void PlaceNoticeLabel(const wxString& text);
    // Sizes the labels to their texts (never below their designed sizes),
    // lays the box out again and centres it.
    void FitLabels();
    void Refit();

    EasterEggsWindow* m_easterEggsForm = nullptr;
    wxString m_easterEggsKey;
    wxPanel* m_currentPanel = nullptr;
    int m_opacity = 255;
    bool m_wasActive = false;
};

// What the About box takes from its surroundings; tests replace parts.
struct AboutBoxHooks {
    std::function<int64_t()> milliseconds;  // a steady clock
    std::function<int()> currentYear;
    std::function<void(AboutBox&)> repaint;  // one synchronous repaint of a fade step
};
AboutBoxHooks& AboutEnvironment();

// Builds, fills and fades in the About box, shows it modally until it ends,
// and destroys it. The main window is disabled meanwhile and enabled again on
// every path, errors included (they go on to the caller).
void ShowAbout(desktop::Shell& shell, int firstYear);

// Ends an About box being shown, as its close box does; for a program asked
// to end from outside. Nothing when none is shown.
void CloseAboutBox();
// Whether ShowAbout is showing the box now.
bool AboutBoxOpen();

}  // namespace ui
