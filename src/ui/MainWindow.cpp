// The main window's widgets, its menus, the commands of its controls and its
// four menu commands of its own; the bars are placed in MainWindowBars.cpp.
#include "ui/MainWindow.h"

#include "desktop/Application.h"
#include "desktop/BuildSettings.h"
#include "desktop/Shell.h"
#include "ui/AboutBox.h"
#include "ui/AddressBox.h"
#include "ui/Icons.h"
#include "ui/WindowGeometry.h"
#include "ui/WindowTexts.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <algorithm>

namespace ui {

MainWindow::MainWindow(desktop::Shell& shell)
    : wxFrame(nullptr, wxID_ANY, "Tab Carousel", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frmMain"),
      m_shell(shell) {
    SetIcons(ui::WindowIcon());
    m_client = new wxPanel(this, wxID_ANY);

    m_tabStrip = new ui::TabStrip(m_client);

    m_progressBar = new wxGauge(m_client, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "ProgressBar");
    m_addressBar = new wxPanel(m_client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "pnlAddressBar");
    m_addressBox = new ui::AddressBox(m_addressBar, "edtAddress");
    m_toolbarRow = new wxPanel(m_client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "toolbarRow");
    m_toolbar = new wxPanel(m_toolbarRow, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "toolbar");

    auto button = [this](const wxString& name, const wxString& caption, int tag, int image) {
        return new ToolButton(m_toolbar, name, caption, tag, ui::ToolbarImage(image, false),
                              ui::ToolbarImage(image, true));
    };
    m_menuButton = button("tbMenu", "Menu", 0, -1);
    // Each browser button's tag is its command; their pictures come in the same order.
    const std::pair<const char*, BrowserCommand> commands[] = {{"Back", BrowserCommand::Back},
                                                               {"Forward", BrowserCommand::Forward},
                                                               {"Home", BrowserCommand::Home},
                                                               {"Refresh", BrowserCommand::Refresh},
                                                               {"Stop", BrowserCommand::Stop}};
    for (const auto& [caption, command] : commands) {
        const int tag = int(command);
        m_commandButtons.push_back(button(wxString("tb") + caption, caption, tag, tag - 1));
    }
    m_widthButton = button("tbDummy", "&Refresh all", 0, 5);
    m_widthButton->Disable();
    m_addressSlot =
        new wxPanel(m_toolbarRow, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "pnlUrlInButtonBar");

    BuildMenus();
    BindCommands();

    // Keyboard order: the toolbar row, the address bar, the tabs, the progress bar.
    m_toolbarRow->MoveBeforeInTabOrder(m_tabStrip);
    m_addressBar->MoveAfterInTabOrder(m_toolbarRow);

    // Designed docking: the toolbar row above the address bar, the progress
    // bar at the bottom, the tab control filling the rest.
    m_top = {m_toolbarRow, m_addressBar};
    m_bottom = {m_progressBar};

    SetClientSize(FromDIP(wxSize(1172, 624)));
    SetMinSize(FromDIP(wxSize(550, 270)));
    PlaceBars();
}

void MainWindow::BuildMenus() {
    BuildTabMenu();
    m_mainMenu = new wxMenu;
    auto* allSites = new wxMenu;
    for (const auto& [label, command] : {std::pair{"&Home", BrowserCommand::Home},
                                         {"&Reload page\tCtrl+F5", BrowserCommand::Refresh},
                                         {"&Stop loading", BrowserCommand::Stop}}) {
        AddItem(allSites, label, [this, command = command] {
            // Ctrl counts as let go once the command has run.
            m_ctrlDown = false;
            if (m_commands.browserCommand) m_commands.browserCommand(command, Scope::AllSites);
        });
    }
    m_mainMenu->AppendSubMenu(allSites, "&All");
    wxMenuItem* search =
        AddItem(m_mainMenu, "&Search", [this] { m_shell.ShellOpen(build::SiteBaseAddress() + "search"); });
    HideWhenLocked(m_mainMenu, search);
    m_hotlistItem =
        AddItem(m_mainMenu, "Quillon's &Hotlist", [this] { m_shell.StartProgram(build::HotlistFileName()); });
    HideWhenLocked(m_mainMenu, m_hotlistItem);
    m_hotlistPosition = m_mainMenu->GetMenuItemCount() - 1;
    AddItem(m_mainMenu, "&Full screen\tF11", [this] { Run(m_commands.fullScreen); });
    m_mainMenu->AppendSeparator();
    BuildSetupAndInfoMenus();
    HideWhenLocked(m_mainMenu, m_mainMenu->AppendSeparator());
    HideWhenLocked(m_mainMenu, AddItem(m_mainMenu, "E&xit\tAlt+F4", [this] { Run(m_commands.exit); }));
}

void MainWindow::BuildTabMenu() {
    m_tabMenu = new wxMenu;
    // No label: a separator.
    const std::pair<const char*, SiteCommand> items[] = {
        {"&Add new site", SiteCommand::AddSite},
        {"&Remove this site", SiteCommand::RemoveSite},
        {nullptr, {}},
        {"Update &site address from actual page", SiteCommand::UpdateHome},
        {"Update site &title from actual page", SiteCommand::UpdateTitle},
        {nullptr, {}},
        {"&Open actual page in default browser", SiteCommand::OpenInBrowser},
        {"&Copy URL from actual page", SiteCommand::CopyUrl},
    };
    for (const auto& [label, command] : items) {
        if (!label) {
            m_tabMenu->AppendSeparator();
            continue;
        }
        wxMenuItem* item = AddItem(m_tabMenu, label, [this, command = command] {
            if (m_commands.siteCommand) m_commands.siteCommand(command);
        });
        // Copying an address changes nothing and leads nowhere: a locked screen keeps it.
        if (command != SiteCommand::CopyUrl) HideWhenLocked(m_tabMenu, item);
    }
}

void MainWindow::BuildSetupAndInfoMenus() {
    auto* setup = new wxMenu;
    AddItem(setup, "&Sites", [this] {
        if (m_commands.setup) m_commands.setup(true);
    });
    AddItem(setup, "&Display", [this] {
        if (m_commands.setup) m_commands.setup(false);
    });
    HideWhenLocked(m_mainMenu, m_mainMenu->AppendSubMenu(setup, "&Setup"));
    auto* info = new wxMenu;
    HideWhenLocked(info, AddItem(info, "&Software", [this] { m_shell.ShellOpen(build::SoftwareAddress()); }));
    AddItem(info, "Site &health", [this] { Run(m_commands.siteHealth); });
    HideWhenLocked(info, AddItem(info, "&About", [this] { ui::ShowAbout(m_shell, 2003); }));
    m_mainMenu->AppendSubMenu(info, "&Info");
}

wxMenuItem* MainWindow::AddItem(wxMenu* menu, const wxString& label, std::function<void()> run) {
    wxMenuItem* item = menu->Append(wxID_ANY, label);
    // The menus pop up, so their events reach the window they pop up from:
    // bound here on the window by the item's id.
    Bind(
        wxEVT_MENU, [run = std::move(run)](wxCommandEvent&) { run(); }, item->GetId());
    return item;
}

void MainWindow::HideWhenLocked(wxMenu* menu, wxMenuItem* item) { m_lockables.push_back({menu, item}); }

void MainWindow::Run(const std::function<void()>& command) {
    if (command) command();
}

void MainWindow::BindCommands() {
    ui::OnMaximizedChanged(*this, [this](bool maximized) {
        m_maximized = maximized;
        PlaceBars();
    });
    // The menu opens after the click has been handled: pressed through the
    // accessibility interface, a menu loop inside that call would leave the
    // program deaf to every further request until the menu closes.
    m_menuButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter(&MainWindow::ShowMainMenu); });
    // Everything else is the program's: passed on to the commands it set.
    for (ToolButton* b : m_commandButtons) {
        b->Bind(wxEVT_BUTTON, [this, b](wxCommandEvent&) {
            // Captions and scope both from the Ctrl key as it is now: a change
            // while another window had the keyboard was never seen.
            SetModifiers(wxGetKeyState(WXK_CONTROL), m_altDown);
            if (m_commands.browserCommand)
                m_commands.browserCommand(BrowserCommand(b->Tag()), m_ctrlDown ? Scope::AllSites : Scope::ThisSite);
        });
    }
    m_tabStrip->SetPopupMenu(m_tabMenu, [this] { Run(m_commands.tabMenuOpening); });
    m_addressBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
        event.Skip();
        if (m_commands.addressEnter) m_commands.addressEnter();
        m_addressBox->DiscardTyped();  // on its way: the page's address shows from here on
    });
    Bind(wxEVT_SIZE, &MainWindow::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnCloseWindow, this);
}

MainWindow::~MainWindow() {
    // The pop-up menus are no window's; unlocked, every item goes with its menu but a hidden hotlist.
    SetLocked(false);
    if (m_mainMenu->GetMenuItems().IndexOf(m_hotlistItem) == wxNOT_FOUND) delete m_hotlistItem;
    delete m_tabMenu;
    delete m_mainMenu;
}

void MainWindow::ShowMainMenu() {
    const wxRect r = m_menuButton->GetRect();
    m_toolbar->PopupMenu(m_mainMenu, r.GetLeft(), r.GetBottom() + 1);
}

void MainWindow::SetHotlistVisible(bool visible) {
    if (visible == m_hotlistVisible) return;
    m_hotlistVisible = visible;
    if (m_locked) return;  // back with the others when the lock goes
    if (visible) m_mainMenu->Insert(m_hotlistPosition, m_hotlistItem);
    else m_mainMenu->Remove(m_hotlistItem);
}

void MainWindow::SetLocked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    // The items of a public screen's setup and its ways out: gone from the
    // menus while locked, back in their places after.
    if (locked) {
        m_lockedItems.clear();
        for (const auto& [menu, item] : m_lockables) {
            const int position = menu->GetMenuItems().IndexOf(item);
            if (position == wxNOT_FOUND) continue;
            m_lockedItems.push_back({menu, item, size_t(position)});
        }
        for (auto it = m_lockedItems.rbegin(); it != m_lockedItems.rend(); ++it) it->menu->Remove(it->item);
    } else {
        for (const LockedItem& l : m_lockedItems) l.menu->Insert(l.position, l.item);
        m_lockedItems.clear();
        // The hotlist hidden or shown while locked takes that state now.
        const bool present = m_mainMenu->GetMenuItems().IndexOf(m_hotlistItem) != wxNOT_FOUND;
        if (present && !m_hotlistVisible) m_mainMenu->Remove(m_hotlistItem);
        if (!present && m_hotlistVisible) m_mainMenu->Insert(m_hotlistPosition, m_hotlistItem);
    }
    m_addressBox->SetEditable(!locked);
}

void MainWindow::OnCloseWindow(wxCloseEvent& event) {
    // A locked screen's close box and Alt+F4 do nothing; the program itself
    // (a signal, the service manager) still ends it.
    if (m_locked && event.CanVeto()) {
        event.Veto();
        return;
    }
    // Closing ends the message loop; the window itself lives on, hidden,
    // until the application has stored its geometry.
    Hide();
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

void MainWindow::ShowProgress(int position, int maximum, bool visible) {
    const int range = std::max(maximum, 0);
    m_progressBar->SetRange(range);
    m_progressBar->SetValue(std::clamp(position, 0, range));
    SetBarVisible(m_progressBar, visible);
}

void MainWindow::SetProgressHint(const wxString& hint) {
    m_progressHint = hint;
    ApplyProgressHint();
}

void MainWindow::SetProgressShowHint(bool show) {
    m_progressShowHint = show;
    ApplyProgressHint();
}

void MainWindow::ApplyProgressHint() {
    if (m_progressShowHint && !m_progressHint.empty()) m_progressBar->SetToolTip(m_progressHint);
    else m_progressBar->UnsetToolTip();
}

void MainWindow::SetAddressText(const wxString& text) { m_addressBox->SetPageAddress(text); }

void MainWindow::DiscardTypedAddress() { m_addressBox->DiscardTyped(); }

void MainWindow::FocusAddress() {
    if (!m_addressBar->IsShown() || m_fullScreen) return;
    m_addressBox->SetFocus();
    m_addressBox->SelectAll();
}

wxString MainWindow::AddressText() const { return m_addressBox->GetValue(); }

void MainWindow::SetModifiers(bool ctrl, bool alt) {
    if (ctrl == m_ctrlDown && alt == m_altDown && m_captionsShown) return;
    m_ctrlDown = ctrl;
    m_altDown = alt;
    m_captionsShown = true;
    const auto captions = ToolCaptions(ctrl, alt);
    const std::vector<ToolButton*> buttons = ToolbarButtons();
    for (size_t i = 0; i < captions.size(); ++i) buttons[i]->SetCaption(captions[i]);
}

std::vector<ToolButton*> MainWindow::ToolbarButtons() const {
    std::vector<ToolButton*> buttons = {m_menuButton};
    buttons.insert(buttons.end(), m_commandButtons.begin(), m_commandButtons.end());
    buttons.push_back(m_widthButton);
    return buttons;
}

void MainWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == m_fullScreen) return;
    m_fullScreen = fullScreen;
    if (fullScreen) {
        m_shownBeforeFullScreen.clear();
        for (wxWindow* bar : {static_cast<wxWindow*>(m_toolbarRow), static_cast<wxWindow*>(m_addressBar),
                              static_cast<wxWindow*>(m_progressBar)}) {
            if (bar->IsShown()) m_shownBeforeFullScreen.push_back(bar);
            bar->Hide();
        }
    } else {
        for (wxWindow* bar : m_shownBeforeFullScreen) bar->Show();
        m_shownBeforeFullScreen.clear();
    }
    m_tabStrip->SetStripVisible(!fullScreen);
    ShowFullScreen(fullScreen, wxFULLSCREEN_ALL);
    PlaceBars();
}

void MainWindow::ShowPause(int seconds) {
    // The window's title says it, where a person looks for the state of a
    // window, and the accessibility tree reads it from there too.
    const wxString title = seconds > 0 ? wxString::Format("%s (paused for %d s)", desktop::ApplicationTitle(), seconds)
                                       : desktop::ApplicationTitle();
    if (GetTitle() != title) SetTitle(title);
}

}  // namespace ui
