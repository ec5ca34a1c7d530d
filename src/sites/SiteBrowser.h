// A site's browser, made when the site first needs a page: a wall of
// thousands of sites starts with the few browsers its first loads are about
// to use, and each browser made starts no web process before its load. Until
// then it answers as a browser that has loaded nothing, and keeps what it is
// told (zoom, lock, extras, handlers) for the browser to come.
#pragma once

#include "web/Browser.h"

#include <functional>
#include <memory>

namespace sites {

class SiteBrowser : public web::Browser {
public:
    // `make` makes the engine's browser for the site at a place; `made` is
    // told once it is there.
    using Maker = std::function<std::unique_ptr<web::Browser>(size_t place)>;
    using MadeHandler = std::function<void(size_t place)>;
    SiteBrowser(size_t place, Maker make, MadeHandler made);
    ~SiteBrowser() override;

    // The site's place in the site list (the set renumbers its sites).
    size_t Place() const { return m_place; }
    void SetPlace(size_t place) { m_place = place; }
    bool Made() const { return m_browser != nullptr; }
    // The engine's browser, made now when it is not there yet.
    web::Browser& Make();
    // Every event of the browser stops here (the site is going).
    void Detach();

    // Null until made.
    wxWindow* Window() override;
    void SetOnProgressChange(ProgressHandler handler) override;
    void SetOnHealthChange(HealthHandler handler) override;
    void SetSilent(bool silent) override;
    void SetRestricted(bool restricted) override;
    // Makes the browser.
    void Navigate(const wxString& address) override;
    // As a browser that has loaded nothing: nothing to go back to or reload.
    void GoBack() override;
    void GoForward() override;
    void Reload() override;
    void Stop() override;
    void TerminateProcess() override;
    void EndForMemory() override;
    void Probe() override;
    wxString LocationURL() const override;
    wxString LocationName() const override;
    bool Busy() const override;
    EndReason LastEndReason() const override;
    void SetZoom(int percent) override;
    void SetOnUserInput(InputHandler handler) override;
    wxString LastLoadError() const override;
    long long ProcessMemory() const override;
    int WebProcessId() const override;
    bool Contains(const wxWindow* window) const override;
    void ShowBanner(const wxString& text) override;
    void HideBanner() override;
    void SetPageExtras(const web::PageExtras& extras) override;
    void TakePicture(PictureHandler done) override;

private:
    Maker m_make;
    MadeHandler m_made;
    std::unique_ptr<web::Browser> m_browser;
    size_t m_place = 0;
    // Kept for the browser to come.
    ProgressHandler m_onProgress;
    HealthHandler m_onHealth;
    InputHandler m_onUserInput;
    web::PageExtras m_extras;
    int m_zoom = 100;
    bool m_silent = false;
    bool m_restricted = false;
};

}  // namespace sites
