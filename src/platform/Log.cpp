// Log lines through g_log_structured; GLib's default writer decides where
// they go (journal or standard error) and filters debug lines.
#include "platform/Log.h"

#include <wx/regex.h>

#include <glib.h>

namespace platform {

void Log(LogLevel level, const wxString& message) {
    GLogLevelFlags flags = G_LOG_LEVEL_DEBUG;
    switch (level) {
        case LogLevel::Debug: flags = G_LOG_LEVEL_DEBUG; break;
        // GLib's INFO is hidden by default like DEBUG; MESSAGE is always written.
        case LogLevel::Info: flags = G_LOG_LEVEL_MESSAGE; break;
        case LogLevel::Warning: flags = G_LOG_LEVEL_WARNING; break;
    }
    // The text is kept in a string of its own: the buffer may point into it.
    const wxString clean = WithoutCredentials(message);
    const wxScopedCharBuffer text = clean.utf8_str();
    g_log_structured("tabcarousel", flags, "MESSAGE", "%s", text.data());
}

wxString WithoutCredentials(const wxString& text) {
    // scheme://userinfo@ : the user information ends at the first "@" before
    // the path, and holds no "/", space or further "@".
    static const wxRegEx userInfo("([A-Za-z][A-Za-z0-9+.-]*://)[^/@[:space:]]*@", wxRE_EXTENDED);
    wxString result = text;
    userInfo.ReplaceAll(&result, "\\1");
    return result;
}

void SetVerboseLog(bool verbose) {
    if (verbose) g_log_set_debug_enabled(TRUE);
}

}  // namespace platform
