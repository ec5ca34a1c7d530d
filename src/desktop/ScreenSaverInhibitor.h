// Keeps the session from blanking the screen while the program is in full
// screen: org.freedesktop.ScreenSaver's Inhibit on the session bus, or where
// no screen saver answers there, the desktop portal's Inhibit (idle). Every
// call is asynchronous; the main loop never waits for the bus.
#pragma once

#include <gio/gio.h>

#include <string>

namespace desktop {

class ScreenSaverInhibitor {
public:
    // `application` is the name the session shows for the inhibition; a
    // service that has not answered within `timeoutMs` (-1: D-Bus' own 25 s)
    // counts as one that does not answer.
    explicit ScreenSaverInhibitor(std::string application = "Tab Carousel", int timeoutMs = -1);
    // Releases an inhibition held.
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    // Asks the session not to blank the screen; again while asked: nothing.
    // Where neither inhibitor grants it, the log says why, once.
    void Inhibit(const std::string& reason);
    // Gives the screen back to the session's own rules; also when the answer
    // to Inhibit is still on its way (it is released when it comes).
    void Release();

    enum class Holder { None, ScreenSaver, Portal };
    // Who grants the inhibition now (None while the answer is on its way).
    Holder HeldBy() const { return m_holder; }

private:
    void Ask();
    void AskScreenSaver();
    void AskPortal();
    void Unavailable(const std::string& why);
    void SendRelease();
    static void OnBus(GObject*, GAsyncResult* result, gpointer self);
    // An Inhibit call's answer, handed to `Answered` (null, with the error,
    // when the call failed).
    template <void (ScreenSaverInhibitor::*Answered)(GVariant* answer, GError* error)>
    static void OnAnswer(GObject* bus, GAsyncResult* result, gpointer data);
    void ScreenSaverAnswered(GVariant* answer, GError* error);
    void PortalAnswered(GVariant* answer, GError* error);
    // The inhibition is granted by `holder`.
    void Held(Holder holder);

    std::string m_application;
    int m_timeoutMs = -1;
    std::string m_screenSaverFate;  // why the screen saver did not grant it, in words
    std::string m_reason;
    GCancellable* m_cancellable = g_cancellable_new();
    GDBusConnection* m_bus = nullptr;
    bool m_wanted = false;  // Inhibit called and not released since
    bool m_asking = false;  // a request is on its way
    bool m_loggedUnavailable = false;
    Holder m_holder = Holder::None;
    guint32 m_cookie = 0;         // the screen saver's
    std::string m_portalRequest;  // the portal's request object
};

}  // namespace desktop
