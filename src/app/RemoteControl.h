// Control from outside: the session bus's target, acting on the site set and
// on the screens (a site is selected on the screen that shows it; stepping,
// the pause, full screen and the picture act on the control's own screen,
// the first for the bus, unless a screen is named), and the bus told of every
// change of what it publishes. The HTTP control has one for each screen.
#pragma once

#include "desktop/ControlBus.h"

#include <memory>
#include <string>
#include <vector>

namespace sites {
struct SiteChange;
}  // namespace sites

namespace app {

class Application;
class Screen;
enum class ScreenChange;

class RemoteControl : public desktop::ControlTarget {
public:
    // With `ownSites` (the HTTP control's screens) the sites spoken of are the
    // screen's own, counted from 0 among them; without (the bus), every site.
    explicit RemoteControl(Application& application, size_t screen = 0, bool ownSites = false);
    ~RemoteControl() override;

    // Answers on the session bus under `busName` (see desktop::ControlBus::Start).
    void Start(const std::string& busName);

    // What the bus publishes changed.
    void OnSiteChange(const sites::SiteChange& change);
    void OnScreenChange(Screen& screen, ScreenChange change);
    void SitesChanged();
    void ScreenOnChanged();

    void Next() override;
    void Previous() override;
    bool Select(int index) override;
    bool Reload(int index) override;
    void ReloadAll() override;
    void Pause(int seconds) override;
    void Resume() override;
    std::vector<desktop::RemoteSite> Sites() const override;
    int Current() const override;
    std::vector<desktop::RemoteSiteHealth> Health() const override;
    bool Home(int index) override;
    void HomeAll() override;
    void ReloadSettings() override;
    bool FullScreen() const override;
    void SetFullScreen(bool fullScreen) override;
    uint32_t PausedSeconds() const override;
    std::vector<desktop::RemoteSiteDetails> HealthDetails() const override;
    std::vector<std::string> Extras() const override;
    size_t HealthCount() const override;
    desktop::RemoteSiteHealth HealthOf(size_t index) const override;
    desktop::RemoteSiteDetails DetailsOf(size_t index) const override;
    bool ScreenOn() const override;
    std::vector<desktop::RemoteScreen> Screens() const override;
    desktop::ScreenAnswer OnScreen(int screen, desktop::RemoteVerb verb, int argument) override;
    int ScreenCount() const override;
    void TakeScreenshot(int screen, desktop::ScreenshotHandler done) override;

private:
    // Outside control waits while the program is in a state of its own
    // (setup dialog open, sites being made).
    void RefuseWhileBusy() const;
    Screen& Own() const;
    bool InRange(int index) const;
    // The sites spoken of, as indexes of the site set; and the one at `index`.
    std::vector<size_t> Listed() const;
    size_t SiteAt(int index) const { return Listed().at(size_t(index)); }

    Application& m_app;
    size_t m_screen;
    bool m_ownSites;
    std::unique_ptr<desktop::ControlBus> m_bus;
};

}  // namespace app
