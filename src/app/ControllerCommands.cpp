// What a person asks for in the main window: the browser commands, the tab
// menu's commands, the address box, full screen, the setup dialog and the end.
#include "app/Controller.h"

#include "desktop/Log.h"
#include "desktop/ScreenSaverInhibitor.h"
#include "desktop/Shell.h"
#include "sites/SiteRules.h"
#include "ui/Messages.h"
#include "ui/Pointer.h"
#include "ui/SetupDialog.h"
#include "ui/WindowGeometry.h"

#include <wx/clipbrd.h>

namespace app {

using ui::BrowserCommand;
using ui::Scope;
using ui::SiteCommand;

void Controller::RefreshSite(size_t site, bool tellFailure) {
    // A site still waiting for its first load has nothing to refresh: its
    // first load starts now.
    if (m_sites->WaitingForFirstLoad(site)) {
        m_sites->StartFirstLoadNow(site, m_sites->HomeAddress(site));
        return;
    }
    try {
        m_sites->Browser(site).Reload();
    } catch (...) {
        if (tellFailure) Tell("Can't refresh this page.");
    }
}

void Controller::RunBrowserCommand(BrowserCommand command, Scope scope) {
    if (m_sites->Empty()) return;
    const bool all = scope == Scope::AllSites;
    const size_t current = size_t(CurrentSiteIndex());
    web::Browser& browser = m_sites->Browser(current);
    switch (command) {
        case BrowserCommand::Back:
            try {
                browser.GoBack();
            } catch (...) {
                Tell("Can't go back in browser history.");
            }
            break;
        case BrowserCommand::Forward:
            try {
                browser.GoForward();
            } catch (...) {
                Tell("Can't go forward in browser history.");
            }
            break;
        case BrowserCommand::Home:
            if (all) {
                // A site still waiting goes home when its turn comes, as it would now.
                for (size_t i = 0; i < m_sites->Count(); ++i) {
                    if (!m_sites->WaitingForFirstLoad(i)) m_sites->Browser(i).Navigate(m_sites->HomeAddress(i));
                }
            } else {
                m_sites->Navigate(current, m_sites->HomeAddress(current));
            }
            break;
        case BrowserCommand::Refresh:
            if (all) {
                for (size_t i = 0; i < m_sites->Count(); ++i) {
                    if (m_sites->WaitingForFirstLoad(i)) {
                        m_sites->StartFirstLoadNow(i, m_sites->HomeAddress(i));
                        continue;
                    }
                    try {
                        m_sites->Browser(i).Reload();
                    } catch (...) {
                        Tell("Can't refresh " + Config().sites.at(i).title + ".");
                    }
                }
            } else {
                RefreshSite(current, true);
            }
            break;
        case BrowserCommand::Stop:
            // Pending messages run between the passes, so the browsers can be
            // replaced meanwhile: look them up again by index each time.
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i = all ? 0 : current; i < m_sites->Count() && (all || i == current); ++i)
                    m_sites->Browser(i).Stop();
                ProcessPendingMessages();
            }
            break;
    }
}

void Controller::TabMenuOpening() {
    // Opened over no tab (the strip's empty part), the menu acts on the site
    // shown: selecting "no tab" would show site 0 under another tab's highlight.
    if (m_mouseTabIndex >= 0) SelectSite(m_mouseTabIndex);
}

void Controller::RunSiteCommand(SiteCommand command) {
    // The locked screen's tab menu offers no editing item; the commands do nothing either.
    const bool edits = command == SiteCommand::AddSite || command == SiteCommand::RemoveSite ||
                       command == SiteCommand::UpdateHome || command == SiteCommand::UpdateTitle ||
                       command == SiteCommand::OpenInBrowser;
    if (Locked() && edits) return;
    std::vector<settings::Site>& list = Config().sites;
    const size_t current = size_t(CurrentSiteIndex());
    switch (command) {
        case SiteCommand::AddSite:
            list.push_back(settings::NewSite());
            m_shownSite = SiteCount() - 1;
            SaveSettings();
            BuildBrowsers();
            break;
        case SiteCommand::RemoveSite:
            if (list.size() < 2) {
                Tell("There must be at least one site in the list.");
                break;
            }
            list.erase(list.begin() + long(current));
            SaveSettings();
            BuildBrowsers();
            break;
        case SiteCommand::UpdateHome:
            list.at(current).address = m_actualUrl;
            SaveSettings();
            m_sites->Announce(current, {sites::SiteChange::Kind::Renamed});
            break;
        case SiteCommand::UpdateTitle:
            SetSiteTitle(m_actualTitle);
            SaveSettings();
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

void Controller::SetSiteTitle(const wxString& title) {
    const size_t current = size_t(CurrentSiteIndex());
    Config().sites.at(current).title = title;
    m_sites->Announce(current, {sites::SiteChange::Kind::Renamed});
}

void Controller::LoadTypedAddress() {
    if (m_sites->Empty() || Locked()) return;
    const wxString address = sites::AddressToLoad(m_window->AddressText());
    if (!address.empty()) m_sites->Navigate(size_t(CurrentSiteIndex()), address);
}

void Controller::Tell(const wxString& text) {
    if (Locked()) desktop::Log(desktop::LogLevel::Info, "Not shown on the locked screen: " + text);
    else m_messages.Information(text);
}

void Controller::Exit() {
    if (Locked()) return;
    if (m_endCause.empty()) m_endCause = "Exit";
    m_window->Close();
}

void Controller::End() {
    if (m_endCause.empty()) m_endCause = "the program was asked to end";
    m_window->Close(true);
}

void Controller::OpenSetup(bool sitesPage) {
    if (Locked()) return;
    struct Busy {
        bool& flag;
        bool was;
        ~Busy() { flag = was; }
    } busy{m_busy, m_busy};
    m_busy = true;
    m_tick->Stop();
    for (int pass = 0; pass < 2; ++pass) {
        RunBrowserCommand(BrowserCommand::Stop, Scope::AllSites);
        ProcessPendingMessages();
    }
    // The dialog is destroyed on every way out, also when a step fails.
    struct DialogGuard {
        ui::SetupDialog* dialog;
        ~DialogGuard() { dialog->Destroy(); }
    } guard{new ui::SetupDialog(m_messages)};
    ui::SetupDialog& d = *guard.dialog;
    ui::WindowGeometry geometry(d);
    Store().FormLoad(geometry);
    d.OpenOnPage(sitesPage);
    d.Load(Config());
    d.SetEnforced([this](const wxString& key) { return Store().Enforced(key); });
    ui::CentreOnScreen(d);
    if (d.ShowModal() == wxID_OK) {
        settings::Settings values = d.Values();
        for (settings::Site& site : values.sites) site.address = sites::SiteAddress(site.address);
        const bool rebuild = sites::NeedsRebuild(Config(), values);
        Config() = values;
        ApplyDisplaySettings();
        SaveSettings();
        if (rebuild) BuildBrowsers();
        else ApplyZoom();
    }
    // The tick stood still while the dialog was open, the program did not.
    m_lastTick = -1;
    m_tick->Start(1000);
    Store().FormSave(geometry);
}

// ---------------------------------------------------------------------------
// Full screen and the pointer

void Controller::ToggleFullScreen() {
    // A locked kiosk in full screen stays there: F11 would show the way out.
    if (Locked() && Config().fullScreen) return;
    Config().fullScreen = !Config().fullScreen;
    ApplyFullScreen(Config().fullScreen);
}

void Controller::ApplyFullScreen(bool fullScreen) {
    m_window->SetFullScreen(fullScreen);
    PointerMoved();
    if (m_screenSaver) {
        if (fullScreen) m_screenSaver->Inhibit("Showing web sites in full screen");
        else m_screenSaver->Release();
    }
}

void Controller::PointerMoved() {
    if (!m_pointerTimer) return;
    if (m_pointerHidden) {
        m_pointerHidden = false;
        ui::HidePointer(m_window, false);
    }
    if (m_window->FullScreen()) m_pointerTimer->StartOnce(3000);
    else m_pointerTimer->Stop();
}

bool Controller::PageInput(int functionKey) {
    if (functionKey == 11) {
        ToggleFullScreen();
        return true;
    }
    if (functionKey == 0) PointerMoved();
    UserInput();
    return false;
}

}  // namespace app
