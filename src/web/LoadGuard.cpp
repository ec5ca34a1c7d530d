// Loads the engine never reports on: refused addresses and silent servers.
#include "web/LoadGuard.h"

#include <cstdlib>

namespace web {

LoadGuard::LoadGuard(std::function<void()> onTimeOut) : m_onTimeOut(std::move(onTimeOut)) {}

LoadGuard::~LoadGuard() { Ended(); }

int LoadGuard::TimeOutSeconds() {
    const char* text = std::getenv("TC_LOAD_TIMEOUT_SECONDS");
    const int value = text ? std::atoi(text) : 0;
    return value >= 1 && value <= 3600 ? value : 60;
}

void LoadGuard::Started(const std::string& address) {
    Ended();
    m_requested = address;
    m_committed = false;
    m_timer = g_timeout_add_seconds(guint(TimeOutSeconds()), OnTimeOut, this);
}

wxString LoadGuard::Committed(const std::string& address) {
    m_committed = true;
    // Nothing a page does turns a load into the empty page without a load
    // of its own: this one was refused before it reached the network.
    const bool emptied = address == "about:blank" && !m_requested.empty() && m_requested.rfind("about:", 0) != 0;
    if (!emptied) return wxString();
    GUri* uri = g_uri_parse(m_requested.c_str(), G_URI_FLAGS_NONE, nullptr);
    const bool ownPort = uri && g_uri_get_port(uri) > 0;
    if (uri) g_uri_unref(uri);
    // The engine's own words for its blocked ports (it tells them to no one here).
    return ownPort ? wxString("Not allowed to use restricted network port")
                   : wxString("The browser engine refused to load this address");
}

void LoadGuard::Ended() {
    if (m_timer) g_source_remove(m_timer);
    m_timer = 0;
}

gboolean LoadGuard::OnTimeOut(gpointer data) {
    auto* guard = static_cast<LoadGuard*>(data);
    guard->m_timer = 0;
    if (guard->m_onTimeOut) guard->m_onTimeOut();
    return G_SOURCE_REMOVE;
}

std::string ErrorPage(const wxString& reason, const std::string& address) {
    gchar* why = g_markup_escape_text(reason.utf8_str(), -1);
    gchar* where = g_markup_escape_text(address.c_str(), -1);
    const std::string page = std::string("<!doctype html><html><head><meta charset=\"utf-8\">"
                                         "<title>This page cannot be shown</title></head>"
                                         "<body style=\"font-family: sans-serif; margin: 2em\">"
                                         "<h1>This page cannot be shown</h1><p>") +
                             why + "</p><p style=\"color: #555\">" + where + "</p></body></html>";
    g_free(why);
    g_free(where);
    return page;
}

}  // namespace web
