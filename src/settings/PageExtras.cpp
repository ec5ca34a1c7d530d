// Reading a site's headers and the proxy from the settings file's words.
#include "settings/PageExtras.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <cctype>

namespace settings {

namespace {

// RFC 9110's token: what a header name may be made of.
bool TokenCharacter(unsigned char c) {
    // The parameter is unsigned char because std::isalnum takes no negative value but EOF, and a
    // plain char holding a UTF-8 byte may be negative.
    return std::isalnum(c) || std::string("!#$%&'*+-.^_`|~").find(char(c)) != std::string::npos;
}

// The test for an empty name is needed because std::all_of is true of an empty range: without it
// ": value" would pass as a header with no name.
bool Token(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return TokenCharacter(c); });
}

// Headers the engine writes itself, and that would break the request or say
// where it goes if a setting wrote them.
bool EngineHeader(std::string name) {
    // Header names are compared without regard to case, so "HOST" is caught as "host". The name is
    // taken by value: the caller's spelling stays as written.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* own : {"host", "content-length", "transfer-encoding", "connection", "upgrade", "te", "trailer",
                            "keep-alive", "proxy-connection"})
        if (name == own) return true;
    return false;
}

// Tab is let through and 127 (DEL) is not. Bytes from 128 up pass, so a value may hold UTF-8 text.
bool ControlCharacter(unsigned char c) { return (c < 32 && c != '\t') || c == 127; }

// Strips spaces and tabs only. A line break at the end of a header's value stays, so that Refusal
// sees it and turns the pair down.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits at a bar with a space on both sides; a bare bar belongs to the value: "A: x|y | B: z"
// gives "A: x|y" and "B: z". There is always at least one entry, an empty one for an empty text.
std::vector<std::string> Pairs(const std::string& text) {
    std::vector<std::string> pairs;
    size_t from = 0;
    for (size_t bar = text.find(" | "); bar != std::string::npos; bar = text.find(" | ", from)) {
        pairs.push_back(text.substr(from, bar - from));
        from = bar + 3;
    }
    pairs.push_back(text.substr(from));
    return pairs;
}

// Why a pair cannot be sent; empty when it can. Never quotes the value.
wxString Refusal(const std::string& pair, const std::string& name, const std::string& value) {
    const wxString shown = wxString::FromUTF8(name.substr(0, 60));
    // This test comes first: without a colon, ReadHeaders passes the whole pair as the name, and
    // the later messages would show what may be a secret.
    if (pair.find(':') == std::string::npos) return "a pair without a colon (\"Name: value\")";
    if (!Token(name)) return "the header name \"" + shown + "\" is not a name a header may have";
    if (EngineHeader(name)) return "the header " + shown + " is the engine's own";
    if (std::any_of(value.begin(), value.end(), [](char c) { return ControlCharacter(c); }))
        return "the value of " + shown + " holds a line break or another control character";
    return wxString();
}

bool ProxyScheme(const std::string& scheme) {
    for (const char* known : {"http", "https", "socks", "socks4", "socks4a", "socks5"})
        if (g_ascii_strcasecmp(scheme.c_str(), known) == 0) return true;
    return false;
}

// GUri's getters return null for a part the address lacks, and a std::string must not be built
// from null.
std::string Text(const char* text) { return text ? text : ""; }

// Reads the address into `proxy`; false with `proxy.error` when it is none.
bool ReadProxyAddress(const std::string& address, ProxySetting& proxy) {
    // The flag makes GLib split "user:password" at the colon; without it both would come back as
    // the user.
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr);
    if (!uri) {
        proxy.error = "it is not an address";
        return false;
    }
    const std::string scheme = Text(g_uri_get_scheme(uri));
    proxy.scheme = scheme;
    std::transform(proxy.scheme.begin(), proxy.scheme.end(), proxy.scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    proxy.host = Text(g_uri_get_host(uri));
    proxy.port = g_uri_get_port(uri);
    proxy.user = Text(g_uri_get_user(uri));
    proxy.password = Text(g_uri_get_password(uri));
    const std::string path = Text(g_uri_get_path(uri));
    const bool query = g_uri_get_query(uri) || g_uri_get_fragment(uri);
    // The getters' strings belong to `uri`, so they are copied, and `query` worked out, before it
    // is released.
    g_uri_unref(uri);
    if (!ProxyScheme(scheme))
        proxy.error = "a proxy's address begins with http://, https://, socks5://, socks4:// or socks://";
    else if (proxy.host.empty()) proxy.error = "the address names no host";
    else if (proxy.port <= 0) proxy.error = "the address names no port (host:port)";
    else if ((!path.empty() && path != "/") || query) proxy.error = "a proxy's address is a host and a port alone";
    return proxy.error.empty();
}

// Blank entries are dropped: "a, ,b," gives "a" and "b".
std::vector<std::string> IgnoreList(const wxString& text) {
    std::vector<std::string> hosts;
    gchar** parts = g_strsplit(text.utf8_str(), ",", -1);
    for (gchar** part = parts; *part; ++part) {
        const std::string host = Trimmed(*part);
        if (!host.empty()) hosts.push_back(host);
    }
    g_strfreev(parts);
    return hosts;
}

}  // namespace

// Each pair is judged on its own, so a refused one does not keep the others from being sent. A
// name given twice is kept twice, in the order written.
HeaderList ReadHeaders(const wxString& text) {
    HeaderList list;
    const std::string all = Trimmed(text.utf8_string());
    // Without this return, Pairs would give one empty pair, and a site without headers would be
    // reported as having a bad one.
    if (all.empty()) return list;
    for (const std::string& pair : Pairs(all)) {
        const size_t colon = pair.find(':');
        const std::string name = Trimmed(pair.substr(0, colon));
        const std::string value = colon == std::string::npos ? std::string() : Trimmed(pair.substr(colon + 1));
        const wxString why = Refusal(pair, name, value);
        if (why.empty()) list.headers.push_back({name, value});
        else list.refused.push_back(why);
    }
    return list;
}

wxString HeaderNames(const wxString& text) {
    wxString names;
    for (const Header& header : ReadHeaders(text).headers)
        names += (names.empty() ? "" : ", ") + wxString::FromUTF8(header.name);
    return names;
}

ProxySetting ReadProxy(const wxString& proxyText, const wxString& ignore) {
    ProxySetting proxy;
    const std::string text = Trimmed(proxyText.utf8_string());
    proxy.ignore = IgnoreList(ignore);
    // The mode is still System here, its default. It changes only for "none" or an address that
    // passed the checks, so a faulty setting keeps the desktop's proxy.
    if (text.empty() || g_ascii_strcasecmp(text.c_str(), "system") == 0) return proxy;
    if (g_ascii_strcasecmp(text.c_str(), "none") == 0) {
        proxy.mode = ProxySetting::Mode::None;
        return proxy;
    }
    if (!ReadProxyAddress(text, proxy)) {
        // A refused address leaves no credentials behind; `address`, which would hold them too, is
        // set only on success.
        proxy.user.clear();
        proxy.password.clear();
        return proxy;
    }
    proxy.mode = ProxySetting::Mode::Custom;
    proxy.address = text;
    return proxy;
}

std::string ProxyWithoutUser(const ProxySetting& proxy) {
    if (proxy.mode != ProxySetting::Mode::Custom) return std::string();
    const bool v6 = proxy.host.find(':') != std::string::npos;
    return proxy.scheme + "://" + (v6 ? "[" + proxy.host + "]" : proxy.host) + ":" + std::to_string(proxy.port);
}

GProxyResolver* NewProxyResolver(const ProxySetting& proxy) {
    switch (proxy.mode) {
        // The default resolver belongs to GIO, so a reference is added: the caller releases what
        // it gets in the same way as the new resolver below.
        case ProxySetting::Mode::System: return G_PROXY_RESOLVER(g_object_ref(g_proxy_resolver_get_default()));
        case ProxySetting::Mode::None: return nullptr;
        case ProxySetting::Mode::Custom: break;
    }
    std::vector<const char*> ignore;
    for (const std::string& host : proxy.ignore) ignore.push_back(host.c_str());
    // GLib finds the end of the list by this null. The pointers before it lead into proxy.ignore,
    // which outlives the call.
    ignore.push_back(nullptr);
    return g_simple_proxy_resolver_new(ProxyWithoutUser(proxy).c_str(), const_cast<gchar**>(ignore.data()));
}

wxString ProxyForPeople(const ProxySetting& proxy) {
    switch (proxy.mode) {
        case ProxySetting::Mode::System: return "the desktop's proxy";
        case ProxySetting::Mode::None: return "no proxy";
        case ProxySetting::Mode::Custom: break;
    }
    const wxString plain = wxString::FromUTF8(ProxyWithoutUser(proxy));
    // The user is added to the address that has already lost its credentials, so the password
    // cannot get into the text.
    return proxy.user.empty() ? plain : plain + " as " + wxString::FromUTF8(proxy.user);
}

}  // namespace settings
