// What a load comes to when the engine never says it failed: an address the
// engine will not load (a port on its blocked list) is quietly replaced with
// an empty page, and a server that takes the connection and never answers
// leaves the load under way for ever. Both are failed loads: the first with
// the engine's own words for it, the second after a time-out.
#pragma once

#include <wx/string.h>

#include <glib.h>

#include <functional>
#include <string>

namespace web {

class LoadGuard {
public:
    // `onTimeOut` is called from the main loop when a load has neither
    // finished nor failed within TimeOutSeconds().
    explicit LoadGuard(std::function<void()> onTimeOut);
    ~LoadGuard();
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

    // A load of `address` began (the engine's own error pages are none of ours).
    void Started(const std::string& address);
    // It committed `address`: empty when that is what was asked for, else
    // why the engine put an empty page in its place.
    wxString Committed(const std::string& address);
    // It finished or failed.
    void Ended();
    bool HasCommitted() const { return m_committed; }
    const std::string& Requested() const { return m_requested; }

    // 60 s, or TC_LOAD_TIMEOUT_SECONDS (1 to 3600) from the environment as
    // the load starts: a test has no minute to wait.
    static int TimeOutSeconds();

private:
    static gboolean OnTimeOut(gpointer data);

    std::function<void()> m_onTimeOut;
    std::string m_requested;
    bool m_committed = false;
    guint m_timer = 0;
};

// The page shown in place of one the engine did not load: why, and which address.
std::string ErrorPage(const wxString& reason, const std::string& address);

}  // namespace web
