// The main window's widgets, their placement and its four menu commands.
#include "ui/MainWindow.h"

#include "ui/WindowTexts.h"

#include <wx/utils.h>

#include "desktop/BuildSettings.h"
#include "ui/AboutBox.h"
#include "desktop/Application.h"
#include "desktop/Shell.h"
#include "ui/Icons.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace ui {

namespace {

constexpr int kBorder = 3;         // the form's border width
constexpr int kToolbarRow = 25;    // Panel1
constexpr int kAddressBar = 27;    // pnlAddressBar
constexpr int kProgressBar = 10;   // ProgressBar
constexpr int kToolbarWidth = 570;
constexpr int kButtonWidth = 77;
constexpr int kUrlRightSpace = 10;  // pnlUrlInButtonBar keeps it free at its right edge

}  // namespace

MainWindow::MainWindow(desktop::Shell& shell)
    : wxFrame(nullptr, wxID_ANY, "Tab Carousel", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frmMain"),
      m_shell(shell) {
    SetIcons(ui::WindowIcon());
    m_client = new wxPanel(this, wxID_ANY);

    tcBrowserContainer = new ui::TabStrip(m_client);
    tcBrowserContainer->AddTab("Test 1");
    tcBrowserContainer->AddTab("Test 2");
    tcBrowserContainer->SetTabIndex(0);

    ProgressBar = new wxGauge(m_client, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                              wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "ProgressBar");
    pnlAddressBar = new wxPanel(m_client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                "pnlAddressBar");
    edtAddress = new wxTextCtrl(pnlAddressBar, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER, wxDefaultValidator, "edtAddress");
    Panel1 = new wxPanel(m_client, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "Panel1");
    ToolBar = new wxPanel(Panel1, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ToolBar");

    using ui::ToolButton;
    auto button = [this](const wxString& name, const wxString& caption, int tag, int image) {
        return new ToolButton(ToolBar, name, caption, tag, ui::ToolbarImage(image, false),
                               ui::ToolbarImage(image, true));
    };
    tbMenu = button("tbMenu", "Menu", 0, -1);
    tbBack = button("tbBack", "Back", 1, 0);
    tbForward = button("tbForward", "Forward", 2, 1);
    tbHome = button("tbHome", "Home", 3, 2);
    tbRefresh = button("tbRefresh", "Refresh", 4, 3);
    tbStop = button("tbStop", "Stop", 5, 4);
    tbDummy = button("tbDummy", "&Refresh all", 0, 5);
    tbDummy->Disable();
    pnlUrlInButtonBar = new wxPanel(Panel1, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                    "pnlUrlInButtonBar");

    popTabMenu = new wxMenu;
    miAddSite = AddItem(popTabMenu, "&Add new site", 1);
    miRemoveSite = AddItem(popTabMenu, "&Remove this site", 2);
    popTabMenu->AppendSeparator();
    miUpdateHome = AddItem(popTabMenu, "Update &site address from actual page", 3);
    miUpdateTitle = AddItem(popTabMenu, "Update site &title from actual page", 4);
    popTabMenu->AppendSeparator();
    miOpenInBrowser = AddItem(popTabMenu, "&Open actual page in default browser", 5);
    miCopyURL = AddItem(popTabMenu, "&Copy URL from actual page", 6);

    popMainMenu = new wxMenu;
    auto* allSites = new wxMenu;
    AllSitesHomeMenuItem = AddItem(allSites, "&Home", 3);
    AllSitesReloadMenuItem = AddItem(allSites, "&Reload page\tCtrl+F5", 4);
    AllSitesStoploadingMenuItem = AddItem(allSites, "&Stop loading", 5);
    AllSitesMenuItem = popMainMenu->AppendSubMenu(allSites, "&All");
    SearchMenuItem = AddItem(popMainMenu, "&Search", 0);
    HotlistMenuItem = AddItem(popMainMenu, "Quillon's &Hotlist", 0);
    m_hotlistPosition = popMainMenu->GetMenuItemCount() - 1;
    FullScreenMenuItem = AddItem(popMainMenu, "&Full screen\tF11", 0);
    popMainMenu->AppendSeparator();
    auto* setup = new wxMenu;
    SetupSitesMenuItem = AddItem(setup, "&Sites", 0);
    SetupOptionsMenuItem = AddItem(setup, "&Display", 0);
    SetupMenuItem = popMainMenu->AppendSubMenu(setup, "&Setup");
    auto* info = new wxMenu;
    SoftwareMenuItem = AddItem(info, "&Software", 0);
    SiteHealthMenuItem = AddItem(info, "Site &health", 0);
    AboutMenuItem = AddItem(info, "&About", 0);
    InfoMenuItem = popMainMenu->AppendSubMenu(info, "&Info");
    popMainMenu->AppendSeparator();
    ExitMenuItem = AddItem(popMainMenu, "E&xit\tAlt+F4", 0);

    // The form's own handlers (the menu is a pop-up, so its events reach the
    // window it pops up from; they are bound here on the form by item id).
    Bind(wxEVT_MENU, &MainWindow::AboutMenuItemClick, this, AboutMenuItem->GetId());
    Bind(wxEVT_MENU, &MainWindow::SearchMenuItemClick, this, SearchMenuItem->GetId());
    Bind(wxEVT_MENU, &MainWindow::SoftwareMenuItemClick, this, SoftwareMenuItem->GetId());
    Bind(wxEVT_MENU, &MainWindow::HotlistMenuItemClick, this, HotlistMenuItem->GetId());
    // The menu opens after the click has been handled: pressed through the
    // accessibility interface, a menu loop inside that call would leave the
    // program deaf to every further request until the menu closes.
    tbMenu->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter(&MainWindow::ShowMainMenu); });
    // Everything else is the program's: passed on to the commands it set.
    for (auto* b : {tbBack, tbForward, tbHome, tbRefresh, tbStop}) {
        b->Bind(wxEVT_BUTTON, [this, b](wxCommandEvent&) {
            // Captions and scope both from the Ctrl key as it is now: a change
            // while another window had the keyboard was never seen.
            SetModifiers(wxGetKeyState(WXK_CONTROL), m_altDown);
            if (m_commands.browserCommand)
                m_commands.browserCommand(BrowserCommand(b->Tag()), m_ctrlDown ? Scope::AllSites : Scope::ThisSite);
        });
    }
    auto onMenu = [this](wxMenuItem* item, std::function<void()> run) {
        Bind(wxEVT_MENU, [run](wxCommandEvent&) { run(); }, item->GetId());
    };
    for (auto* item : {AllSitesHomeMenuItem, AllSitesReloadMenuItem, AllSitesStoploadingMenuItem}) {
        onMenu(item, [this, item] {
            // Ctrl counts as let go once the command has run.
            m_ctrlDown = false;
            if (m_commands.browserCommand) m_commands.browserCommand(BrowserCommand(MenuTag(item)), Scope::AllSites);
        });
    }
    for (auto* item : {miAddSite, miRemoveSite, miUpdateHome, miUpdateTitle, miOpenInBrowser, miCopyURL}) {
        onMenu(item, [this, item] {
            if (m_commands.siteCommand) m_commands.siteCommand(SiteCommand(MenuTag(item)));
        });
    }
    onMenu(SetupSitesMenuItem, [this] {
        if (m_commands.setup) m_commands.setup(true);
    });
    onMenu(SetupOptionsMenuItem, [this] {
        if (m_commands.setup) m_commands.setup(false);
    });
    onMenu(SiteHealthMenuItem, [this] {
        if (m_commands.siteHealth) m_commands.siteHealth();
    });
    onMenu(FullScreenMenuItem, [this] {
        if (m_commands.fullScreen) m_commands.fullScreen();
    });
    onMenu(ExitMenuItem, [this] {
        if (m_commands.exit) m_commands.exit();
    });
    tcBrowserContainer->SetPopupMenu(popTabMenu, [this] {
        if (m_commands.tabMenuOpening) m_commands.tabMenuOpening();
    });
    edtAddress->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
        event.Skip();
        if (m_commands.addressEnter) m_commands.addressEnter();
        m_addressTyped = false;  // on its way: the page's address shows from here on
    });
    edtAddress->Bind(wxEVT_TEXT, &MainWindow::OnAddressTyped, this);
    edtAddress->Bind(wxEVT_KEY_DOWN, &MainWindow::OnAddressKey, this);
    edtAddress->Bind(wxEVT_KILL_FOCUS, &MainWindow::OnAddressFocusLost, this);
    Bind(wxEVT_SIZE, &MainWindow::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnCloseWindow, this);

    // Keyboard order: the toolbar row, the address bar, the tabs, the progress bar.
    Panel1->MoveBeforeInTabOrder(tcBrowserContainer);
    pnlAddressBar->MoveAfterInTabOrder(Panel1);

    // Designed docking: the toolbar row above the address bar, the progress
    // bar at the bottom, the tab control filling the rest.
    m_top = {Panel1, pnlAddressBar};
    m_bottom = {ProgressBar};

    SetClientSize(FromDIP(wxSize(1172, 624)));
    SetMinSize(FromDIP(wxSize(550, 270)));
    LayoutForm();
}

wxMenuItem* MainWindow::AddItem(wxMenu* menu, const wxString& caption, int tag) {
    wxMenuItem* item = menu->Append(wxID_ANY, caption);
    m_menuTags[item->GetId()] = tag;
    return item;
}

int MainWindow::MenuTag(const wxMenuItem* item) const { return item ? MenuTag(item->GetId()) : 0; }

int MainWindow::MenuTag(int id) const {
    const auto found = m_menuTags.find(id);
    return found == m_menuTags.end() ? 0 : found->second;
}

void MainWindow::ShowMainMenu() {
    const wxRect r = tbMenu->GetRect();
    ToolBar->PopupMenu(popMainMenu, r.GetLeft(), r.GetBottom() + 1);
}

void MainWindow::SetHotlistVisible(bool visible) {
    if (visible == m_hotlistVisible) return;
    m_hotlistVisible = visible;
    if (visible) popMainMenu->Insert(m_hotlistPosition, HotlistMenuItem);
    else popMainMenu->Remove(HotlistMenuItem);
}

void MainWindow::OnCloseWindow(wxCloseEvent&) {
    // Closing ends the message loop; the window itself lives on, hidden,
    // until the controller has stored its geometry.
    Hide();
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

void MainWindow::ShowProgress(int position, int maximum, bool visible) {
    const int range = std::max(maximum, 0);
    ProgressBar->SetRange(range);
    ProgressBar->SetValue(std::clamp(position, 0, range));
    SetBarVisible(ProgressBar, visible);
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
    if (m_progressShowHint && !m_progressHint.empty()) ProgressBar->SetToolTip(m_progressHint);
    else ProgressBar->UnsetToolTip();
}

void MainWindow::SetAddressText(const wxString& text) {
    m_pageAddress = text;
    // No page event replaces what a person is typing, as in every browser.
    if (m_addressTyped && edtAddress->HasFocus()) return;
    ShowPageAddress();
}

void MainWindow::ShowPageAddress() {
    m_addressTyped = false;
    edtAddress->ChangeValue(m_pageAddress);
    edtAddress->SetInsertionPointEnd();
}

void MainWindow::FocusAddress() {
    if (!pnlAddressBar->IsShown() || m_fullScreen) return;
    edtAddress->SetFocus();
    edtAddress->SelectAll();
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
    edtAddress->SelectAll();
}

void MainWindow::OnAddressFocusLost(wxFocusEvent& event) {
    event.Skip();
    if (m_addressTyped) ShowPageAddress();
}

wxString MainWindow::AddressText() const { return edtAddress->GetValue(); }

void MainWindow::SetAddressEnabled(bool enabled) { edtAddress->Enable(enabled); }

void MainWindow::SetModifiers(bool ctrl, bool alt) {
    if (ctrl == m_ctrlDown && alt == m_altDown && m_captionsShown) return;
    m_ctrlDown = ctrl;
    m_altDown = alt;
    m_captionsShown = true;
    const auto captions = ToolCaptions(ctrl, alt);
    ui::ToolButton* buttons[] = {tbMenu, tbBack, tbForward, tbHome, tbRefresh, tbStop};
    for (size_t i = 0; i < captions.size(); ++i) buttons[i]->SetCaption(captions[i]);
}

void MainWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == m_fullScreen) return;
    m_fullScreen = fullScreen;
    if (fullScreen) {
        m_shownBeforeFullScreen.clear();
        for (wxWindow* bar : {static_cast<wxWindow*>(Panel1), static_cast<wxWindow*>(pnlAddressBar),
                              static_cast<wxWindow*>(ProgressBar)}) {
            if (bar->IsShown()) m_shownBeforeFullScreen.push_back(bar);
            bar->Hide();
        }
    } else {
        for (wxWindow* bar : m_shownBeforeFullScreen) bar->Show();
        m_shownBeforeFullScreen.clear();
    }
    tcBrowserContainer->SetStripVisible(!fullScreen);
    ShowFullScreen(fullScreen, wxFULLSCREEN_ALL);
    LayoutForm();
}

void MainWindow::ShowPause(int seconds) {
    // The window's title says it, where a person looks for the state of a
    // window, and the accessibility tree reads it from there too.
    const wxString title = seconds > 0 ? wxString::Format("%s (paused for %d s)", desktop::ApplicationTitle(), seconds)
                                       : desktop::ApplicationTitle();
    if (GetTitle() != title) SetTitle(title);
}

void MainWindow::SetCommands(Commands commands) { m_commands = std::move(commands); }

void MainWindow::PlaceAddressBar(AddressPlace place) {
    switch (place) {
        case AddressPlace::ButtonRow:
            SetAddressBarInButtonRow(true);
            DockBar(pnlAddressBar, Edge::Client);
            SetBarVisible(pnlAddressBar, true);
            break;
        case AddressPlace::Top:
            DockBar(pnlAddressBar, Edge::Bottom);
            SetBarVisible(pnlAddressBar, true);
            SetAddressBarInButtonRow(false);
            DockBar(pnlAddressBar, Edge::Top);
            break;
        case AddressPlace::Bottom:
            DockBar(pnlAddressBar, Edge::Bottom);
            SetBarVisible(pnlAddressBar, true);
            SetAddressBarInButtonRow(false);
            break;
        case AddressPlace::Hidden:
            SetBarVisible(pnlAddressBar, false);
            break;
    }
}

void MainWindow::PlaceProgressBar(bool top) { DockBar(ProgressBar, top ? Edge::Top : Edge::Bottom); }

void MainWindow::RemoveFromEdges(wxWindow* bar) {
    m_top.erase(std::remove(m_top.begin(), m_top.end(), bar), m_top.end());
    m_bottom.erase(std::remove(m_bottom.begin(), m_bottom.end(), bar), m_bottom.end());
}

void MainWindow::DockBar(wxWindow* bar, Edge edge) {
    if (bar == pnlAddressBar && m_addressInButtonRow) {
        m_addressEdgeInRow = edge;
        LayoutForm();
        return;
    }
    auto& list = edge == Edge::Top ? m_top : m_bottom;
    if (std::find(list.begin(), list.end(), bar) != list.end()) return;
    RemoveFromEdges(bar);
    list.push_back(bar);
    LayoutForm();
}

void MainWindow::SetAddressBarInButtonRow(bool inButtonRow) {
    if (inButtonRow == m_addressInButtonRow) return;
    if (inButtonRow) {
        // Its alignment goes with it: docked at an edge of the form, it is
        // docked at the same edge of the row.
        const bool top = std::find(m_top.begin(), m_top.end(), pnlAddressBar) != m_top.end();
        m_addressEdgeInRow = top ? Edge::Top : Edge::Bottom;
        RemoveFromEdges(pnlAddressBar);
        pnlAddressBar->Reparent(pnlUrlInButtonBar);
    } else {
        pnlAddressBar->Reparent(m_client);
        (m_addressEdgeInRow == Edge::Top ? m_top : m_bottom).push_back(pnlAddressBar);
    }
    m_addressInButtonRow = inButtonRow;
    LayoutForm();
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
    LayoutForm();
}

void MainWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    LayoutForm();
}

void MainWindow::LayoutForm() {
    if (!m_client) return;
    const wxSize client = GetClientSize();
    m_client->SetSize(0, 0, client.x, client.y);
    const int border = m_fullScreen ? 0 : FromDIP(kBorder);
    // Before the window has its size it can be smaller than its borders: no
    // bar is ever given a negative size (GTK refuses it, loudly).
    wxRect area(border, border, std::max(client.x - 2 * border, 0), std::max(client.y - 2 * border, 0));

    // Native widgets have a least height of their own; a bar is never made
    // lower than that, so no caption or text is cut.
    const int textHeight = edtAddress->GetBestSize().y;
    const int buttonHeight = tbBack->GetBestSize().y;
    const int rowHeight = std::max(FromDIP(kToolbarRow), buttonHeight);
    auto heightOf = [&](wxWindow* bar) {
        if (bar == Panel1) return rowHeight;
        if (bar == pnlAddressBar) return std::max(FromDIP(kAddressBar), textHeight);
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
    tcBrowserContainer->SetSize(area.x, area.y, area.width, std::max(area.height, 0));

    // The toolbar row: buttons left to right, the address place beside them.
    const int toolbarWidth = FromDIP(kToolbarWidth);
    ToolBar->SetSize(0, 0, toolbarWidth, rowHeight);
    int x = 0;
    for (auto* b : {tbMenu, tbBack, tbForward, tbHome, tbRefresh, tbStop, tbDummy}) {
        b->SetSize(x, 0, FromDIP(kButtonWidth), rowHeight);
        x += FromDIP(kButtonWidth);
    }
    const int urlWidth = std::max(Panel1->GetClientSize().x - toolbarWidth, 0);
    pnlUrlInButtonBar->SetSize(toolbarWidth, 0, urlWidth, rowHeight);
    if (m_addressInButtonRow) {
        pnlAddressBar->SetSize(0, 0, std::max(urlWidth - FromDIP(kUrlRightSpace), 0), rowHeight);
    }
    edtAddress->SetSize(pnlAddressBar->GetClientSize());
}

void MainWindow::AboutMenuItemClick(wxCommandEvent&) { ui::ShowAbout(2003); }

void MainWindow::SearchMenuItemClick(wxCommandEvent&) { ui::OpenWebPage(build::SiteBaseAddress() + "search"); }

void MainWindow::SoftwareMenuItemClick(wxCommandEvent&) { ui::OpenWebPage(build::SoftwareAddress()); }

void MainWindow::HotlistMenuItemClick(wxCommandEvent&) { m_shell.StartProgram(build::HotlistFileName()); }

}  // namespace ui
