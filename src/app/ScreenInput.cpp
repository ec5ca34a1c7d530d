// What a person does on a screen: the toolbar's and the tab menu's commands,
// the address box, the program's keys and the input that pauses the
// rotation; and the screen's second: the rotation, the way home and the pause.
#include "app/Screen.h"

#include "desktop/Log.h"
#include "desktop/Shell.h"
#include "sites/SiteRules.h"
#include "ui/MainWindow.h"
#include "ui/Pointer.h"
#include "ui/WindowKeys.h"

#include <wx/app.h>
#include <wx/clipbrd.h>

namespace app {

using ui::BrowserCommand;
using ui::Scope;
using ui::SiteCommand;

namespace {

// Pending events run between the passes of a stop: the sites can be made
// anew meanwhile, so they are looked up again each time.
void ProcessPendingMessages() {
    if (wxTheApp) wxTheApp->Yield(true);
}

}  // namespace

void Screen::RunBrowserCommand(BrowserCommand command, Scope scope) {
    if (m_sites.empty()) return;
    const bool all = scope == Scope::AllSites;
    switch (command) {
        case BrowserCommand::Back:
            if (!m_siteSet.GoBack(m_shown)) m_host.Tell("Can't go back in browser history.");
            break;
        case BrowserCommand::Forward:
            if (!m_siteSet.GoForward(m_shown)) m_host.Tell("Can't go forward in browser history.");
            break;
        case BrowserCommand::Home:
            if (!all) m_siteSet.Navigate(m_shown, m_siteSet.HomeAddress(m_shown));
            else
                for (size_t site : m_sites) m_siteSet.GoHome(site);
            break;
        case BrowserCommand::Refresh: RefreshAll(all); break;
        case BrowserCommand::Stop: StopLoading(all); break;
    }
}

void Screen::RefreshAll(bool all) {
    if (!all) {
        if (!m_siteSet.Reload(m_shown, sites::ReloadCause::Person)) m_host.Tell("Can't refresh this page.");
        return;
    }
    for (size_t site : m_sites) {
        if (!m_siteSet.Reload(site, sites::ReloadCause::Person))
            m_host.Tell("Can't refresh " + m_siteSet.Snapshot(site).title + ".");
    }
}

void Screen::StopLoading(bool all) {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t site : all ? m_sites : std::vector<size_t>{m_shown}) m_siteSet.Stop(site);
        ProcessPendingMessages();
    }
}

void Screen::TabMenuOpening() {
    // Opened over no tab (the strip's empty part), the menu acts on the site
    // shown: selecting "no tab" would show the first site under another tab's highlight.
    if (m_mouseTab >= 0 && size_t(m_mouseTab) < m_sites.size()) Show(m_sites[size_t(m_mouseTab)]);
}

void Screen::RunSiteCommand(SiteCommand command) {
    // The locked screen's tab menu offers no editing item; the commands do nothing either.
    const bool edits = command == SiteCommand::AddSite || command == SiteCommand::RemoveSite ||
                       command == SiteCommand::UpdateHome || command == SiteCommand::UpdateTitle ||
                       command == SiteCommand::OpenInBrowser;
    if ((Locked() && edits) || m_sites.empty()) return;
    const sites::SiteSnapshot shown = m_siteSet.Snapshot(m_shown);
    switch (command) {
        case SiteCommand::AddSite: m_host.AddSite(*this); break;
        case SiteCommand::RemoveSite: m_host.RemoveSite(m_shown); break;
        case SiteCommand::UpdateHome:
            m_siteSet.Rename(m_shown, shown.title, m_actualUrl);
            m_host.SaveSettings();
            break;
        case SiteCommand::UpdateTitle:
            m_siteSet.Rename(m_shown, m_actualTitle, shown.home);
            m_host.SaveSettings();
            break;
        case SiteCommand::OpenInBrowser: m_shell.OpenWebAddress(m_actualUrl); break;
        case SiteCommand::CopyUrl:
            if (wxTheClipboard->Open()) {
                wxTheClipboard->Clear();
                wxTheClipboard->SetData(new wxTextDataObject(m_actualUrl));
                wxTheClipboard->Flush();
                wxTheClipboard->Close();
            }
            break;
    }
}

void Screen::LoadTypedAddress() {
    if (m_sites.empty() || Locked()) return;
    const wxString address = sites::AddressToLoad(m_window->AddressText());
    if (!address.empty()) m_siteSet.Navigate(m_shown, address);
}

// ---------------------------------------------------------------------------
// The program's keys: taken in the window before any widget or page gets
// them, so they work wherever the focus is; and the Ctrl and Alt state for
// the toolbar's captions, followed wherever the focus is as well.

void Screen::WireKeys() {
    ui::WindowKeyHandlers handlers;
    handlers.onKey = [this](const ui::WindowKeyPress& key) {
        return ShortcutKey(KeyPress{key.code, key.ctrl, key.alt, key.shift});
    };
    handlers.onModifiers = [this](bool ctrl, bool alt) { m_window->SetModifiers(ctrl, alt); };
    m_windowKeys = std::make_unique<ui::WindowKeys>(m_window, std::move(handlers));
}

bool Screen::ShortcutKey(const KeyPress& key) {
    using C = ShortcutCommand;
    const Shortcut shortcut = ShortcutFor(key);
    if (shortcut.command == C::None) return false;
    // Taken from the page or control it was meant for, so counted here.
    UserInput();
    // While the sites are made anew the keys wait for nobody: they are dropped.
    if (m_host.Busy() || m_sites.empty()) return true;
    const int count = int(m_sites.size());
    switch (shortcut.command) {
        case C::None: break;
        case C::Reload: m_siteSet.Reload(m_shown, sites::ReloadCause::Person); break;
        case C::ReloadAll:
            for (size_t site : m_sites) m_siteSet.Reload(site, sites::ReloadCause::Person);
            break;
        case C::NextSite: ShowNext(); break;
        case C::PreviousSite: ShowPrevious(); break;
        case C::ShowSite: {
            const int tab = shortcut.site < 0 ? count - 1 : shortcut.site;
            if (tab < count) Show(m_sites[size_t(tab)]);
            break;
        }
        case C::FocusAddress:
            if (!Locked()) m_window->FocusAddress();
            break;
        // Without history that way nothing happens, as in any browser.
        case C::Back: m_siteSet.GoBack(m_shown); break;
        case C::Forward: m_siteSet.GoForward(m_shown); break;
        case C::ZoomIn: ZoomShownSite(1); break;
        case C::ZoomOut: ZoomShownSite(-1); break;
        case C::ZoomReset: ZoomShownSite(0); break;
        case C::FullScreen: ToggleFullScreen(); break;
    }
    return true;
}

void Screen::ZoomShownSite(int direction) {
    m_siteSet.SetZoom(m_shown, ZoomStep(m_siteSet.Zoom(m_shown), direction));
    m_host.SaveSettings();
}

bool Screen::Owns(const wxWindow* window) const {
    return window && wxGetTopLevelParent(const_cast<wxWindow*>(window)) == m_window;
}

int Screen::OnWindowEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    const bool pointer = type == wxEVT_MOTION || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
                         type == wxEVT_MIDDLE_DOWN || type == wxEVT_MOUSEWHEEL;
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP && !pointer) return -1;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (m_detached || !Owns(window)) return -1;
    if (type == wxEVT_MOTION) m_pointer->Moved(FullScreen());
    if (type != wxEVT_KEY_UP) UserInput();
    if (pointer) return -1;
    // Keys typed into the page shown belong to the page alone.
    if (!m_sites.empty() && m_siteSet.PageContains(m_shown, window)) return -1;
    auto& key = static_cast<wxKeyEvent&>(event);
    // The state a window reports with the key of a modifier itself differs
    // between platforms; the key and the event type say it for certain.
    bool ctrl = key.ControlDown();
    bool alt = key.AltDown();
    const int code = key.GetKeyCode();
    if (code == WXK_CONTROL || code == WXK_RAW_CONTROL) ctrl = type == wxEVT_KEY_DOWN;
    if (code == WXK_ALT) alt = type == wxEVT_KEY_DOWN;
    m_window->SetModifiers(ctrl, alt);
    return -1;
}

void Screen::OnPageInput() {
    m_pointer->Moved(FullScreen());
    UserInput();
}

// ---------------------------------------------------------------------------
// The pause and the screen's second

void Screen::UserInput() {
    if (m_pause.Input(Now(), m_settings.pauseSeconds)) ShowPauseState();
}

bool Screen::Paused() const { return m_pause.Paused(Now()); }

void Screen::Pause(int seconds) {
    m_pause.Pause(Now(), seconds);
    ShowPauseState();
}

void Screen::Resume() {
    m_pause.Resume();
    ShowPauseState();
}

int Screen::PausedSeconds() const { return m_pause.SecondsLeft(Now()); }

void Screen::ShowPauseState() {
    const int left = PausedSeconds();
    m_window->ShowPause(m_settings.cycleEnabled ? left : 0);
    // Input, the keys, the bus and the tick all come through here.
    if (left == m_toldPause) return;
    m_toldPause = left;
    Tell(ScreenChange::Paused);
}

void Screen::Tick() {
    Rotate();
    ReturnHome();
    ShowPauseState();
}

bool Screen::Automated() const {
    bool ownReloads = false;
    for (const settings::Site& site : m_settings.sites) ownReloads = ownReloads || site.reloadSeconds.value_or(0) > 0;
    return m_settings.refreshEnabled || m_settings.cycleEnabled || ownReloads;
}

void Screen::Rotate() {
    if (!Automated() || m_sites.empty()) return;
    const sites::AutomationSettings automation{m_settings.refreshEnabled, m_settings.refreshInterval,
                                               m_settings.cycleEnabled, m_settings.cycleInterval};
    const int tab = TabOf(m_shown);
    const sites::SiteTickDue due = m_siteSet.CountTick(automation, m_sites, tab, Paused(), m_shownFor);
    // Unattended work fails silently.
    for (size_t site : due.reload) m_siteSet.Reload(site, sites::ReloadCause::Timer);
    if (!due.cycle) return;
    std::vector<bool> troubled, inHours;
    for (size_t site : m_sites) {
        troubled.push_back(m_siteSet.InTrouble(site));
        inHours.push_back(InHours(site));
    }
    Show(m_sites[size_t(sites::NextSiteToShow(tab, troubled, m_settings.cycleSkipsTroubled, inHours))]);
}

void Screen::ReturnHome() {
    // A site showing another page than its home goes home after
    // ReturnHomeSeconds without input in the window.
    if (!m_pause.HomeDue(Now(), m_settings.returnHomeSeconds)) return;
    for (size_t site : m_sites) m_siteSet.ReturnHome(site);
}

}  // namespace app
