// Prometheus text exposition format 0.0.4, and its atomic write.
#include "desktop/MetricsFile.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace desktop {

namespace {

struct Family {
    const char* name;
    const char* type;
    const char* help;
};

void Header(std::string& out, const Family& family) {
    out += std::string("# HELP ") + family.name + " " + family.help + "\n";
    out += std::string("# TYPE ") + family.name + " " + family.type + "\n";
}

std::string SiteLabels(const SiteMetrics& site) {
    const std::string screen = site.screen > 0 ? ",screen=\"" + std::to_string(site.screen) + "\"" : "";
    return "{site=\"" + std::to_string(site.index) + "\",title=\"" + EscapeLabelValue(site.title) + "\"" + screen + "}";
}

}  // namespace

std::string EscapeLabelValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string FormatMetrics(const Metrics& metrics) {
    std::string out;
    const Family up{"tabcarousel_site_up", "gauge", "1 when the site's last load succeeded and it is not in trouble."};
    const Family failures{"tabcarousel_site_failures_total", "counter",
                          "Failed loads, crashes and hangs of the site since the program started."};
    const Family lastGood{"tabcarousel_site_last_good_load_timestamp_seconds", "gauge",
                          "When the site last loaded well, in Unix seconds; 0 if never."};
    const Family memory{"tabcarousel_site_memory_bytes", "gauge",
                        "Memory held by the site's web process; 0 when not known."};
    Header(out, up);
    for (const SiteMetrics& site : metrics.sites) out += up.name + SiteLabels(site) + (site.up ? " 1\n" : " 0\n");
    Header(out, failures);
    for (const SiteMetrics& site : metrics.sites)
        out += failures.name + SiteLabels(site) + " " + std::to_string(site.failures) + "\n";
    Header(out, lastGood);
    for (const SiteMetrics& site : metrics.sites)
        out += lastGood.name + SiteLabels(site) + " " + std::to_string(site.lastGoodLoad) + "\n";
    Header(out, memory);
    for (const SiteMetrics& site : metrics.sites)
        out += memory.name + SiteLabels(site) + " " + std::to_string(site.memoryBytes) + "\n";
    const Family sites{"tabcarousel_sites", "gauge", "Sites the program shows."};
    Header(out, sites);
    out += std::string(sites.name) + " " + std::to_string(metrics.sites.size()) + "\n";
    const Family paused{"tabcarousel_paused", "gauge", "1 while cycling is paused."};
    Header(out, paused);
    out += std::string(paused.name) + (metrics.paused ? " 1\n" : " 0\n");
    const Family screen{"tabcarousel_screen_on", "gauge", "0 while the display is off on purpose (ScreenOffHours)."};
    Header(out, screen);
    out += std::string(screen.name) + (metrics.screenOn ? " 1\n" : " 0\n");
    const Family start{"tabcarousel_start_time_seconds", "gauge", "When the program started, in Unix seconds."};
    Header(out, start);
    out += std::string(start.name) + " " + std::to_string(metrics.startTime) + "\n";
    return out;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where `path` leads through every link: a name that is no link, which
// need not exist yet. False, with the reason, when a link cannot be read.
bool FollowLinks(const std::string& path, std::string* target, int* error) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        char held[PATH_MAX + 1];
        const ssize_t n = readlink(current.c_str(), held, sizeof held - 1);
        if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
            *target = current;
            return true;
        }
        if (n <= 0) {
            *error = n < 0 ? errno : ENOENT;
            return false;
        }
        const std::string link(held, size_t(n));
        current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    *error = ELOOP;
    return false;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a FIFO";
    return "something other";
}

// The file at `target` replaced at once by one holding `text`.
std::string ReplaceFile(const std::string& target, const std::string& text) {
    std::string temporary = target + ".XXXXXX";
    const int fd = g_mkstemp_full(&temporary[0], O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    // mkstemp's mode passes through the umask; the collector must read it.
    int error = fchmod(fd, 0644) == 0 ? 0 : errno;
    // No fsync: a metrics file lost in a power cut is rewritten in 15 s, and
    // a wall display's flash card is spared a write to disk every time.
    for (size_t done = 0; !error && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        else done += size_t(n);
    }
    if (close(fd) != 0 && !error) error = errno;
    if (!error && g_rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (!error) return std::string();
    g_unlink(temporary.c_str());
    return std::strerror(error);
}

}  // namespace

std::string WriteMetricsFile(const std::string& path, const std::string& text) {
    std::string target;
    int error = 0;
    if (!FollowLinks(path, &target, &error)) return std::strerror(error);
    // A rename would put a file in the place of a device, a folder's name, a
    // socket or a pipe: as root, /dev/full would be gone for the system.
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return std::string("it is ") + KindOf(st.st_mode) + ", not a regular file, and is left as it is";
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    return ReplaceFile(target, text);
}

}  // namespace desktop
