// The last good site list, kept in the cache folder with what the server
// said of its version, for a start at which the address cannot be reached.
#include "settings/SiteListFetcher.h"

#include "desktop/Log.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace settings {

namespace {
// The space at the end belongs to each prefix, and sizeof also counts the closing NUL, so sizeof -
// 1 is exactly what ReadCache cuts off. The "#" makes these lines key-file comments.
constexpr char kCacheFrom[] = "# Site list from: ";
constexpr char kCacheETag[] = "# ETag: ";
constexpr char kCacheModified[] = "# Last-Modified: ";
}  // namespace

std::string SiteListFetcher::DefaultCachePath() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // An unset, empty or relative XDG_CACHE_HOME is passed over: with "cache" there and
    // HOME=/home/user the base is /home/user/.cache.
    if (cache && g_path_is_absolute(cache)) {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : g_get_home_dir()) + "/.cache";
    }
    return base + "/Quillon/TabCarousel/sites.conf";
}

void SiteListFetcher::ForgetKept(const std::string& cacheFile) {
    if (g_unlink(cacheFile.c_str()) == 0) {
        desktop::Log(desktop::LogLevel::Info,
                     wxString::FromUTF8("The site list kept in " + cacheFile + " is forgotten."));
    } else if (errno != ENOENT) {
        desktop::Log(desktop::LogLevel::Warning,
                     wxString::FromUTF8("The site list kept in " + cacheFile +
                                        " could not be deleted: " + g_strerror(errno) + "."));
    }
}

bool SiteListFetcher::ReadCache(std::string* body, std::string* etag, std::string* modified) const {
    gchar* text = nullptr;
    gsize length = 0;
    if (m_options.cacheFile.empty() || !g_file_get_contents(m_options.cacheFile.c_str(), &text, &length, nullptr))
        return false;
    std::string all(text, length);
    g_free(text);
    // The kept answer names its address and validators in comments before it.
    std::string from;
    // `at` is the start of the first line not yet taken as a comment of ours. When the loop ends,
    // all from there on is the body.
    size_t at = 0;
    for (;;) {
        const size_t end = all.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = all.substr(at, end - at);
        if (line.rfind(kCacheFrom, 0) == 0) from = line.substr(sizeof kCacheFrom - 1);
        else if (line.rfind(kCacheETag, 0) == 0) *etag = line.substr(sizeof kCacheETag - 1);
        else if (line.rfind(kCacheModified, 0) == 0) *modified = line.substr(sizeof kCacheModified - 1);
        else break;
        at = end + 1;
    }
    // Validators of another address must not be sent to this one: a 304 in reply would vouch for a
    // list that is not the one kept.
    if (from != m_source) {
        etag->clear();
        modified->clear();
        return false;
    }
    *body = all.substr(at);
    return true;
}

void SiteListFetcher::WriteCache(const std::string& body, const std::string& etag, const std::string& modified) {
    if (m_options.cacheFile.empty()) return;
    // A header's value holds no line break; one that did would end the comment.
    const auto oneLine = [](std::string text) {
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        return text;
    };
    std::string text = kCacheFrom + oneLine(m_source) + "\n";
    // An empty validator gets no line, so ReadCache leaves the caller's string as it was.
    if (!etag.empty()) text += kCacheETag + oneLine(etag) + "\n";
    if (!modified.empty()) text += kCacheModified + oneLine(modified) + "\n";
    text += body;
    gchar* folder = g_path_get_dirname(m_options.cacheFile.c_str());
    // The result is not tested: without the folder the write below fails, and that is logged.
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    GError* error = nullptr;
    // CONSISTENT replaces the file as a whole, so a crash leaves no half-written list. A failure
    // here is only logged; Finished still delivers the list.
    if (!g_file_set_contents_full(m_options.cacheFile.c_str(), text.data(), gssize(text.size()),
                                  GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                  0600, &error)) {
        desktop::Log(desktop::LogLevel::Warning, wxString::FromUTF8("The site list could not be kept in " +
                                                                    m_options.cacheFile + ": " + error->message + "."));
        g_error_free(error);
    }
}

}  // namespace settings
