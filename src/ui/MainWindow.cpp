// The main window's widgets, their placement and its four menu commands.
#include "ui/MainWindow.h"

#include "desktop/Application.h"
#include "desktop/BuildSettings.h"
#include "desktop/Shell.h"
#include "ui/AboutBox.h"
#include "ui/Icons.h"
#include "ui/WindowGeometry.h"
#include "ui/WindowTexts.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

namespace ui {

namespace {

constexpr int kBorder = 3;        // the form's border width
constexpr int kToolbarRow = 25;   // the toolbar row
constexpr int kAddressBar = 27;   // the address bar
constexpr int kProgressBar = 10;  // the progress bar
constexpr int kToolbarWidth = 570;
constexpr int kButtonWidth = 77;
constexpr int kUrlRightSpace = 10;  // m_addressSlot keeps it free at its right edge

}  // namespace

MainWindow::MainWindow(desktop::Shell& shell)
    : wxFrame(nullptr, wxID_ANY, "Tab Carousel", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frmMain"),
      m_shell(shell) {
    SetIcons(ui::WindowIcon());
    m_client = new wxPanel(this, wxID_ANY);

    m_tabStrip = new ui::TabStrip(m_client);

    m_progressBar = new wxGauge(m_client, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "ProgressBar");
    m_addressBar = new wxPanel(m_client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "pnlAddressBar");
    m_addressBox = new wxTextCtrl(m_addressBar, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxTE_PROCESS_ENTER, wxDefaultValidator, "edtAddress");
    m_toolbarRow = new wxPanel(m_client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "toolbarRow");
    m_toolbar = new wxPanel(m_toolbarRow, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "toolbar");

    using ui::ToolButton;
    auto button = [this](const wxString& name, const wxString& caption, int tag, int image) {
        return new ToolButton(m_toolbar, name, caption, tag, ui::ToolbarImage(image, false),
                              ui::ToolbarImage(image, true));
    };
    m_menuButton = button("tbMenu", "Menu", 0, -1);
    m_backButton = button("tbBack", "Back", 1, 0);
    m_forwardButton = button("tbForward", "Forward", 2, 1);
    m_homeButton = button("tbHome", "Home", 3, 2);
    m_refreshButton = button("tbRefresh", "Refresh", 4, 3);
    m_stopButton = button("tbStop", "Stop", 5, 4);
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
    m_tabMenu = new wxMenu;
    m_addSiteItem = m_tabMenu->Append(wxID_ANY, "&Add new site");
    m_removeSiteItem = m_tabMenu->Append(wxID_ANY, "&Remove this site");
    m_tabMenu->AppendSeparator();
    m_updateAddressItem = m_tabMenu->Append(wxID_ANY, "Update &site address from actual page");
    m_updateTitleItem = m_tabMenu->Append(wxID_ANY, "Update site &title from actual page");
    m_tabMenu->AppendSeparator();
    m_openInBrowserItem = m_tabMenu->Append(wxID_ANY, "&Open actual page in default browser");
    m_copyAddressItem = m_tabMenu->Append(wxID_ANY, "&Copy URL from actual page");

    m_mainMenu = new wxMenu;
    auto* allSites = new wxMenu;
    m_allSitesHomeItem = allSites->Append(wxID_ANY, "&Home");
    m_allSitesReloadItem = allSites->Append(wxID_ANY, "&Reload page\tCtrl+F5");
    m_allSitesStopItem = allSites->Append(wxID_ANY, "&Stop loading");
    m_allSitesItem = m_mainMenu->AppendSubMenu(allSites, "&All");
    m_searchItem = m_mainMenu->Append(wxID_ANY, "&Search");
    m_hotlistItem = m_mainMenu->Append(wxID_ANY, "Quillon's &Hotlist");
    m_hotlistPosition = m_mainMenu->GetMenuItemCount() - 1;
    m_fullScreenItem = m_mainMenu->Append(wxID_ANY, "&Full screen\tF11");
    m_mainMenu->AppendSeparator();
    auto* setup = new wxMenu;
    m_setupSitesItem = setup->Append(wxID_ANY, "&Sites");
    m_setupDisplayItem = setup->Append(wxID_ANY, "&Display");
    m_setupItem = m_mainMenu->AppendSubMenu(setup, "&Setup");
    auto* info = m_infoMenu = new wxMenu;
    m_softwareItem = info->Append(wxID_ANY, "&Software");
    m_siteHealthItem = info->Append(wxID_ANY, "Site &health");
    m_aboutItem = info->Append(wxID_ANY, "&About");
    m_infoItem = m_mainMenu->AppendSubMenu(info, "&Info");
    m_exitSeparator = m_mainMenu->AppendSeparator();
    m_exitItem = m_mainMenu->Append(wxID_ANY, "E&xit\tAlt+F4");
}

void MainWindow::BindCommands() {
    // The form's own handlers (the menu is a pop-up, so its events reach the
    // window it pops up from; they are bound here on the form by item id).
    Bind(wxEVT_MENU, &MainWindow::OnAbout, this, m_aboutItem->GetId());
    Bind(wxEVT_MENU, &MainWindow::OnSearch, this, m_searchItem->GetId());
    Bind(wxEVT_MENU, &MainWindow::OnSoftware, this, m_softwareItem->GetId());
    Bind(wxEVT_MENU, &MainWindow::OnHotlist, this, m_hotlistItem->GetId());
    ui::OnMaximizedChanged(*this, [this](bool maximized) {
        m_maximized = maximized;
        PlaceBars();
    });
    // The menu opens after the click has been handled: pressed through the
    // accessibility interface, a menu loop inside that call would leave the
    // program deaf to every further request until the menu closes.
    m_menuButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter(&MainWindow::ShowMainMenu); });
    // Everything else is the program's: passed on to the commands it set.
    for (auto* b : {m_backButton, m_forwardButton, m_homeButton, m_refreshButton, m_stopButton}) {
        b->Bind(wxEVT_BUTTON, [this, b](wxCommandEvent&) {
            // Captions and scope both from the Ctrl key as it is now: a change
            // while another window had the keyboard was never seen.
            SetModifiers(wxGetKeyState(WXK_CONTROL), m_altDown);
            if (m_commands.browserCommand)
                m_commands.browserCommand(BrowserCommand(b->Tag()), m_ctrlDown ? Scope::AllSites : Scope::ThisSite);
        });
    }
    auto onMenu = [this](wxMenuItem* item, std::function<void()> run) {
        Bind(
            wxEVT_MENU, [run](wxCommandEvent&) { run(); }, item->GetId());
    };
    const std::pair<wxMenuItem*, BrowserCommand> allSites[] = {
        {m_allSitesHomeItem, BrowserCommand::Home},
        {m_allSitesReloadItem, BrowserCommand::Refresh},
        {m_allSitesStopItem, BrowserCommand::Stop},
    };
    for (const auto& [item, command] : allSites) {
        onMenu(item, [this, command = command] {
            // Ctrl counts as let go once the command has run.
            m_ctrlDown = false;
            if (m_commands.browserCommand) m_commands.browserCommand(command, Scope::AllSites);
        });
    }
    const std::pair<wxMenuItem*, SiteCommand> siteItems[] = {
        {m_addSiteItem, SiteCommand::AddSite},
        {m_removeSiteItem, SiteCommand::RemoveSite},
        {m_updateAddressItem, SiteCommand::UpdateHome},
        {m_updateTitleItem, SiteCommand::UpdateTitle},
        {m_openInBrowserItem, SiteCommand::OpenInBrowser},
        {m_copyAddressItem, SiteCommand::CopyUrl},
    };
    for (const auto& [item, command] : siteItems) {
        onMenu(item, [this, command = command] {
            if (m_commands.siteCommand) m_commands.siteCommand(command);
        });
    }
    onMenu(m_setupSitesItem, [this] {
        if (m_commands.setup) m_commands.setup(true);
    });
    onMenu(m_setupDisplayItem, [this] {
        if (m_commands.setup) m_commands.setup(false);
    });
    onMenu(m_siteHealthItem, [this] {
        if (m_commands.siteHealth) m_commands.siteHealth();
    });
    onMenu(m_fullScreenItem, [this] {
        if (m_commands.fullScreen) m_commands.fullScreen();
    });
    onMenu(m_exitItem, [this] {
        if (m_commands.exit) m_commands.exit();
    });
    m_tabStrip->SetPopupMenu(m_tabMenu, [this] {
        if (m_commands.tabMenuOpening) m_commands.tabMenuOpening();
    });
    m_addressBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
        event.Skip();
        if (m_commands.addressEnter) m_commands.addressEnter();
        m_addressTyped = false;  // on its way: the page's address shows from here on
    });
    m_addressBox->Bind(wxEVT_TEXT, &MainWindow::OnAddressTyped, this);
    m_addressBox->Bind(wxEVT_KEY_DOWN, &MainWindow::OnAddressKey, this);
    m_addressBox->Bind(wxEVT_KILL_FOCUS, &MainWindow::OnAddressFocusLost, this);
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
    struct Lockable {
        wxMenu* menu;
        wxMenuItem* item;
    };
    const Lockable items[] = {
        {m_tabMenu, m_addSiteItem},     {m_tabMenu, m_removeSiteItem},    {m_tabMenu, m_updateAddressItem},
        {m_tabMenu, m_updateTitleItem}, {m_tabMenu, m_openInBrowserItem}, {m_mainMenu, m_searchItem},
        {m_mainMenu, m_hotlistItem},    {m_mainMenu, m_setupItem},        {m_infoMenu, m_softwareItem},
        {m_infoMenu, m_aboutItem},      {m_mainMenu, m_exitSeparator},    {m_mainMenu, m_exitItem},
    };
    if (locked) {
        m_lockedItems.clear();
        for (const Lockable& l : items) {
            const int position = l.menu->GetMenuItems().IndexOf(l.item);
            if (position == wxNOT_FOUND) continue;
            m_lockedItems.push_back({l.menu, l.item, size_t(position)});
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

void MainWindow::SetAddressText(const wxString& text) {
    m_pageAddress = text;
    // No page event replaces what a person is typing, as in every browser.
    if (m_addressTyped && m_addressBox->HasFocus()) return;
    ShowPageAddress();
}

void MainWindow::ShowPageAddress() {
    m_addressTyped = false;
    m_addressBox->ChangeValue(m_pageAddress);
    m_addressBox->SetInsertionPointEnd();
}

void MainWindow::FocusAddress() {
    if (!m_addressBar->IsShown() || m_fullScreen) return;
    m_addressBox->SetFocus();
    m_addressBox->SelectAll();
}

// ChangeValue raises no text event: only typing (and pasting) comes here.
void MainWindow::OnAddressTyped(wxCommandEvent& event) {
    event.Skip();
    m_addressTyped = true;
}

void MainWindow::OnAddressKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    ShowPageAddress();
    m_addressBox->SelectAll();
}

void MainWindow::OnAddressFocusLost(wxFocusEvent& event) {
    event.Skip();
    if (m_addressTyped) ShowPageAddress();
}

wxString MainWindow::AddressText() const { return m_addressBox->GetValue(); }

void MainWindow::SetModifiers(bool ctrl, bool alt) {
    if (ctrl == m_ctrlDown && alt == m_altDown && m_captionsShown) return;
    m_ctrlDown = ctrl;
    m_altDown = alt;
    m_captionsShown = true;
    const auto captions = ToolCaptions(ctrl, alt);
    ui::ToolButton* buttons[] = {m_menuButton, m_backButton,    m_forwardButton,
                                 m_homeButton, m_refreshButton, m_stopButton};
    for (size_t i = 0; i < captions.size(); ++i) buttons[i]->SetCaption(captions[i]);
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

void MainWindow::PlaceAddressBar(AddressPlace place) {
    switch (place) {
        case AddressPlace::ButtonRow:
            SetAddressBarInButtonRow(true);
            DockBar(m_addressBar, Edge::Client);
            SetBarVisible(m_addressBar, true);
            break;
        case AddressPlace::Top:
            DockBar(m_addressBar, Edge::Bottom);
            SetBarVisible(m_addressBar, true);
            SetAddressBarInButtonRow(false);
            DockBar(m_addressBar, Edge::Top);
            break;
        case AddressPlace::Bottom:
            DockBar(m_addressBar, Edge::Bottom);
            SetBarVisible(m_addressBar, true);
            SetAddressBarInButtonRow(false);
            break;
        case AddressPlace::Hidden: SetBarVisible(m_addressBar, false); break;
    }
}

void MainWindow::PlaceProgressBar(bool top) { DockBar(m_progressBar, top ? Edge::Top : Edge::Bottom); }

void MainWindow::RemoveFromEdges(wxWindow* bar) {
    m_top.erase(std::remove(m_top.begin(), m_top.end(), bar), m_top.end());
    m_bottom.erase(std::remove(m_bottom.begin(), m_bottom.end(), bar), m_bottom.end());
}

void MainWindow::DockBar(wxWindow* bar, Edge edge) {
    if (bar == m_addressBar && m_addressInButtonRow) {
        m_addressEdgeInRow = edge;
        PlaceBars();
        return;
    }
    auto& list = edge == Edge::Top ? m_top : m_bottom;
    if (std::find(list.begin(), list.end(), bar) != list.end()) return;
    RemoveFromEdges(bar);
    list.push_back(bar);
    PlaceBars();
}

void MainWindow::SetAddressBarInButtonRow(bool inButtonRow) {
    if (inButtonRow == m_addressInButtonRow) return;
    if (inButtonRow) {
        // Its alignment goes with it: docked at an edge of the form, it is
        // docked at the same edge of the row.
        const bool top = std::find(m_top.begin(), m_top.end(), m_addressBar) != m_top.end();
        m_addressEdgeInRow = top ? Edge::Top : Edge::Bottom;
        RemoveFromEdges(m_addressBar);
        m_addressBar->Reparent(m_addressSlot);
    } else {
        m_addressBar->Reparent(m_client);
        (m_addressEdgeInRow == Edge::Top ? m_top : m_bottom).push_back(m_addressBar);
    }
    m_addressInButtonRow = inButtonRow;
    PlaceBars();
}

void MainWindow::SetBarVisible(wxWindow* bar, bool visible) {
    if (m_fullScreen) {
        // Hidden while in full screen; shown, if it should be, after it.
        auto& kept = m_shownBeforeFullScreen;
        kept.erase(std::remove(kept.begin(), kept.end(), bar), kept.end());
        if (visible) kept.push_back(bar);
        return;
    }
    if (bar->IsShown() == visible) return;
    bar->Show(visible);
    PlaceBars();
}

void MainWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceBars();
}

void MainWindow::PlaceBars() {
    if (!m_client) return;
    const wxSize client = GetClientSize();
    m_client->SetSize(0, 0, client.x, client.y);
    const int border = m_fullScreen || m_maximized ? 0 : FromDIP(kBorder);
    // Before the window has its size it can be smaller than its borders: no
    // bar is ever given a negative size (GTK refuses it, loudly).
    wxRect area(border, border, std::max(client.x - 2 * border, 0), std::max(client.y - 2 * border, 0));

    // Native widgets have a least height of their own; a bar is never made
    // lower than that, so no caption or text is cut.
    const int textHeight = m_addressBox->GetBestSize().y;
    const int buttonHeight = m_backButton->GetBestSize().y;
    const int rowHeight = std::max(FromDIP(kToolbarRow), buttonHeight);
    auto heightOf = [&](wxWindow* bar) {
        if (bar == m_toolbarRow) return rowHeight;
        if (bar == m_addressBar) return std::max(FromDIP(kAddressBar), textHeight);
        return FromDIP(kProgressBar);
    };
    for (wxWindow* bar : m_top) {
        if (!bar->IsShown()) continue;
        const int h = heightOf(bar);
        bar->SetSize(area.x, area.y, area.width, h);
        area.y += h;
        area.height -= h;
    }
    for (wxWindow* bar : m_bottom) {
        if (!bar->IsShown()) continue;
        const int h = heightOf(bar);
        bar->SetSize(area.x, area.GetBottom() + 1 - h, area.width, h);
        area.height -= h;
    }
    m_tabStrip->SetSize(area.x, area.y, area.width, std::max(area.height, 0));

    // The toolbar row: buttons left to right, the address place beside them.
    const int toolbarWidth = FromDIP(kToolbarWidth);
    m_toolbar->SetSize(0, 0, toolbarWidth, rowHeight);
    int x = 0;
    for (auto* b :
         {m_menuButton, m_backButton, m_forwardButton, m_homeButton, m_refreshButton, m_stopButton, m_widthButton}) {
        b->SetSize(x, 0, FromDIP(kButtonWidth), rowHeight);
        x += FromDIP(kButtonWidth);
    }
    const int urlWidth = std::max(m_toolbarRow->GetClientSize().x - toolbarWidth, 0);
    m_addressSlot->SetSize(toolbarWidth, 0, urlWidth, rowHeight);
    if (m_addressInButtonRow) {
        m_addressBar->SetSize(0, 0, std::max(urlWidth - FromDIP(kUrlRightSpace), 0), rowHeight);
    }
    m_addressBox->SetSize(m_addressBar->GetClientSize());
}

void MainWindow::OnAbout(wxCommandEvent&) { ui::ShowAbout(m_shell, 2003); }

void MainWindow::OnSearch(wxCommandEvent&) { m_shell.ShellOpen(build::SiteBaseAddress() + "search"); }

void MainWindow::OnSoftware(wxCommandEvent&) { m_shell.ShellOpen(build::SoftwareAddress()); }

void MainWindow::OnHotlist(wxCommandEvent&) { m_shell.StartProgram(build::HotlistFileName()); }

}  // namespace ui
