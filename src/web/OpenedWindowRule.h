// What a page may have shown when it asks for a new window: the program has
// no second window, so the address is loaded in the page's own view, and it
// must pass the same rules as a navigation the page made itself.
#pragma once

#include <string>

namespace web {

struct OpenVerdict {
    bool allowed = false;
    std::string reason;  // why not, for the log; empty when allowed
};

// `opener` is the address of the page that asks, `target` the address it asks
// for; a locked screen shows only web pages.
OpenVerdict JudgeOpenedWindow(const std::string& opener, const std::string& target, bool locked);

}  // namespace web
