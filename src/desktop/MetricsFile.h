// The program's health in Prometheus' text format, for node_exporter's
// textfile collector: written whole to a file that the collector reads
// whenever it is scraped, so the file is replaced at once, never half-written.
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct SiteMetrics {
    int index = 0;                    // the `site` label
    std::string title;                // the `title` label, UTF-8
    bool up = false;                  // loaded and not in trouble
    unsigned long long failures = 0;  // since the program started
    long long lastGoodLoad = 0;       // Unix seconds; 0: never
    long long memoryBytes = 0;        // the site's web process; 0 when unknown
    // The `screen` label, from 1, on a wall of more than one screen; 0: none,
    // so that a lone screen's series stay as they always were.
    int screen = 0;
};

struct Metrics {
    std::vector<SiteMetrics> sites;
    bool paused = false;
    bool screenOn = true;     // false: off on purpose
    long long startTime = 0;  // Unix seconds
};

// A label value as the format writes it between double quotes.
std::string EscapeLabelValue(const std::string& value);

// The whole file: HELP and TYPE before every metric, a line per sample.
std::string FormatMetrics(const Metrics& metrics);

// Replaces the file at `path` with `text` at once: written to a temporary
// file in the same folder (named so the collector, which reads *.prom only,
// never sees it) and renamed over the old one, readable by all (the collector
// runs as a user of its own). A link is followed and the file it leads to
// replaced; anything at the path that is not a regular file (a device, a
// folder, a socket, a FIFO) is refused and left as it is. Empty when done,
// otherwise why not, in a few words; nothing is left behind then.
std::string WriteMetricsFile(const std::string& path, const std::string& text);

}  // namespace desktop
