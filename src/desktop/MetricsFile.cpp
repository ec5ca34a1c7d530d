// Prometheus text exposition format 0.0.4, and its atomic write.
#include "desktop/MetricsFile.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    return "{site=\"" + std::to_string(site.index) + "\",title=\"" + EscapeLabelValue(site.title) + "\"}";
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
    const Family start{"tabcarousel_start_time_seconds", "gauge", "When the program started, in Unix seconds."};
    Header(out, start);
    out += std::string(start.name) + " " + std::to_string(metrics.startTime) + "\n";
    return out;
}

std::string WriteMetricsFile(const std::string& path, const std::string& text) {
    const auto failed = [&path](int error) {
        return "Metrics could not be written to " + path + ": " + std::strerror(error);
    };
    std::string temporary = path + ".XXXXXX";
    const int fd = g_mkstemp_full(&temporary[0], O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return failed(errno);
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
    if (!error && g_rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        g_unlink(temporary.c_str());
        return failed(error);
    }
    return std::string();
}

}  // namespace desktop
