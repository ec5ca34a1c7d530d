// The metrics file: label values escaped as the text format wants them, the
// file accepted by Prometheus' own checker and read back, and a write that
// fails leaving nothing behind.
#include "common/TempFolder.h"
#include "desktop/MetricsFile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using testfolder::FolderEntries;

namespace {

std::string TemporaryFolder() {
    char pattern[] = "/tmp/tc-metrics-XXXXXX";
    return mkdtemp(pattern);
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
    EXPECT_NE(text.find("tabcarousel_site_up{site=\"1\",title=\"" + t.escaped + "\"} 1\n"), std::string::npos) << text;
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
    metrics.screenOn = false;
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
             "tabcarousel_screen_on 0\n",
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

TEST(MetricsFile, AWallsSitesCarryTheirScreenAndPromtoolAcceptsIt) {
    desktop::Metrics metrics;
    metrics.sites.push_back({1, "Lobby", true, 0, 1700000500, 0, 1});
    metrics.sites.push_back({2, "Board", true, 0, 1700000500, 0, 2});
    const std::string folder = TemporaryFolder();
    const std::string file = folder + "/tabcarousel.prom";
    ASSERT_EQ(desktop::WriteMetricsFile(file, desktop::FormatMetrics(metrics)), "");
    std::string said;
    EXPECT_EQ(Promtool(file, said), 0) << said;
    const std::string text = Read(file);
    for (const char* sample : {"tabcarousel_site_up{site=\"1\",title=\"Lobby\",screen=\"1\"} 1\n",
                               "tabcarousel_site_up{site=\"2\",title=\"Board\",screen=\"2\"} 1\n",
                               "tabcarousel_site_memory_bytes{site=\"2\",title=\"Board\",screen=\"2\"} 0\n"})
        EXPECT_NE(text.find(sample), std::string::npos) << "missing: " << sample << "in:\n" << text;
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
        {taken, "it is a folder, not a regular file"},
        {"/proc/tabcarousel.prom", procRefusal},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.reason.empty()) << c.path;
        const std::string error = desktop::WriteMetricsFile(c.path, "tabcarousel_sites 0\n");
        EXPECT_FALSE(error.empty()) << c.path;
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

// What may be at the path of the metrics file, and what a write does to it.
struct PathKind {
    const char* what;
    // Puts the thing at `path` in `folder`; false when this system cannot.
    std::function<bool(const std::string& folder, const std::string& path)> make;
    const char* refusal;  // the reason of a refusal; null: written
    const char* written;  // what holds the text when written, relative to the folder
};

bool Link(const std::string& to, const std::string& at) { return symlink(to.c_str(), at.c_str()) == 0; }

// A device node of the test's own (the null device's numbers) where the
// system allows it; else the system's own null device, which a process
// that may not make one may not replace either.
std::string Device(const std::string& folder) {
    const std::string own = folder + "/device";
    if (mknod(own.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return own;
    return "/dev/null";
}

bool Socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

const PathKind kPathKinds[] = {
    {"nothing yet", [](const std::string&, const std::string&) { return true; }, nullptr, "m.prom"},
    {"a regular file", [](const std::string&, const std::string& p) { return bool(std::ofstream(p) << "old"); },
     nullptr, "m.prom"},
    {"a link to a file",
     [](const std::string& f, const std::string& p) {
         return bool(std::ofstream(f + "/real") << "old") && Link("real", p);
     },
     nullptr, "real"},
    {"a link to a link to a file elsewhere",
     [](const std::string& f, const std::string& p) {
         return g_mkdir((f + "/sub").c_str(), 0700) == 0 && bool(std::ofstream(f + "/sub/real") << "old") &&
                Link(f + "/sub/real", f + "/sub/link") && Link("sub/link", p);
     },
     nullptr, "sub/real"},
    {"a link to a file not there yet", [](const std::string&, const std::string& p) { return Link("later", p); },
     nullptr, "later"},
    {"a device", [](const std::string& f, const std::string& p) { return Link(Device(f), p); },
     "it is a character device, not a regular file, and is left as it is", nullptr},
    {"a folder", [](const std::string&, const std::string& p) { return g_mkdir(p.c_str(), 0700) == 0; },
     "it is a folder, not a regular file, and is left as it is", nullptr},
    {"a link to a folder",
     [](const std::string& f, const std::string& p) { return g_mkdir((f + "/d").c_str(), 0700) == 0 && Link("d", p); },
     "it is a folder, not a regular file, and is left as it is", nullptr},
    {"a socket", [](const std::string&, const std::string& p) { return Socket(p); },
     "it is a socket, not a regular file, and is left as it is", nullptr},
    {"a FIFO", [](const std::string&, const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
     "it is a FIFO, not a regular file, and is left as it is", nullptr},
    {"a link to itself", [](const std::string&, const std::string& p) { return Link("m.prom", p); },
     "Too many levels of symbolic links", nullptr},
};

// Every entry under `folder`, with what each is: "name:kind".
std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : FolderEntries(folder)) {
        struct stat st {};
        lstat((folder + "/" + name).c_str(), &st);
        const std::string kind = S_ISLNK(st.st_mode)   ? "link"
                                 : S_ISREG(st.st_mode) ? "file"
                                 : S_ISDIR(st.st_mode) ? "dir"
                                                       : "other";
        out.push_back(name + ":" + kind + ":" + std::to_string(st.st_ino));
        if (S_ISDIR(st.st_mode))
            for (const std::string& inner : Tree(folder + "/" + name)) out.push_back(name + "/" + inner);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class MetricsPath : public ::testing::TestWithParam<PathKind> {};

TEST_P(MetricsPath, OnlyARegularFileOrALinkToOneIsWritten) {
    const PathKind& kind = GetParam();
    const std::string folder = TemporaryFolder();
    const std::string path = folder + "/m.prom";
    ASSERT_TRUE(kind.make(folder, path)) << kind.what << ": " << std::strerror(errno);
    struct stat before {};
    const bool existed = stat(path.c_str(), &before) == 0;
    const std::vector<std::string> tree = Tree(folder);
    const std::string error = desktop::WriteMetricsFile(path, "tabcarousel_sites 0\n");
    if (kind.refusal) {
        EXPECT_EQ(error, kind.refusal) << kind.what;
        EXPECT_EQ(Tree(folder), tree) << kind.what << ": nothing replaced, nothing left behind";
        struct stat after {};
        if (existed) {
            ASSERT_EQ(stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
        }
    } else {
        EXPECT_EQ(error, "") << kind.what;
        EXPECT_EQ(Read(folder + "/" + kind.written), "tabcarousel_sites 0\n") << kind.what;
        struct stat link {};
        ASSERT_EQ(lstat(path.c_str(), &link), 0);
        // A link stays a link; the file it leads to is a new one, put in place whole.
        EXPECT_EQ(S_ISLNK(link.st_mode), std::string(kind.written) != "m.prom") << kind.what;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (existed) {
            EXPECT_NE(after.st_ino, before.st_ino) << kind.what;
        }
        EXPECT_EQ(after.st_mode & 0777, 0644u);
    }
    std::string cleanup = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MetricsPath, ::testing::ValuesIn(kPathKinds));

}  // namespace
