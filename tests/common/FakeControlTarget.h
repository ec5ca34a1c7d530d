// A control target for tests of outside control (the session bus, HTTP):
// three sites with their health, every call written down, and pictures that
// come later from the main loop, as the window's do.
#pragma once

#include "desktop/ControlBus.h"

#include <gio/gio.h>
#include <glib.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testcontrol {

class FakeTarget : public desktop::ControlTarget {
public:
    std::vector<std::string> calls;
    std::vector<desktop::RemoteSite> sites = {{"News", "https://news.example/"},
                                              {"Caf\xe9 board", "http://board.example:8080/"},
                                              {"Weather", "file:///srv/weather.html"}};
    int current = 1;
    std::vector<desktop::RemoteSiteHealth> health = {
        {"loaded", 1700000000, 0}, {"waiting to retry", 0, 4}, {"crashed", 1700000100, 2}};
    bool fullScreen = false;
    uint32_t pausedSeconds = 0;
    std::string reloadRefusal;  // ReloadSettings throws it when set
    std::string busy;           // every command throws it when set, as a busy program does
    std::vector<desktop::RemoteSiteDetails> details = {
        {"loaded", 1700000000, 0, 0, "", ""},
        {"waiting to retry", 0, 4, 1700000300, "unreachable: Connection refused", ""},
        {"crashed", 1700000100, 2, 1700000160, "crashed", ""}};
    // What TakeScreenshot answers, from the main loop.
    desktop::Screenshot picture = {std::string("\x89PNG\r\n\x1a\n fake", 13), std::string()};
    int pictures = 0;
    int pictured = -1;  // the screen of the last picture
    int screens = 1;    // what ScreenCount says

    void Next() override { Did("Next"); }
    void Previous() override { Did("Previous"); }
    bool Select(int index) override { return Did("Select " + std::to_string(index)); }
    bool Reload(int index) override { return Did("Reload " + std::to_string(index)); }
    void ReloadAll() override { Did("ReloadAll"); }
    void Pause(int seconds) override { Did("Pause " + std::to_string(seconds)); }
    void Resume() override { Did("Resume"); }
    std::vector<desktop::RemoteSite> Sites() const override { return sites; }
    int Current() const override { return current; }
    std::vector<desktop::RemoteSiteHealth> Health() const override {
        ++wholeReads;
        return health;
    }
    // What the interface read: whole lists, and single sites.
    mutable int wholeReads = 0;
    mutable std::vector<size_t> siteReads;
    size_t HealthCount() const override { return health.size(); }
    desktop::RemoteSiteHealth HealthOf(size_t index) const override {
        siteReads.push_back(index);
        return health.at(index);
    }
    desktop::RemoteSiteDetails DetailsOf(size_t index) const override { return details.at(index); }
    bool Home(int index) override { return Did("Home " + std::to_string(index)); }
    void HomeAll() override { Did("HomeAll"); }
    void ReloadSettings() override {
        Did("ReloadSettings");
        if (!reloadRefusal.empty()) throw std::runtime_error(reloadRefusal);
    }
    bool FullScreen() const override { return fullScreen; }
    void SetFullScreen(bool on) override {
        Did(std::string("SetFullScreen ") + (on ? "true" : "false"));
        fullScreen = on;
    }
    uint32_t PausedSeconds() const override { return pausedSeconds; }
    std::vector<desktop::RemoteSiteDetails> HealthDetails() const override {
        ++wholeReads;
        return details;
    }
    int ScreenCount() const override { return screens; }
    void TakeScreenshot(int screen, desktop::ScreenshotHandler done) override {
        ++pictures;
        pictured = screen;
        auto* later = new std::pair<desktop::ScreenshotHandler, desktop::Screenshot>(std::move(done), picture);
        g_idle_add(
            [](gpointer data) {
                auto* call = static_cast<std::pair<desktop::ScreenshotHandler, desktop::Screenshot>*>(data);
                call->first(call->second);
                delete call;
                return G_SOURCE_REMOVE;
            },
            later);
    }

private:
    bool Did(const std::string& call) {
        if (!busy.empty()) throw std::runtime_error(busy);
        calls.push_back(call);
        return true;
    }
};

// The D-Bus name and the message of an error the other side sent; frees it.
inline void TakeRemoteError(GError* error, std::string* name, std::string* text) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    *name = remote ? remote : "";
    g_free(remote);
    g_dbus_error_strip_remote_error(error);
    *text = error->message;
    g_error_free(error);
}

// Runs `call` on a thread of its own while this thread's main loop serves,
// as the program's main loop does.
template <class F>
auto WhileServing(F call) -> decltype(call()) {
    std::atomic<bool> done{false};
    decltype(call()) result{};
    std::thread caller([&] {
        result = call();
        done = true;
        g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    caller.join();
    return result;
}

}  // namespace testcontrol
