// The rule for page-opened windows. Loading an address from the program
// skips the checks the engine makes for a page's own navigations (no local
// file from a web page, no script or inline document as a top page), so they
// are made here before the load.
#include "web/OpenedWindowRule.h"

#include <glib.h>

#include <memory>

namespace web {

namespace {

std::string SchemeOf(const std::string& address) {
    std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(address.c_str()), g_free);
    if (!scheme) return {};
    std::unique_ptr<char, decltype(&g_free)> lower(g_ascii_strdown(scheme.get(), -1), g_free);
    return lower.get();
}

OpenVerdict Refused(std::string reason) { return {false, std::move(reason)}; }

}  // namespace

OpenVerdict JudgeOpenedWindow(const std::string& opener, const std::string& target, bool locked) {
    const std::string scheme = SchemeOf(target);
    if (scheme == "http" || scheme == "https") return {true, {}};
    if (scheme.empty()) return Refused("it is not an address");
    if (locked) return Refused("a locked screen shows only web pages");
    // A local page may lead to another local page, as a link on it would.
    if (scheme == "file" && SchemeOf(opener) == "file") return {true, {}};
    if (scheme == "file") return Refused("a web page may not show local files");
    return Refused("a page may not open " + scheme + ": addresses in a window");
}

}  // namespace web
