// The program's keys: taken in the main window before any widget or page gets
// them, so they work wherever the focus is; and the Ctrl and Alt state for
// the toolbar's captions, followed wherever the focus is as well.
#include "app/Controller.h"

#include "ui/WindowKeys.h"

#include <wx/utils.h>

namespace app {

void Controller::WireKeys() {
    ui::WindowKeyHandlers handlers;
    handlers.onKey = [this](const ui::WindowKeyPress& key) {
        return ShortcutKey(app::KeyPress{key.code, key.ctrl, key.alt, key.shift});
    };
    handlers.onModifiers = [this](bool ctrl, bool alt) { m_window->SetModifiers(ctrl, alt); };
    m_windowKeys = std::make_unique<ui::WindowKeys>(m_window, std::move(handlers));
}

bool Controller::ShortcutKey(const app::KeyPress& key) {
    using C = app::ShortcutCommand;
    const app::Shortcut shortcut = app::ShortcutFor(key);
    if (shortcut.command == C::None) return false;
    // Taken from the page or control it was meant for, so counted here.
    UserInput();
    // While the browser set is rebuilt the keys wait for nobody: they are dropped.
    if (m_busy || m_sites->Empty()) return true;
    const int current = CurrentSiteIndex();
    const int count = int(m_sites->Count());
    switch (shortcut.command) {
        case C::None: break;
        case C::Reload: Reload(current); break;
        case C::ReloadAll: ReloadAll(); break;
        case C::NextSite: Next(); break;
        case C::PreviousSite: Previous(); break;
        case C::ShowSite: {
            const int site = shortcut.site < 0 ? count - 1 : shortcut.site;
            if (site < count && site != current) SelectSite(site);
            break;
        }
        case C::FocusAddress:
            if (!Locked()) m_window->FocusAddress();
            break;
        // Without history that way nothing happens, as in any browser.
        case C::Back:
            try {
                m_sites->Browser(size_t(current)).GoBack();
            } catch (...) {
            }
            break;
        case C::Forward:
            try {
                m_sites->Browser(size_t(current)).GoForward();
            } catch (...) {
            }
            break;
        case C::ZoomIn: ZoomShownSite(1); break;
        case C::ZoomOut: ZoomShownSite(-1); break;
        case C::ZoomReset: ZoomShownSite(0); break;
        case C::FullScreen: ToggleFullScreen(); break;
    }
    return true;
}

void Controller::ZoomShownSite(int direction) {
    const int current = CurrentSiteIndex();
    if (current >= SiteCount()) return;
    const int zoom = app::ZoomStep(SiteZoom(current), direction);
    // 100 is what a site without a zoom of its own shows: back at 100 % it reads as it did.
    Config().sites[size_t(current)].zoom = zoom == 100 ? std::nullopt : std::optional<int>(zoom);
    m_sites->Browser(size_t(current)).SetZoom(zoom);
    SaveSettings();
}

}  // namespace app
