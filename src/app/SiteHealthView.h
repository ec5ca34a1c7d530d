// The site health window as the program shows it: opened from a screen, a
// row per site written from the site's snapshot when the site changes, every
// row each second while the window shows, and "Reload now" through the site set.
#pragma once

#include "desktop/Clock.h"
#include "sites/SiteSet.h"

#include <wx/string.h>

class wxWindow;
class wxWindowDestroyEvent;

namespace ui {
class HealthWindow;
struct HealthRow;
}  // namespace ui

namespace app {

class SiteHealthView {
public:
    SiteHealthView(sites::SiteSet& sites, const desktop::Clock& clock);
    ~SiteHealthView();

    SiteHealthView(const SiteHealthView&) = delete;
    SiteHealthView& operator=(const SiteHealthView&) = delete;

    // Opens the window over `parent` (or brings it to the front).
    void Open(wxWindow* parent);
    void OnSiteChange(const sites::SiteChange& change);
    // Every row again, and the line above them (what is wrong beyond one
    // site; empty: none).
    void Refresh();
    void SetHeader(const wxString& text);
    // The display off on purpose, said in the line above the rows.
    void SetScreenOff(bool off);

private:
    void OnWindowDestroyed(wxWindowDestroyEvent& event);
    bool Showing() const;
    ui::HealthRow Row(const sites::SiteSnapshot& site) const;
    wxString HeaderText() const;

    sites::SiteSet& m_sites;
    const desktop::Clock& m_clock;
    ui::HealthWindow* m_window = nullptr;  // owned by its parent window
    wxString m_header;
    bool m_screenOff = false;
};

}  // namespace app
