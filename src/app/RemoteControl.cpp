// Outside control: stepping, selecting, reloading and pausing, and what the
// sites are and how they fare.
#include "app/RemoteControl.h"

#include "app/Application.h"
#include "app/Screen.h"
#include "desktop/Application.h"
#include "desktop/Log.h"
#include "sites/SiteSet.h"
#include "ui/MainWindow.h"
#include "ui/WindowPicture.h"

#include <algorithm>
#include <numeric>

namespace app {

// Carries orders from outside to the screens and the site set, answers questions about them and
// passes their changes on to the bus. An index from a caller is checked by InRange and turned by
// SiteAt into an index of the site set, both by way of Listed, which gives either the whole set or
// the sites of the control's own screen. Orders call RefuseWhileBusy before they change anything,
// while queries answer even when the program is busy. The notices do nothing until Start has made
// the bus.
RemoteControl::RemoteControl(Application& application, size_t screen, bool ownSites)
    : m_app(application), m_screen(screen), m_ownSites(ownSites) {}

RemoteControl::~RemoteControl() = default;

void RemoteControl::Start(const std::string& busName) {
    // The bus gets this control as its target, so it must not outlive it: m_bus is the last member
    // and is therefore destroyed first.
    m_bus = std::make_unique<desktop::ControlBus>();
    m_bus->Start(busName, *this);
}

void RemoteControl::OnSiteChange(const sites::SiteChange& change) {
    if (!m_bus || change.kind == sites::SiteChange::Kind::BrowserMade) return;
    // A new name alters the published list; a load begun or finished, or a change of health,
    // concerns just the one site, named by its index in the site set.
    if (change.kind == sites::SiteChange::Kind::Renamed) m_bus->NotifySitesChanged();
    else m_bus->NotifyHealthChanged(change.site.index);
}

// The bus speaks of the control's own screen (the first for the bus).
void RemoteControl::OnScreenChange(Screen& screen, ScreenChange change) {
    if (!m_bus || &screen != &Own()) return;
    switch (change) {
        case ScreenChange::Shown: m_bus->NotifyCurrentChanged(); break;
        case ScreenChange::FullScreen: m_bus->NotifyFullScreenChanged(); break;
        case ScreenChange::Paused: m_bus->NotifyPausedChanged(); break;
    }
}

// A different list can shift the meaning of every index, so health and the current site are
// announced along with the list.
void RemoteControl::SitesChanged() {
    if (!m_bus) return;
    m_bus->NotifySitesChanged();
    m_bus->NotifyHealthChanged();
    m_bus->NotifyCurrentChanged();
}

void RemoteControl::ScreenOnChanged() {
    if (m_bus) m_bus->NotifyScreenOnChanged();
}

bool RemoteControl::ScreenOn() const { return m_app.ScreenOn(); }

// Throws instead of returning, so a caller can tell a busy program from the false that means a bad
// index.
void RemoteControl::RefuseWhileBusy() const {
    if (m_app.Busy())
        throw desktop::UserError(
            "Tab Carousel is busy (its setup dialog is open or its sites are being set up); try again later");
}

Screen& RemoteControl::Own() const { return m_app.GetScreen(m_screen); }

bool RemoteControl::InRange(int index) const { return index >= 0 && size_t(index) < Listed().size(); }

// Built afresh at each call, so an index holds only as long as the list stays the same. With three
// sites and no own list the result is 0, 1, 2; a screen showing sites 2 and 5 gives 2, 5, and
// index 1 then means site 5.
std::vector<size_t> RemoteControl::Listed() const {
    if (m_ownSites) return Own().Sites();
    std::vector<size_t> all(m_app.Sites().Count());
    std::iota(all.begin(), all.end(), size_t(0));
    return all;
}

void RemoteControl::Next() {
    RefuseWhileBusy();
    Own().ShowNext();
}

void RemoteControl::Previous() {
    RefuseWhileBusy();
    Own().ShowPrevious();
}

bool RemoteControl::Select(int index) {
    RefuseWhileBusy();
    if (!InRange(index)) return false;
    // The site comes up on the screen that holds it, which need not be the control's own.
    m_app.ScreenOf(SiteAt(index)).Show(SiteAt(index));
    return true;
}

bool RemoteControl::Reload(int index) {
    RefuseWhileBusy();
    if (!InRange(index)) return false;
    m_app.Sites().Reload(SiteAt(index), sites::ReloadCause::Remote);
    return true;
}

void RemoteControl::ReloadAll() {
    RefuseWhileBusy();
    // Walks the whole site set and not Listed(), so a control with its own sites also reloads
    // those of other screens.
    for (size_t i = 0; i < m_app.Sites().Count(); ++i) m_app.Sites().Reload(i, sites::ReloadCause::Remote);
}

void RemoteControl::Pause(int seconds) {
    RefuseWhileBusy();
    Own().Pause(seconds);
}

void RemoteControl::Resume() {
    RefuseWhileBusy();
    Own().Resume();
}

// Keeps the order of Listed, so a position in the answer is the index that Select, Reload and Home
// take.
std::vector<desktop::RemoteSite> RemoteControl::Sites() const {
    std::vector<desktop::RemoteSite> out;
    for (size_t i : Listed()) {
        const sites::SiteSnapshot site = m_app.Sites().Snapshot(i);
        out.push_back({desktop::Capped(site.title).utf8_string(), desktop::Capped(site.home).utf8_string()});
    }
    return out;
}

// Gives a position in Listed, or -1 when no site is shown. Without own sites that position is the
// site's index itself; with sites 2 and 5 on the screen and 5 shown, the answer is 1.
int RemoteControl::Current() const {
    if (m_app.Sites().Empty()) return -1;
    if (!m_ownSites) return int(Own().Shown());
    const std::vector<size_t> listed = Listed();
    const auto at = std::find(listed.begin(), listed.end(), Own().Shown());
    return at == listed.end() ? -1 : int(at - listed.begin());
}

std::vector<desktop::RemoteSiteHealth> RemoteControl::Health() const {
    std::vector<desktop::RemoteSiteHealth> out;
    for (size_t i = 0; i < HealthCount(); ++i) out.push_back(HealthOf(i));
    return out;
}

size_t RemoteControl::HealthCount() const { return Listed().size(); }

// Taken from DetailsOf, so the short and the detailed health cannot differ in how they are worked
// out.
desktop::RemoteSiteHealth RemoteControl::HealthOf(size_t index) const {
    const desktop::RemoteSiteDetails details = DetailsOf(index);
    return {details.state, details.lastGoodLoad, details.failures};
}

bool RemoteControl::Home(int index) {
    RefuseWhileBusy();
    if (!InRange(index)) return false;
    m_app.Sites().Navigate(SiteAt(index), m_app.Sites().HomeAddress(SiteAt(index)));
    return true;
}

void RemoteControl::HomeAll() {
    RefuseWhileBusy();
    for (size_t i = 0; i < m_app.Sites().Count(); ++i) m_app.Sites().GoHome(i);
}

void RemoteControl::ReloadSettings() {
    RefuseWhileBusy();
    m_app.ReloadSettings();
}

bool RemoteControl::FullScreen() const { return Own().FullScreen(); }

void RemoteControl::SetFullScreen(bool fullScreen) {
    RefuseWhileBusy();
    // Goes through the toggle because that keeps a locked screen in full screen: a request to
    // leave it then changes nothing and raises no error.
    if (fullScreen != FullScreen()) Own().ToggleFullScreen();
}

uint32_t RemoteControl::PausedSeconds() const { return uint32_t(Own().PausedSeconds()); }

std::vector<std::string> RemoteControl::Extras() const {
    std::vector<std::string> out;
    for (size_t i : Listed()) out.push_back(m_app.Sites().Snapshot(i).extras.utf8_string());
    return out;
}

std::vector<desktop::RemoteScreen> RemoteControl::Screens() const {
    std::vector<desktop::RemoteScreen> out;
    for (size_t k = 0; k < m_app.ScreenCount(); ++k) {
        const Screen& screen = m_app.GetScreen(k);
        desktop::RemoteScreen entry{m_app.MonitorName(k).utf8_string(), {}, -1};
        for (size_t site : screen.Sites()) entry.sites.push_back(int(site));
        // A screen without sites has no valid Shown(), so its entry keeps the -1 set above. The
        // indexes here are those of the site set, not tab positions.
        if (!screen.Sites().empty()) entry.current = int(screen.Shown());
        out.push_back(entry);
    }
    return out;
}

desktop::ScreenAnswer RemoteControl::OnScreen(int number, desktop::RemoteVerb verb, int argument) {
    using desktop::RemoteVerb;
    // Screens count from 1 here, and a wrong number is answered as such even while the program is
    // busy.
    if (number < 1 || size_t(number) > m_app.ScreenCount()) return desktop::ScreenAnswer::NoScreen;
    RefuseWhileBusy();
    Screen& screen = m_app.GetScreen(size_t(number - 1));
    const std::vector<size_t>& sites = screen.Sites();
    const bool named = verb == RemoteVerb::Select || verb == RemoteVerb::Reload;
    // Just these two verbs read the argument as a tab position: with sites 4 and 7 on the screen,
    // 1 means site 7 and 2 is refused. Pause reads it as seconds, and full screen as on for
    // anything but 0.
    if (named && (argument < 0 || size_t(argument) >= sites.size())) return desktop::ScreenAnswer::NoSite;
    switch (verb) {
        case RemoteVerb::Next: screen.ShowNext(); break;
        case RemoteVerb::Previous: screen.ShowPrevious(); break;
        case RemoteVerb::Select: screen.Show(sites[size_t(argument)]); break;
        case RemoteVerb::Reload: m_app.Sites().Reload(sites[size_t(argument)], sites::ReloadCause::Remote); break;
        case RemoteVerb::Pause: screen.Pause(argument); break;
        case RemoteVerb::Resume: screen.Resume(); break;
        case RemoteVerb::FullScreen:
            if ((argument != 0) != screen.FullScreen()) screen.ToggleFullScreen();
            break;
        default: return desktop::ScreenAnswer::NoScreen;
    }
    return desktop::ScreenAnswer::Done;
}

std::vector<desktop::RemoteSiteDetails> RemoteControl::HealthDetails() const {
    std::vector<desktop::RemoteSiteDetails> out;
    for (size_t i = 0; i < HealthCount(); ++i) out.push_back(DetailsOf(i));
    return out;
}

// An index past the end of Listed throws std::out_of_range from SiteAt, so callers keep below
// HealthCount. Negative times mean there is none, and leave their fields at the default.
desktop::RemoteSiteDetails RemoteControl::DetailsOf(size_t index) const {
    const desktop::Clock& clock = m_app.Clock();
    const sites::SiteSnapshot site = m_app.Sites().Snapshot(SiteAt(int(index)));
    const sites::SiteHealth& health = site.health;
    desktop::RemoteSiteDetails details;
    details.state = sites::StateText(health, site.loading).utf8_string();
    // From one fixed pair of clocks, so that the same load always reads the same second.
    if (health.LastGoodLoad() >= 0) details.lastGoodLoad = clock.UnixTime(health.LastGoodLoad());
    details.failures = uint32_t(health.Failures());
    if (health.ReloadDue() >= 0) details.nextTry = clock.UnixTime(health.ReloadDue() + 999);
    details.lastFailure = desktop::Capped(health.LastFailure()).utf8_string();
    return details;
}

int RemoteControl::ScreenCount() const { return int(m_app.ScreenCount()); }

void RemoteControl::TakeScreenshot(int screen, desktop::ScreenshotHandler done) {
    sites::SiteSet& sites = m_app.Sites();
    const size_t shown = m_app.GetScreen(size_t(screen)).Shown();
    wxWindow* window = &m_app.GetScreen(size_t(screen)).Window();
    // A screen without sites has SIZE_MAX as its shown site, which ends here with a picture of the
    // window alone.
    if (shown >= sites.Count()) return ui::TakeWindowPicture(window, nullptr, {}, std::move(done));
    // The site is captured by value, so the page pictured is the one passed here even if the
    // screen has since moved on.
    ui::TakeWindowPicture(
        window, sites.Page(shown),
        [&sites, shown](web::Browser::PictureHandler page) { sites.TakePicture(shown, std::move(page)); },
        std::move(done));
}

}  // namespace app
