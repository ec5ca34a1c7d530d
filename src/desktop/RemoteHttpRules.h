// The HTTP control's rules, without a server: what its settings allow, who
// may call, how often a caller may fail, and what a request asks for. The
// server (RemoteHttpServer.cpp) only carries out what these decide.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace desktop {

// The [Remote] group as read, and the file its token came from.
struct HttpSettings {
    std::string listen;       // "127.0.0.1:8787", "[::1]:8787", "0.0.0.0:8787"; empty: off
    std::string token;        // the bearer token, 16 characters or more
    std::string certificate;  // PEM files for HTTPS; both or neither
    std::string key;
    std::string tokenFile;  // where Token was read from (for the warning)

    bool operator==(const HttpSettings& other) const {
        return listen == other.listen && token == other.token && certificate == other.certificate && key == other.key &&
               tokenFile == other.tokenFile;
    }
    bool operator!=(const HttpSettings& other) const { return !(*this == other); }
};

constexpr size_t kMinimumTokenLength = 16;
constexpr size_t kMaximumBody = 64 * 1024;
// More than this many refused tokens from one address within a minute ...
constexpr int kFailuresAllowed = 10;
// ... and every request from it is refused for this long.
constexpr int64_t kBlockMilliseconds = 60 * 1000;

struct ListenAddress {
    std::string host;  // a numeric IPv4 or IPv6 address
    int port = 0;      // 0: any free port (tests)
};

// Reads Listen: "ADDRESS:PORT", an IPv6 address in brackets. Numeric
// addresses only: a name would be looked up at every start, and may resolve
// to an address the administrator did not mean. False with the reason.
bool ParseListen(const std::string& text, ListenAddress* address, std::string* why);

// Why the control stays off with these settings, in a line for the log that
// never holds the token; empty when it may start.
std::string WhyOff(const HttpSettings& settings);

// Whether an Authorization header carries the token as "Bearer TOKEN". The
// time taken does not depend on how much of the token a caller got right.
bool TokenMatches(const std::string& token, const std::string& authorization);

// Refused tokens per caller's address, on a steady clock in milliseconds.
class FailureLimiter {
public:
    // Whether requests from `address` are refused now.
    bool Blocked(const std::string& address, int64_t now);
    // Seconds until a block on `address` ends (0: none).
    int SecondsLeft(const std::string& address, int64_t now) const;
    // Counts a refused token; true when this one starts a block.
    bool Failed(const std::string& address, int64_t now);

private:
    struct Caller {
        std::vector<int64_t> failures;  // within the last minute, oldest first
        int64_t blockedUntil = -1;
    };
    void Forget(int64_t now);

    std::map<std::string, Caller> m_callers;
};

enum class Endpoint {
    None,
    Page,
    Status,
    Screenshot,
    Metrics,
    Next,
    Previous,
    Home,
    Reload,
    Pause,
    Resume,
    ReloadSettings,
    Select,
};

// The endpoint a method and path name (None: no such path), and whether the
// path is known with another method.
Endpoint FindEndpoint(const std::string& method, const std::string& path, bool* otherMethod);

struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;          // as sent, without the "?"
    std::string authorization;  // the header, empty when missing
    std::string peer;           // the caller's address
    uint64_t bodySize = 0;
};

// What the display holds now, for checking numbers: each screen's site count.
struct DisplayShape {
    std::vector<int> sitesPerScreen;
};

// What to do with a request: answer `status` with the one-line `reason`, or
// (status 200) carry out `endpoint`. Screens and sites count from 0 here and
// from 1 in the request.
struct HttpDecision {
    int status = 200;
    std::string reason;
    Endpoint endpoint = Endpoint::None;
    int screen = 0;
    int site = -1;       // Select, Home, Reload: -1 for the shown one
    int seconds = 3600;  // Pause
    int retryAfter = 0;  // 429: seconds
    std::string allow;   // 405: the method the path takes
};

HttpDecision Decide(const HttpRequest& request, const std::string& token, const DisplayShape& shape,
                    FailureLimiter& limiter, int64_t now);

}  // namespace desktop
