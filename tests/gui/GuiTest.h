// Support for tests that run inside a real wx event loop under a (virtual)
// display: waiting for a condition while events are processed, a private
// settings folder per test, and a fake browser where the engine is not the
// point.
#pragma once

#include "ui/Messages.h"
#include "ui/TabStrip.h"
#include "desktop/Shell.h"
#include "web/Browser.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <chrono>
#include <stdexcept>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// Processes events until `done` holds or `seconds` pass; true when it held.
bool WaitFor(const std::function<bool()>& done, double seconds = 10.0);
// Processes the events pending now.
void Pump(int milliseconds = 50);

// Points the settings file at a new empty folder and writes `ini` there.
std::string FreshSettings(const std::string& ini = std::string());
std::string ReadSettings();

class FakeBrowser : public web::Browser {
public:
    explicit FakeBrowser(wxWindow* parent) : m_window(new wxPanel(parent)) {}
    ~FakeBrowser() override { m_window->Destroy(); }

    wxWindow* Window() override { return m_window; }
    void SetOnProgressChange(ProgressHandler handler) override { onProgress = std::move(handler); }
    void SetOnHealthChange(HealthHandler handler) override { onHealth = std::move(handler); }
    void SetSilent(bool value) override { silent = value; }
    void SetRestricted(bool value) override { restricted = value; }
    void Navigate(const wxString& address) override {
        calls.push_back("Navigate " + address);
        url = address;
        busy = loadsTakeTime;
    }
    void GoBack() override {
        calls.push_back("GoBack");
        if (!canGoBack) throw std::runtime_error("no history");
    }
    void GoForward() override {
        calls.push_back("GoForward");
        if (!canGoForward) throw std::runtime_error("no history");
    }
    void Reload() override {
        calls.push_back("Reload");
        if (failRefresh) throw std::runtime_error("cannot reload");
    }
    void Stop() override { calls.push_back("Stop"); }
    void TerminateProcess() override { calls.push_back("TerminateProcess"); }
    void Probe() override {
        ++probes;
        if (hung && onHealth) onHealth(this, HealthEvent::Unresponsive);  // the last question is still unanswered
    }
    wxString LocationURL() const override { return url; }
    wxString LocationName() const override { return title; }
    bool Busy() const override { return busy; }
    EndReason LastEndReason() const override { return endReason; }
    void SetZoom(int percent) override { zoom = percent; }
    void SetPageExtras(const web::PageExtras& given) override { extras = given; }
    void SetOnUserInput(InputHandler handler) override { onUserInput = std::move(handler); }
    wxString LastLoadError() const override { return loadError; }
    long long ProcessMemory() const override { return memory; }
    void EndForMemory() override { calls.push_back("EndForMemory"); }
    int WebProcessId() const override { return processId; }
    bool Contains(const wxWindow* window) const override {
        for (const wxWindow* w = window; w; w = w->GetParent())
            if (w == m_window) return true;
        return false;
    }
    void ShowBanner(const wxString& text) override {
        calls.push_back("ShowBanner " + text);
        banner = text;
    }
    void HideBanner() override {
        calls.push_back("HideBanner");
        banner.clear();
    }
    void Progress(int progress, int max) { onProgress(this, progress, max); }
    void Health(HealthEvent event) { onHealth(this, event); }
    int Count(const wxString& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

    wxPanel* m_window;
    ProgressHandler onProgress;
    HealthHandler onHealth;
    std::vector<wxString> calls;
    wxString url, title;
    int probes = 0;
    bool hung = false;
    bool silent = false, canGoBack = false, canGoForward = false, failRefresh = false;
    // A load stays under way until the test ends it (busy = false).
    bool loadsTakeTime = false, busy = false;
    web::Browser* sharesProcessWith = nullptr;
    EndReason endReason = EndReason::Crashed;
    wxString loadError = "Connection refused";
    InputHandler onUserInput;
    int zoom = 0;  // 0: never set
    web::PageExtras extras;
    bool restricted = false;
    long long memory = 0;
    int processId = 0;
    wxString banner;  // the banner's text; empty: none shown
};

// A window of a form by its name (the component's own name).
template <class T = wxWindow>
T* Part(wxWindow* form, const wxString& name) {
    auto* found = dynamic_cast<T*>(wxWindow::FindWindowByName(name, form));
    if (!found) throw std::runtime_error(("no window named " + name).ToStdString());
    return found;
}

// A button pressed, as its click reaches the window that holds it.
inline void Press(wxWindow* form, const wxString& name) {
    auto* button = Part<wxButton>(form, name);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// What the tab strip shows, read from its widgets: a notebook's page texts
// and images, or toggle buttons' labels and bitmaps (the button styles, and
// tabs at a side, which are buttons in columns).
inline std::vector<wxToggleButton*> TabButtons(ui::TabStrip& tabs) {
    std::vector<wxToggleButton*> buttons;
    for (wxWindow* child : Part(&tabs, "tabs")->GetChildren())
        if (auto* button = dynamic_cast<wxToggleButton*>(child)) buttons.push_back(button);
    return buttons;
}
inline wxString TabCaption(ui::TabStrip& tabs, int index) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(Part(&tabs, "tabs"))) return notebook->GetPageText(size_t(index));
    return TabButtons(tabs).at(size_t(index))->GetLabel();
}
inline bool TabWarning(ui::TabStrip& tabs, int index) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(Part(&tabs, "tabs")))
        return notebook->GetPageImage(size_t(index)) != wxWithImages::NO_IMAGE;
    return TabButtons(tabs).at(size_t(index))->GetBitmap().IsOk();
}
inline ui::TabStyle TabStyle(ui::TabStrip& tabs) {
    if (dynamic_cast<wxNotebook*>(Part(&tabs, "tabs"))) return ui::TabStyle::Tabs;
    const long style = TabButtons(tabs).at(0)->GetWindowStyleFlag();
    if (style & wxBU_LEFT) return ui::TabStyle::Tabs;  // tabs in a column at a side
    return (style & wxBORDER_MASK) == wxBORDER_NONE ? ui::TabStyle::FlatButtons : ui::TabStyle::Buttons;
}

// Runs `opened` from the event loop with each pop-up menu that opens while
// the watch lives, once the menu is on screen: it chooses an item, or closes
// the menu, as a person would.
class MenuWatch : public wxEventFilter {
public:
    explicit MenuWatch(std::function<void(wxMenu&)> opened) : m_opened(std::move(opened)) {
        wxEvtHandler::AddFilter(this);
    }
    ~MenuWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        wxMenu* menu = event.GetEventType() == wxEVT_MENU_OPEN ? static_cast<wxMenuEvent&>(event).GetMenu() : nullptr;
        if (menu) wxTheApp->CallAfter([this, menu] { m_opened(*menu); });
        return Event_Skip;
    }

private:
    std::function<void(wxMenu&)> m_opened;
};
// Takes a pop-up menu off the screen.
void CloseMenu(wxMenu& menu);
// The menu that `open` pops up, as it is on screen; closed again at once.
wxMenu& PoppedUp(const std::function<void()>& open);

// A menu item by its caption as written (mnemonic and shortcut included),
// in the menu or any of its submenus.
inline wxMenuItem* Item(wxMenu& menu, const wxString& caption) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->GetItemLabel() == caption) return item;
        if (item->GetSubMenu()) {
            if (wxMenuItem* inner = Item(*item->GetSubMenu(), caption)) return inner;
        }
    }
    return nullptr;
}

// The controller's timers by purpose, as it makes them: a test sees which run.
class Timers {
public:
    std::function<std::unique_ptr<wxTimer>(const wxString&)> Factory() {
        return [this](const wxString& purpose) {
            auto timer = std::make_unique<wxTimer>();
            m_made[purpose] = timer.get();
            return timer;
        };
    }
    wxTimer& Get(const wxString& purpose) {
        const auto found = m_made.find(purpose);
        if (found == m_made.end()) throw std::runtime_error(("no timer for " + purpose).ToStdString());
        return *found->second;
    }

private:
    std::map<wxString, wxTimer*> m_made;
};

class FakeShell : public desktop::Shell {
public:
    void ShellOpen(const wxString& target) override { opened.push_back(target); }
    void OpenWebAddress(const wxString& address) override {
        if (desktop::IsWebAddress(address)) opened.push_back(address);
    }
    void StartProgram(const wxString& path) override { started.push_back(path); }
    std::vector<wxString> opened, started;
};

class FakeMessages : public ui::Messages {
public:
    void Information(const wxString& text) override { shown.push_back(text); }
    void Plain(const wxString& text) override { shown.push_back(text); }
    void Error(const wxString& text) override { shown.push_back(text); }
    std::vector<wxString> shown;
};

// What the application is handed of the desktop in tests: a shell and
// message boxes that write down what they are asked, and its timers by purpose.
struct FakeDesktop {
    FakeShell shell;
    FakeMessages messages;
    Timers timers;
    wxTimer& Timer(const wxString& purpose) { return timers.Get(purpose); }
};

}  // namespace guitest
