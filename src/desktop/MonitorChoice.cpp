// The choice of a monitor for each screen, in screen order: an earlier screen
// keeps its monitor when a later one asks for the same.
#include "desktop/MonitorChoice.h"

#include <algorithm>
#include <cctype>

namespace desktop {

namespace {

bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() < 4 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The desktop's order with the primary monitor first: the default of screen N.
std::vector<int> DefaultOrder(const std::vector<MonitorInfo>& monitors) {
    std::vector<int> order;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) order.insert(order.begin(), int(i));
        else order.push_back(int(i));
    }
    return order;
}

int Wanted(const std::string& text, size_t screen, const std::vector<MonitorInfo>& monitors) {
    if (text.empty()) {
        const std::vector<int> order = DefaultOrder(monitors);
        return screen < order.size() ? order[screen] : -1;
    }
    if (IsNumber(text)) {
        const int number = std::stoi(text);
        return number >= 1 && size_t(number) <= monitors.size() ? number - 1 : -1;
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (SameName(monitors[i].connector, text)) return int(i);
    }
    return -1;
}

}  // namespace

std::vector<int> AssignMonitors(const std::vector<std::string>& wanted, const std::vector<MonitorInfo>& monitors) {
    std::vector<int> chosen;
    for (size_t screen = 0; screen < wanted.size(); ++screen) {
        const int monitor = Wanted(wanted[screen], screen, monitors);
        const bool taken = std::find(chosen.begin(), chosen.end(), monitor) != chosen.end();
        chosen.push_back(monitor >= 0 && !taken ? monitor : -1);
    }
    return chosen;
}

}  // namespace desktop
