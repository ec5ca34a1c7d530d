// The metrics file: label values escaped as the text format wants them, the
// file accepted by Prometheus' own checker and read back, and a write that
// fails leaving nothing behind.
#include "desktop/MetricsFile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string TemporaryFolder() {
    char pattern[] = "/tmp/tc-metrics-XXXXXX";
    return mkdtemp(pattern);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
        g_dir_close(dir);
    }
    return names;
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `promtool check metrics` on the file: its exit code and what it said.
int Promtool(const std::string& file, std::string& said) {
    const std::string command = "promtool check metrics < '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) said += buffer;
    return pclose(pipe);
}

struct Title {
    const char* what;
    std::string title;
    std::string escaped;
};

const Title kTitles[] = {
    {"plain", "Grafana", "Grafana"},
    {"double quote", "Say \"hi\"", "Say \\\"hi\\\""},
    {"backslash", "C:\\new", "C:\\\\new"},
    {"backslash before a quote", "a\\\"b", "a\\\\\\\"b"},
    {"line break", "two\nlines", "two\\nlines"},
    {"ends in a backslash", "end\\", "end\\\\"},
    {"closing brace and comma", "} x=\"1\",{", "} x=\\\"1\\\",{"},
    {"hash and HELP", "# HELP tabcarousel_sites lies", "# HELP tabcarousel_sites lies"},
    {"tab and carriage return", "a\tb\rc", "a\tb\rc"},
    {"UTF-8", "Überwachung · 監視 🚦", "Überwachung · 監視 🚦"},
    {"empty", "", ""},
};

class HostileTitle : public ::testing::TestWithParam<Title> {};

TEST_P(HostileTitle, IsEscapedAndTheFileStaysValid) {
    const Title& t = GetParam();
    EXPECT_EQ(desktop::EscapeLabelValue(t.title), t.escaped) << t.what;

    desktop::Metrics metrics;
    metrics.startTime = 1700000000;
    metrics.sites.push_back({1, t.title, true, 0, 1700000100, 1 << 20});
    const std::string text = desktop::FormatMetrics(metrics);
    EXPECT_NE(text.find("tabcarousel_site_up{site=\"1\",title=\"" + t.escaped + "\"} 1\n"), std::string::npos)
        << text;
    // A title never starts a line of its own.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("# ", 0) == 0 || line.rfind("tabcarousel_", 0) == 0) << t.what << ": " << line;

    const std::string folder = TemporaryFolder();
    const std::string file = folder + "/tabcarousel.prom";
    ASSERT_EQ(desktop::WriteMetricsFile(file, text), "");
    std::string said;
    EXPECT_EQ(Promtool(file, said), 0) << t.what << ": " << said;
    g_unlink(file.c_str());
    g_rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Titles, HostileTitle, ::testing::ValuesIn(kTitles));

TEST(MetricsFile, PromtoolAcceptsItAndItReadsBackOneSiteUpOneDown) {
    desktop::Metrics metrics;
    metrics.paused = true;
    metrics.startTime = 1700000000;
    metrics.sites.push_back({1, "Status", true, 0, 1700000500, 157286400});
    metrics.sites.push_back({2, "Build \"farm\"", false, 3, 0, 0});
    const std::string folder = TemporaryFolder();
    const std::string file = folder + "/tabcarousel.prom";
    ASSERT_EQ(desktop::WriteMetricsFile(file, desktop::FormatMetrics(metrics)), "");

    std::string said;
    EXPECT_EQ(Promtool(file, said), 0) << said;
    EXPECT_EQ(said, "");  // no lint remarks either

    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // the collector runs as a user of its own

    const std::string text = Read(file);
    for (const char* sample : {
             "tabcarousel_site_up{site=\"1\",title=\"Status\"} 1\n",
             "tabcarousel_site_up{site=\"2\",title=\"Build \\\"farm\\\"\"} 0\n",
             "tabcarousel_site_failures_total{site=\"1\",title=\"Status\"} 0\n",
             "tabcarousel_site_failures_total{site=\"2\",title=\"Build \\\"farm\\\"\"} 3\n",
             "tabcarousel_site_last_good_load_timestamp_seconds{site=\"1\",title=\"Status\"} 1700000500\n",
             "tabcarousel_site_last_good_load_timestamp_seconds{site=\"2\",title=\"Build \\\"farm\\\"\"} 0\n",
             "tabcarousel_site_memory_bytes{site=\"1\",title=\"Status\"} 157286400\n",
             "tabcarousel_site_memory_bytes{site=\"2\",title=\"Build \\\"farm\\\"\"} 0\n",
             "tabcarousel_sites 2\n",
             "tabcarousel_paused 1\n",
             "tabcarousel_start_time_seconds 1700000000\n",
             "# TYPE tabcarousel_site_failures_total counter\n",
             "# TYPE tabcarousel_site_up gauge\n",
         })
        EXPECT_NE(text.find(sample), std::string::npos) << "missing: " << sample << "in:\n" << text;
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"tabcarousel.prom"});

    // Written again: replaced whole, still alone in its folder.
    metrics.sites.pop_back();
    metrics.paused = false;
    ASSERT_EQ(desktop::WriteMetricsFile(file, desktop::FormatMetrics(metrics)), "");
    EXPECT_EQ(Read(file), desktop::FormatMetrics(metrics));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"tabcarousel.prom"});
    g_unlink(file.c_str());
    g_rmdir(folder.c_str());
}

TEST(MetricsFile, NoSitesIsAValidFileToo) {
    const std::string folder = TemporaryFolder();
    const std::string file = folder + "/tabcarousel.prom";
    ASSERT_EQ(desktop::WriteMetricsFile(file, desktop::FormatMetrics(desktop::Metrics{})), "");
    std::string said;
    EXPECT_EQ(Promtool(file, said), 0) << said;
    EXPECT_NE(Read(file).find("tabcarousel_sites 0\n"), std::string::npos);
    g_unlink(file.c_str());
    g_rmdir(folder.c_str());
}

// Places that cannot be written, root or not (the tests run as root in CI).
TEST(MetricsFile, AFolderThatCannotBeWrittenGivesTheReasonAndLeavesNothing) {
    const std::string folder = TemporaryFolder();
    const std::string aFile = folder + "/plain";
    std::ofstream(aFile) << "x";
    // The metrics file's own name taken by a folder: the temporary file is
    // written, and must go again when the rename fails.
    const std::string taken = folder + "/taken.prom";
    g_mkdir(taken.c_str(), 0700);
    // What the system answers a new file in /proc, whoever runs the test.
    char inProc[] = "/proc/tc-metrics-XXXXXX";
    const int fd = g_mkstemp(inProc);
    const std::string procRefusal = fd < 0 ? g_strerror(errno) : "";
    ASSERT_LT(fd, 0) << "a file could be made in /proc";
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder + "/missing/tabcarousel.prom", "No such file or directory"},
        {aFile + "/tabcarousel.prom", "Not a directory"},
        {taken, "Is a directory"},
        {"/proc/tabcarousel.prom", procRefusal},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.reason.empty()) << c.path;
        const std::string error = desktop::WriteMetricsFile(c.path, "tabcarousel_sites 0\n");
        EXPECT_EQ(error.rfind("Metrics could not be written to " + c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::vector<std::string> entries = FolderEntries(folder);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"plain", "taken.prom"}));
    EXPECT_EQ(FolderEntries(taken), std::vector<std::string>{});
    g_rmdir(taken.c_str());
    g_unlink(aFile.c_str());
    g_rmdir(folder.c_str());
}

}  // namespace
