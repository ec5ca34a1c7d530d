// The main window: a toolbar row with the menu button and the five browser
// commands, an address box, the tab control that holds one browser per site,
// and a thin progress bar. It builds its widgets and places them; the
// program is told of every command except the four menu commands of its own.
#pragma once

#include "ui/Commands.h"
#include "ui/TabStrip.h"
#include "ui/ToolButton.h"

#include <wx/frame.h>

#include <functional>
#include <utility>
#include <vector>

class wxGauge;
class wxMenu;
class wxMenuItem;
class wxPanel;

namespace desktop {
class Shell;
}  // namespace desktop

namespace ui {

class AddressBox;

class MainWindow : public wxFrame {
public:
    explicit MainWindow(desktop::Shell& shell);
    ~MainWindow() override;

    // What the window's controls ask of the program; its screen fills
    // them in once.
    // A tool button acts on all sites while Ctrl is held, the All menu always.
    struct Commands {
        std::function<void(BrowserCommand, Scope)> browserCommand;
        std::function<void(SiteCommand)> siteCommand;
        std::function<void()> tabMenuOpening;
        std::function<void(bool sitesPage)> setup;
        std::function<void()> exit;
        std::function<void()> addressEnter;
        std::function<void()> siteHealth;
        std::function<void()> fullScreen;
    };
    void SetCommands(Commands commands) { m_commands = std::move(commands); }

    // The tabs, one per site, each holding that site's browser.
    ui::TabStrip& Tabs() { return *m_tabStrip; }

    // Where the address bar goes: hidden, in the toolbar row beside the
    // buttons, or a bar of its own above or below the tabs.
    enum class AddressPlace { Hidden, ButtonRow, Top, Bottom };
    void PlaceAddressBar(AddressPlace place);
    // The progress bar sits above or below the tabs.
    void PlaceProgressBar(bool top);

    // Docking of the address bar and the progress bar. A bar docked at an
    // edge where it was not docked before goes nearest the tab control among
    // the bars at that edge; docking it where it is moves nothing.
    enum class Edge { Top, Bottom, Client };
    // Places the bars at their edges and the tab control in the rest.
    void PlaceBars();

    // The progress bar: range and position (kept inside what the bar can
    // show) and whether it is shown; its hint text, and whether the hint is shown.
    void ShowProgress(int position, int maximum, bool visible);
    void SetProgressHint(const wxString& hint);
    void SetProgressShowHint(bool show);

    // The address box shows an address as the page reports it: paths,
    // queries and tokens are case-sensitive. While a person types in it, the
    // typed text stays; the page's address comes back when the box loses the
    // focus or Esc is pressed there.
    void SetAddressText(const wxString& text);
    // Forgets what was typed (another site is shown): the next address set shows.
    void DiscardTypedAddress();
    // The focus in the address box, its text selected (when the box is shown).
    void FocusAddress();
    wxString AddressText() const;

    // Whether Ctrl and Alt are held: the toolbar's captions follow them, and
    // a tool button acts on all sites while Ctrl is held.
    void SetModifiers(bool ctrl, bool alt);

    // Full screen: the page alone fills the screen, without the toolbar row,
    // the address bar, the tabs and the progress bar.
    void SetFullScreen(bool fullScreen);
    bool FullScreen() const { return m_fullScreen; }

    // Shows that cycling is paused and for how many more seconds (0: not paused).
    void ShowPause(int seconds);

    // A public screen: Setup, the tab menu's editing items, Search, Hotlist,
    // Software, About and Exit leave the menus, the address box takes no
    // typing, and the close box and Alt+F4 do nothing.
    void SetLocked(bool locked);

    // Shows or hides the Hotlist item (it is removed from the menu when hidden).
    void SetHotlistVisible(bool visible);

    // Drops the main menu down below the menu button.
    void ShowMainMenu();

private:
    // The menus, each item bound to what choosing it does as it is added:
    // the four commands of the window's own (Search, Hotlist, Software,
    // About), or the program's.
    void BuildMenus();
    void BuildTabMenu();
    void BuildSetupAndInfoMenus();
    wxMenuItem* AddItem(wxMenu* menu, const wxString& label, std::function<void()> run);
    // A public screen's setup and its ways out: gone from the menus while locked.
    void HideWhenLocked(wxMenu* menu, wxMenuItem* item);
    // Runs one of the commands the program set, if it set it.
    static void Run(const std::function<void()>& command);
    // The other controls' events, passed on to the commands the program set.
    void BindCommands();
    void OnSize(wxSizeEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void ApplyProgressHint();
    void RemoveFromEdges(wxWindow* bar);
    void DockBar(wxWindow* bar, Edge edge);
    // Moves the address bar between the form and the toolbar row.
    void SetAddressBarInButtonRow(bool inButtonRow);
    void SetBarVisible(wxWindow* bar, bool visible);
    // The toolbar's buttons from left to right: the menu button, the browser
    // buttons, and the one that holds the row's width.
    std::vector<ui::ToolButton*> ToolbarButtons() const;

    // Components, in creation order; each window carries its name.
    ui::TabStrip* m_tabStrip = nullptr;
    wxGauge* m_progressBar = nullptr;
    wxPanel* m_addressBar = nullptr;
    ui::AddressBox* m_addressBox = nullptr;
    wxPanel* m_toolbarRow = nullptr;
    wxPanel* m_toolbar = nullptr;
    ui::ToolButton* m_menuButton = nullptr;
    std::vector<ui::ToolButton*> m_commandButtons;  // Back, Forward, Home, Refresh, Stop
    ui::ToolButton* m_widthButton = nullptr;
    wxPanel* m_addressSlot = nullptr;
    wxMenu* m_tabMenu = nullptr;
    wxMenu* m_mainMenu = nullptr;
    wxMenuItem* m_hotlistItem = nullptr;

    desktop::Shell& m_shell;
    Commands m_commands;
    wxPanel* m_client = nullptr;
    std::vector<wxWindow*> m_top;
    std::vector<wxWindow*> m_bottom;
    bool m_addressInButtonRow = false;
    Edge m_addressEdgeInRow = Edge::Client;
    wxString m_progressHint;
    bool m_progressShowHint = true;
    bool m_hotlistVisible = true;
    size_t m_hotlistPosition = 0;
    bool m_fullScreen = false;
    // Maximised, as a kiosk compositor such as cage keeps every window, the
    // form has no border, as in full screen: the page reaches the screen's edges.
    bool m_maximized = false;
    bool m_locked = false;
    struct LockedItem {
        wxMenu* menu;
        wxMenuItem* item;
        size_t position;
    };
    std::vector<std::pair<wxMenu*, wxMenuItem*>> m_lockables;  // see HideWhenLocked, in menu order
    std::vector<LockedItem> m_lockedItems;                     // taken out of the menus while locked
    bool m_ctrlDown = false;
    bool m_altDown = false;
    bool m_captionsShown = false;
    std::vector<wxWindow*> m_shownBeforeFullScreen;  // the bars to show again after it
};

}  // namespace ui
