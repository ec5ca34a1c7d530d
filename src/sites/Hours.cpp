// The grammar of Hours and the test of a wall time against it.
#include "sites/Hours.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace sites {

namespace {

constexpr std::array<const char*, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr unsigned kEveryDay = 0x7f;

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(Trimmed(part));
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

struct Fault {
    std::string what;
};

int DayNumber(const std::string& name) {
    for (size_t day = 0; day < kDays.size(); ++day) {
        if (name.size() == 3 && std::tolower(name[0]) == std::tolower(kDays[day][0]) &&
            std::tolower(name[1]) == kDays[day][1] && std::tolower(name[2]) == kDays[day][2])
            return int(day);
    }
    throw Fault{"\"" + name + "\" is not a day (Mon … Sun)"};
}

// "Mon", "Mon-Fri" (a range may wrap: "Fri-Mon"), "Mon+Wed+Fri".
unsigned ParseDays(const std::string& text) {
    unsigned days = 0;
    for (const std::string& item : Split(text, '+')) {
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            days |= 1u << DayNumber(item);
            continue;
        }
        const int first = DayNumber(Trimmed(item.substr(0, dash)));
        const int last = DayNumber(Trimmed(item.substr(dash + 1)));
        for (int day = first;; day = (day + 1) % 7) {
            days |= 1u << day;
            if (day == last) break;
        }
    }
    return days;
}

// "HH:MM"; "24:00" only as the end of a window.
int ParseTime(const std::string& text, bool end) {
    const bool shaped = text.size() == 5 && text[2] == ':' && std::isdigit(text[0]) && std::isdigit(text[1]) &&
                        std::isdigit(text[3]) && std::isdigit(text[4]);
    if (!shaped) throw Fault{"\"" + text + "\" is not a time (HH:MM)"};
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    const bool midnightEnd = end && hours == 24 && minutes == 0;
    if ((hours > 23 && !midnightEnd) || minutes > 59) throw Fault{"\"" + text + "\" is not a time of day"};
    return hours * 60 + minutes;
}

}  // namespace

Hours Hours::Parse(const std::string& text, std::string* error) {
    Hours hours;
    if (error) error->clear();
    if (Trimmed(text).empty()) return hours;
    try {
        for (const std::string& part : Split(text, ';')) {
            if (part.empty()) throw Fault{"an empty window between \";\""};
            // Days hold no digit: the times begin at the first one.
            const auto digit = part.find_first_of("0123456789");
            if (digit == std::string::npos) throw Fault{"\"" + part + "\" has no times (HH:MM-HH:MM)"};
            const std::string days = Trimmed(part.substr(0, digit));
            std::string times;
            for (char c : part.substr(digit)) {
                if (c != ' ' && c != '\t') times += c;
            }
            const auto dash = times.find('-');
            if (dash == std::string::npos) throw Fault{"\"" + part + "\" has no times (HH:MM-HH:MM)"};
            Window window;
            window.days = days.empty() ? kEveryDay : ParseDays(days);
            window.from = ParseTime(times.substr(0, dash), false);
            window.to = ParseTime(times.substr(dash + 1), true);
            if (window.from == window.to) throw Fault{"\"" + times + "\" is a window of no time"};
            hours.m_windows.push_back(window);
        }
    } catch (const Fault& fault) {
        if (error) *error = fault.what;
        return Hours();
    }
    return hours;
}

bool Hours::Contains(const WallTime& time) const {
    if (Always()) return true;
    const unsigned today = 1u << time.weekday;
    const unsigned yesterday = 1u << ((time.weekday + 6) % 7);
    for (const Window& window : m_windows) {
        if (window.from < window.to) {
            if ((window.days & today) && time.minute >= window.from && time.minute < window.to) return true;
            continue;
        }
        // Across midnight: the evening of a listed day, and the morning after it.
        if ((window.days & today) && time.minute >= window.from) return true;
        if ((window.days & yesterday) && time.minute < window.to) return true;
    }
    return false;
}

namespace {

// The file the zone in force may come from: TZ's (":Europe/Berlin", a
// path), or /etc/localtime without TZ. A rule ("CET-1CEST") names no file
// there is, and so has no signature below.
std::string ZoneFile() {
    const char* tz = std::getenv("TZ");
    if (!tz) return "/etc/localtime";
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (name.empty()) return {};
    if (name[0] == '/') return name;
    const char* folder = std::getenv("TZDIR");
    return std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + name;
}

// What tells one zone file from another: the link itself (/etc/localtime
// pointed elsewhere) and the file it leads to (replaced in place).
std::string ZoneFileSignature(const std::string& path) {
    struct stat link {
    }, file{};
    if (path.empty() || lstat(path.c_str(), &link) != 0 || stat(path.c_str(), &file) != 0) return {};
    std::ostringstream out;
    out << path << ' ' << link.st_ino << ' ' << link.st_mtime << ' ' << file.st_dev << ' ' << file.st_ino << ' '
        << file.st_mtime << ' ' << file.st_size;
    return out.str();
}

// Where TZ names a zone file, the C library reads it again only when TZ
// changes: a file replaced under that name (a new zone linked in place) would
// go unseen until the end. A TZ of another name in between makes it read the
// file afresh. (Without TZ it looks at /etc/localtime itself.)
void ReadZoneAgainWhenChanged() {
    static std::string last;
    const std::string now = ZoneFileSignature(ZoneFile());
    if (now == last) return;
    const bool first = last.empty();
    last = now;
    if (first || now.empty()) return;
    const char* tz = std::getenv("TZ");
    const std::string kept = tz ? tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    if (tz) setenv("TZ", kept.c_str(), 1);
    else unsetenv("TZ");
}

}  // namespace

WallTime LocalWallTime(std::time_t moment) {
    ReadZoneAgainWhenChanged();
    tzset();
    std::tm local{};
    localtime_r(&moment, &local);
    return {(local.tm_wday + 6) % 7, local.tm_hour * 60 + local.tm_min};
}

}  // namespace sites
