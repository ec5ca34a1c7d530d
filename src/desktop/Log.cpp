// Log lines through g_log_structured; GLib's default writer decides where
// they go (journal or standard error) and filters debug lines.
#include "desktop/Log.h"

#include <glib.h>

namespace desktop {

namespace {

bool SchemeCharacter(wxUniChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' ||
           c == '-';
}

bool Letter(wxUniChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Space(wxUniChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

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
    // GLib turns what the locale cannot show into "?" ("can?t"); a close
    // ASCII spelling reads better under the C locale.
    const char* charset = nullptr;
    if (!g_get_charset(&charset)) {
        gchar* ascii = g_str_to_ascii(text.data(), nullptr);
        g_log_structured("tabcarousel", flags, "MESSAGE", "%s", ascii);
        g_free(ascii);
        return;
    }
    g_log_structured("tabcarousel", flags, "MESSAGE", "%s", text.data());
}

wxString WithoutCredentials(const wxString& text) {
    // scheme://userinfo@ : the user information ends at the first "@" before
    // the path, and holds no "/", blank or further "@". One pass over the
    // text: a page controls its own address, and a line of it must never
    // cost more than its length.
    wxString out;
    out.reserve(text.length());
    const size_t length = text.length();
    size_t copied = 0;  // text before this index is in `out` already
    size_t i = 0;
    while (i + 2 < length) {
        if (text[i] != ':' || text[i + 1] != '/' || text[i + 2] != '/') {
            ++i;
            continue;
        }
        // The scheme: the longest run of scheme characters before "://" that
        // begins with a letter.
        size_t begin = i;
        while (begin > copied && SchemeCharacter(text[begin - 1])) --begin;
        while (begin < i && !Letter(text[begin])) ++begin;
        const size_t userInfo = i + 3;
        size_t end = userInfo;
        while (end < length && text[end] != '/' && text[end] != '@' && !Space(text[end])) ++end;
        if (begin < i && end < length && text[end] == '@') {
            out.append(text, copied, userInfo - copied);
            copied = end + 1;
            i = copied;
        } else {
            i = userInfo;  // another "://" may begin inside what was looked at
        }
    }
    out.append(text, copied, wxString::npos);
    return out;
}

wxString Capped(const wxString& text, size_t limit) {
    if (text.length() <= limit) return text;
    return text.Left(limit) + wxString::FromUTF8("\xE2\x80\xA6");
}

void SetVerboseLog(bool verbose) {
    if (verbose) g_log_set_debug_enabled(TRUE);
}

void SendLogToStandardError() { g_log_writer_default_set_use_stderr(TRUE); }

}  // namespace desktop
