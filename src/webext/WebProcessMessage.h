// The messages between the program and its web process extension: which
// process a page runs in, and the headers each page sends to its site's
// own origin.
#pragma once

#include <glib.h>

#include <string>

namespace webext {

// Parameters "(ut)": the process id as the web process sees it (inside the
// sandbox, its own namespace's) and its start time in clock ticks since boot,
// which together find it from outside.
constexpr char kWebProcessMessage[] = "tabcarousel.web-process";
constexpr char kWebProcessFormat[] = "(ut)";

// Every page's headers, keyed by page id: "a{t(sa(ss))}", the origin
// (Origin() below) and the name and value of each header. Given to each web
// process as it starts, and sent to all of them whenever it changes, before
// any load that needs the change.
constexpr char kPageHeadersMessage[] = "tabcarousel.page-headers";
constexpr char kPageHeadersFormat[] = "a{t(sa(ss))}";

// "scheme://host:port" of an http or https address, the port always written
// (80 and 443 when the address names none), scheme and host in lower case;
// empty for any other address. Both sides compare origins in this form.
inline std::string Origin(const char* address) {
    GUri* uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (!uri) return std::string();
    gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    const char* host = g_uri_get_host(uri);
    std::string origin;
    const bool web = g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
    if (web && host && *host) {
        gchar* lower = g_ascii_strdown(host, -1);
        const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : (g_strcmp0(scheme, "https") == 0 ? 443 : 80);
        origin = std::string(scheme) + "://" + lower + ":" + std::to_string(port);
        g_free(lower);
    }
    g_free(scheme);
    g_uri_unref(uri);
    return origin;
}

}  // namespace webext
