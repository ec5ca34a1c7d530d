// A site's browser, made when the site first needs a page.
#include "sites/SiteBrowser.h"

#include "desktop/Application.h"

namespace sites {

SiteBrowser::SiteBrowser(size_t place, Maker make, MadeHandler made)
    : m_make(std::move(make)), m_made(std::move(made)), m_place(place) {}

// Detach comes first so that nothing the browser reports while it is being destroyed reaches the
// owner. The explicit reset matters too: m_browser is declared before the handlers, so by default
// it would be destroyed after them, and its callbacks would read dead members.
SiteBrowser::~SiteBrowser() {
    Detach();
    m_browser.reset();
}

// Makes the browser once and returns the same one afterwards. The callbacks are attached first,
// then the kept settings are applied, and m_made is told last, so it finds a browser that is fully
// set up. The maker must not return null, as the result is used at once.
web::Browser& SiteBrowser::Make() {
    if (m_browser) return *m_browser;
    m_browser = m_make(m_place);
    // Events reach the set as the site's own, whatever the engine's browser.
    m_browser->SetOnProgressChange([this](Browser*, int progress, int max) {
        // The handler is looked up when the event comes, not when the browser is made. That is why
        // the SetOn... methods only store theirs, and why Detach can silence a living browser by
        // clearing the members.
        if (m_onProgress) m_onProgress(this, progress, max);
    });
    m_browser->SetOnHealthChange([this](Browser*, HealthEvent event) {
        if (m_onHealth) m_onHealth(this, event);
    });
    m_browser->SetOnUserInput([this] {
        if (m_onUserInput) m_onUserInput();
    });
    m_browser->SetSilent(m_silent);
    m_browser->SetRestricted(m_restricted);
    m_browser->SetZoom(m_zoom);
    m_browser->SetPageExtras(m_extras);
    if (m_made) m_made(m_place);
    return *m_browser;
}

// Clears the made handler as well, so a later Make tells nobody. The browser itself stays and can
// still be used.
void SiteBrowser::Detach() {
    m_onProgress = nullptr;
    m_onHealth = nullptr;
    m_onUserInput = nullptr;
    m_made = nullptr;
}

wxWindow* SiteBrowser::Window() { return m_browser ? m_browser->Window() : nullptr; }

void SiteBrowser::SetOnProgressChange(ProgressHandler handler) { m_onProgress = std::move(handler); }

void SiteBrowser::SetOnHealthChange(HealthHandler handler) { m_onHealth = std::move(handler); }

void SiteBrowser::SetOnUserInput(InputHandler handler) { m_onUserInput = std::move(handler); }

// This and the next three setters store the value first and pass it on only if there is a browser;
// otherwise Make applies it.
void SiteBrowser::SetSilent(bool silent) {
    m_silent = silent;
    if (m_browser) m_browser->SetSilent(silent);
}

void SiteBrowser::SetRestricted(bool restricted) {
    m_restricted = restricted;
    if (m_browser) m_browser->SetRestricted(restricted);
}

void SiteBrowser::SetZoom(int percent) {
    m_zoom = percent;
    if (m_browser) m_browser->SetZoom(percent);
}

void SiteBrowser::SetPageExtras(const web::PageExtras& extras) {
    m_extras = extras;
    if (m_browser) m_browser->SetPageExtras(extras);
}

// The one browser call that creates the engine's browser; the others answer for a missing one.
// Make has applied the extras and the zoom by the time the load starts.
void SiteBrowser::Navigate(const wxString& address) { Make().Navigate(address); }

// A page not made yet has nothing painted; a site is made before it shows.
void SiteBrowser::TakePicture(PictureHandler done) {
    // `done` is called in either case; without a browser it runs before this method returns, with
    // no picture and the reason.
    if (m_browser) m_browser->TakePicture(std::move(done));
    else done(nullptr, "The page is not made yet.");
}

void SiteBrowser::GoBack() {
    // Going back, going forward and reloading are refused with an error when there is no page.
    // Stop and the process calls below do nothing instead, since their goal is already met.
    if (!m_browser) throw desktop::UserError("There is no page to go back to");
    m_browser->GoBack();
}

void SiteBrowser::GoForward() {
    if (!m_browser) throw desktop::UserError("There is no page to go forward to");
    m_browser->GoForward();
}

void SiteBrowser::Reload() {
    if (!m_browser) throw desktop::UserError("There is no page to reload");
    m_browser->Reload();
}

void SiteBrowser::Stop() {
    if (m_browser) m_browser->Stop();
}

void SiteBrowser::TerminateProcess() {
    if (m_browser) m_browser->TerminateProcess();
}

void SiteBrowser::EndForMemory() {
    if (m_browser) m_browser->EndForMemory();
}

void SiteBrowser::Probe() {
    if (m_browser) m_browser->Probe();
}

wxString SiteBrowser::LocationURL() const { return m_browser ? m_browser->LocationURL() : wxString(); }

wxString SiteBrowser::LocationName() const { return m_browser ? m_browser->LocationName() : wxString(); }

bool SiteBrowser::Busy() const { return m_browser && m_browser->Busy(); }

SiteBrowser::EndReason SiteBrowser::LastEndReason() const {
    // Health events come only from a made browser, so a handler that asks for the reason during
    // one gets the browser's own answer and not this default.
    return m_browser ? m_browser->LastEndReason() : EndReason::Crashed;
}

wxString SiteBrowser::LastLoadError() const { return m_browser ? m_browser->LastLoadError() : wxString(); }

long long SiteBrowser::ProcessMemory() const { return m_browser ? m_browser->ProcessMemory() : 0; }

int SiteBrowser::WebProcessId() const { return m_browser ? m_browser->WebProcessId() : 0; }

bool SiteBrowser::Contains(const wxWindow* window) const { return m_browser && m_browser->Contains(window); }

// Unlike the zoom or the extras, a banner is not kept: text shown before the browser is made is
// lost.
void SiteBrowser::ShowBanner(const wxString& text) {
    if (m_browser) m_browser->ShowBanner(text);
}

void SiteBrowser::HideBanner() {
    if (m_browser) m_browser->HideBanner();
}

}  // namespace sites
