// The HTTP control's rules: settings, the token, the failure limit, the
// endpoints and their numbers.
#include "desktop/RemoteHttpRules.h"

#include <glib.h>
#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace desktop {

namespace {

bool IsNumericAddress(const std::string& host) {
    GInetAddress* address = g_inet_address_new_from_string(host.c_str());
    if (!address) return false;
    g_object_unref(address);
    return true;
}

// Decimal digits only, `lowest` to INT_MAX; -1 for anything else.
int WholeNumber(const std::string& text, int lowest) {
    if (text.empty() || text.size() > 10) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value >= lowest && value <= INT_MAX ? int(value) : -1;
}

std::string Sha256(const std::string& text) {
    gchar* digest =
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string result = digest;
    g_free(digest);
    return result;
}

}  // namespace

bool ParseListen(const std::string& text, ListenAddress* address, std::string* why) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) {
        *why = "Listen needs an address and a port, as in 127.0.0.1:8787, not \"" + text + "\"";
        return false;
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) host.clear();  // IPv6 without brackets: the port is unclear
    const int port = WholeNumber(text.substr(colon + 1), 0);
    if (host.empty() || !IsNumericAddress(host)) {
        *why = "Listen needs a numeric address (127.0.0.1, [::1], 0.0.0.0), not \"" + text.substr(0, colon) + "\"";
        return false;
    }
    if (port < 0 || port > 65535) {
        *why = "Listen needs a port from 0 to 65535, not \"" + text.substr(colon + 1) + "\"";
        return false;
    }
    address->host = host;
    address->port = port;
    return true;
}

std::string WhyOff(const HttpSettings& settings) {
    if (settings.listen.empty()) return "no Listen address is set";
    ListenAddress address;
    std::string why;
    if (!ParseListen(settings.listen, &address, &why)) return why;
    if (settings.token.size() < kMinimumTokenLength) {
        return settings.token.empty() ? "no Token is set"
                                      : "its Token has " + std::to_string(settings.token.size()) +
                                            " characters, fewer than " + std::to_string(kMinimumTokenLength);
    }
    if (settings.certificate.empty() != settings.key.empty())
        return "HTTPS needs both Certificate and Key; only " +
               std::string(settings.key.empty() ? "Certificate" : "Key") + " is set";
    return std::string();
}

bool TokenMatches(const std::string& token, const std::string& authorization) {
    static const char scheme[] = "bearer ";
    const size_t schemeLength = sizeof scheme - 1;
    if (token.empty() || authorization.size() <= schemeLength ||
        g_ascii_strncasecmp(authorization.c_str(), scheme, schemeLength) != 0)
        return false;
    // Digests of equal length compared in full: neither the token's length
    // nor its first differing character shows in the time taken.
    const std::string given = Sha256(authorization.substr(schemeLength));
    const std::string wanted = Sha256(token);
    unsigned char difference = 0;
    for (size_t i = 0; i < wanted.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ wanted[i]);
    return difference == 0;
}

// ---------------------------------------------------------------------------

void FailureLimiter::Forget(int64_t now) {
    for (auto it = m_callers.begin(); it != m_callers.end();) {
        Caller& caller = it->second;
        const auto old = std::find_if(caller.failures.begin(), caller.failures.end(),
                                      [now](int64_t at) { return now - at < kBlockMilliseconds; });
        caller.failures.erase(caller.failures.begin(), old);
        if (caller.blockedUntil <= now) caller.blockedUntil = -1;
        if (caller.failures.empty() && caller.blockedUntil < 0) it = m_callers.erase(it);
        else ++it;
    }
}

bool FailureLimiter::Blocked(const std::string& address, int64_t now) {
    Forget(now);
    const auto found = m_callers.find(address);
    return found != m_callers.end() && found->second.blockedUntil > now;
}

int FailureLimiter::SecondsLeft(const std::string& address, int64_t now) const {
    const auto found = m_callers.find(address);
    if (found == m_callers.end() || found->second.blockedUntil <= now) return 0;
    return int((found->second.blockedUntil - now + 999) / 1000);
}

bool FailureLimiter::Failed(const std::string& address, int64_t now) {
    Forget(now);
    Caller& caller = m_callers[address];
    caller.failures.push_back(now);
    if (int(caller.failures.size()) <= kFailuresAllowed || caller.blockedUntil > now) return false;
    caller.blockedUntil = now + kBlockMilliseconds;
    caller.failures.clear();
    return true;
}

// ---------------------------------------------------------------------------

namespace {

struct Route {
    const char* path;
    const char* method;
    Endpoint endpoint;
    const char* parameters;  // the names it takes, space-separated
};

const Route kRoutes[] = {
    {"/", "GET", Endpoint::Page, ""},
    {"/api/status", "GET", Endpoint::Status, "screen"},
    {"/api/screenshot.png", "GET", Endpoint::Screenshot, "screen"},
    {"/metrics", "GET", Endpoint::Metrics, ""},
    {"/api/next", "POST", Endpoint::Next, "screen"},
    {"/api/previous", "POST", Endpoint::Previous, "screen"},
    {"/api/home", "POST", Endpoint::Home, "screen site"},
    {"/api/reload", "POST", Endpoint::Reload, "screen site"},
    {"/api/pause", "POST", Endpoint::Pause, "screen seconds"},
    {"/api/resume", "POST", Endpoint::Resume, "screen"},
    {"/api/reload-settings", "POST", Endpoint::ReloadSettings, "screen"},
    {"/api/select", "POST", Endpoint::Select, "screen site"},
};

const Route* FindRoute(Endpoint endpoint) {
    for (const Route& route : kRoutes)
        if (route.endpoint == endpoint) return &route;
    return nullptr;
}

bool Takes(const Route& route, const std::string& name) {
    const std::string list = std::string(" ") + route.parameters + " ";
    return list.find(" " + name + " ") != std::string::npos;
}

// The query's names and values, percent-decoded; false with the reason for
// a name given twice, an unknown name or text that does not decode.
bool ReadQuery(const std::string& query, const Route& route, std::map<std::string, std::string>* values,
               std::string* why) {
    gchar** pairs = g_strsplit(query.c_str(), "&", -1);
    bool ok = true;
    for (gchar** pair = pairs; ok && *pair; ++pair) {
        if (!**pair) continue;
        const char* equals = std::strchr(*pair, '=');
        const std::string rawName = equals ? std::string(*pair, size_t(equals - *pair)) : std::string(*pair);
        gchar* name = g_uri_unescape_string(rawName.c_str(), nullptr);
        gchar* value = g_uri_unescape_string(equals ? equals + 1 : "", nullptr);
        if (!name || !value) {
            *why = "the query is not well formed";
            ok = false;
        } else if (!Takes(route, name)) {
            *why = std::string(route.path) + " takes no parameter \"" + name + "\"";
            ok = false;
        } else if (!values->emplace(name, value).second) {
            *why = std::string("the parameter \"") + name + "\" is given twice";
            ok = false;
        }
        g_free(name);
        g_free(value);
    }
    g_strfreev(pairs);
    return ok;
}

// A number from the query counted from 1, as the index from 0; -1 with the
// reason when it is not a whole number from 1 to `count`.
int ReadIndex(const std::map<std::string, std::string>& values, const char* name, int count, std::string* why) {
    const std::string& text = values.at(name);
    const int number = WholeNumber(text, 1);
    if (number < 0) {
        *why = std::string(name) + " must be a whole number from 1, not \"" + text.substr(0, 40) + "\"";
        return -1;
    }
    if (number > count) {
        *why = "there is no " + std::string(name) + " " + std::to_string(number) + ": there " +
               (count == 1 ? "is 1 " + std::string(name) : "are " + std::to_string(count) + " " + name + "s");
        return -1;
    }
    return number - 1;
}

HttpDecision Refuse(int status, const std::string& reason) {
    HttpDecision decision;
    decision.status = status;
    decision.reason = reason;
    return decision;
}

// The numbers of a request for `route`, checked against the display.
HttpDecision ReadNumbers(const std::string& query, const Route& route, const DisplayShape& shape) {
    std::map<std::string, std::string> values;
    std::string why;
    if (!ReadQuery(query, route, &values, &why)) return Refuse(400, why);
    HttpDecision decision;
    decision.endpoint = route.endpoint;
    const int screens = int(shape.sitesPerScreen.size());
    // Without a screen, the status tells of every screen, the rest acts on the first.
    decision.screen = route.endpoint == Endpoint::Status ? -1 : 0;
    if (values.count("screen") && (decision.screen = ReadIndex(values, "screen", screens, &why)) < 0)
        return Refuse(400, why);
    const int sites = decision.screen < 0 ? 0 : shape.sitesPerScreen[size_t(decision.screen)];
    if (values.count("site") && (decision.site = ReadIndex(values, "site", sites, &why)) < 0) return Refuse(400, why);
    if (route.endpoint == Endpoint::Select && decision.site < 0) return Refuse(400, "/api/select needs site=N");
    if (values.count("seconds") && (decision.seconds = WholeNumber(values.at("seconds"), 1)) < 0)
        return Refuse(400, "seconds must be a whole number from 1, not \"" + values.at("seconds").substr(0, 40) + "\"");
    return decision;
}

}  // namespace

Endpoint FindEndpoint(const std::string& method, const std::string& path, bool* otherMethod) {
    *otherMethod = false;
    for (const Route& route : kRoutes) {
        if (path != route.path) continue;
        if (method == route.method) return route.endpoint;
        *otherMethod = true;
    }
    return Endpoint::None;
}

HttpDecision Decide(const HttpRequest& request, const std::string& token, const DisplayShape& shape,
                    FailureLimiter& limiter, int64_t now) {
    if (limiter.Blocked(request.peer, now)) {
        HttpDecision decision = Refuse(429, "too many refused tokens from this address; try again later");
        decision.retryAfter = limiter.SecondsLeft(request.peer, now);
        return decision;
    }
    if (request.bodySize > kMaximumBody)
        return Refuse(413, "a request body may hold at most " + std::to_string(kMaximumBody / 1024) + " KB");
    // A browser asks for an icon on its own, without the token: no failure.
    if (request.path == "/favicon.ico") return Refuse(404, "there is no icon");
    bool otherMethod = false;
    const Endpoint endpoint = FindEndpoint(request.method, request.path, &otherMethod);
    // The page holds no secret: it asks for the token itself.
    if (endpoint == Endpoint::Page) {
        HttpDecision decision;
        decision.endpoint = Endpoint::Page;
        return decision;
    }
    if (!TokenMatches(token, request.authorization)) {
        limiter.Failed(request.peer, now);
        return Refuse(401, request.authorization.empty() ? "this needs the header Authorization: Bearer TOKEN"
                                                         : "the token is not accepted");
    }
    if (otherMethod) {
        HttpDecision decision = Refuse(405, request.path + " does not take " + request.method.substr(0, 20));
        for (const Route& route : kRoutes)
            if (request.path == route.path) decision.allow = route.method;
        return decision;
    }
    if (endpoint == Endpoint::None) return Refuse(404, "there is nothing at " + request.path.substr(0, 200));
    return ReadNumbers(request.query, *FindRoute(endpoint), shape);
}

}  // namespace desktop
