// Sites recovering by themselves, with the real engine and pages from a
// loopback server the test starts, stops and starts again: a killed web
// process, a server that is down, a page over the memory limit, a hung page.
#include "GuiTest.h"
#include "app/Application.h"
#include "common/LoopbackServers.h"
#include "common/TempFolder.h"
#include "desktop/ProcessInfo.h"
#include "ui/TabStrip.h"
#include "ui/MainWindow.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using testservers::LoopbackServer;
using ui::MainWindow;

namespace {

// The engine keeps website data in the user's data and cache folders; the
// tests' go to a folder of their own, named before GLib first reads them.
const bool g_privateDataFolders = testfolder::UsePrivateDataFolders();

// The web processes this test program started, by process id: its children,
// or further down where the engine's sandbox (bubblewrap) starts them.
std::set<int> WebProcesses() {
    std::map<int, std::vector<int>> children;
    std::set<int> web;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const int pid = atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
        children[ppid].push_back(pid);
        if (line.find("(WebKitWebProces") != std::string::npos && state != 'Z') web.insert(pid);
    }
    closedir(proc);
    std::set<int> found;
    std::vector<int> next = {getpid()};
    while (!next.empty()) {
        const int pid = next.back();
        next.pop_back();
        if (web.count(pid)) found.insert(pid);
        for (int child : children[pid]) next.push_back(child);
    }
    return found;
}

const std::map<std::string, std::string> kPages = {
    {"/a", "<title>A</title><body>a</body>"},
    {"/b", "<title>B</title><body>b</body>"},
    // Keeps what it allocates and touches every page of it, up to 1 GB.
    {"/hog", "<title>Hog</title><script>const keep = [];"
             "setInterval(() => { if (keep.length >= 16) return;"
             " const a = new Uint8Array(64 << 20); a.fill(1); keep.push(a); }, 100);</script>"},
    // Grows by 50 MB a second, each megabyte touched, up to 1.5 GB.
    {"/grow", "<title>Grow</title><script>const keep = [];"
              "setInterval(() => { if (keep.length >= 300) return;"
              " const a = new Uint8Array(5 << 20); a.fill(1); keep.push(a); }, 100);</script>"},
    // Never lets its process answer again once loaded.
    {"/hang", "<title>Hang</title><script>addEventListener('load', () => setTimeout(() => { for (;;) {} }, 50));"
              "</script>"},
};

// A real browser that notes when it reported its process ended, before the
// controller hears of it.
class TimedBrowser : public web::Browser {
public:
    using Clock = std::chrono::steady_clock;
    TimedBrowser(std::unique_ptr<web::Browser> browser, std::vector<Clock::time_point>& ended)
        : m_browser(std::move(browser)), m_ended(ended) {}

    wxWindow* Window() override { return m_browser->Window(); }
    void SetOnProgressChange(ProgressHandler handler) override { m_browser->SetOnProgressChange(std::move(handler)); }
    void SetOnHealthChange(HealthHandler handler) override {
        m_browser->SetOnHealthChange([this, handler](web::Browser*, HealthEvent event) {
            if (event == HealthEvent::ProcessEnded) m_ended.push_back(Clock::now());
            if (handler) handler(this, event);
        });
    }
    void SetSilent(bool silent) override { m_browser->SetSilent(silent); }
    void SetRestricted(bool restricted) override { m_browser->SetRestricted(restricted); }
    void Navigate(const wxString& address) override { m_browser->Navigate(address); }
    void GoBack() override { m_browser->GoBack(); }
    void GoForward() override { m_browser->GoForward(); }
    void Reload() override { m_browser->Reload(); }
    void Stop() override { m_browser->Stop(); }
    void TerminateProcess() override { m_browser->TerminateProcess(); }
    void Probe() override { m_browser->Probe(); }
    wxString LocationURL() const override { return m_browser->LocationURL(); }
    wxString LocationName() const override { return m_browser->LocationName(); }
    bool Busy() const override { return m_browser->Busy(); }
    EndReason LastEndReason() const override { return m_browser->LastEndReason(); }
    void SetZoom(int percent) override { m_browser->SetZoom(percent); }
    void SetPageExtras(const web::PageExtras& extras) override { m_browser->SetPageExtras(extras); }
    void SetOnUserInput(InputHandler handler) override { m_browser->SetOnUserInput(std::move(handler)); }
    wxString LastLoadError() const override { return m_browser->LastLoadError(); }
    long long ProcessMemory() const override { return m_browser->ProcessMemory(); }
    void EndForMemory() override { m_browser->EndForMemory(); }
    int WebProcessId() const override { return m_browser->WebProcessId(); }
    bool Contains(const wxWindow* window) const override { return m_browser->Contains(window); }
    void ShowBanner(const wxString& text) override { m_browser->ShowBanner(text); }
    void HideBanner() override { m_browser->HideBanner(); }

private:
    std::unique_ptr<web::Browser> m_browser;
    std::vector<Clock::time_point>& m_ended;
};

class Recovery : public ::testing::Test {
protected:
    std::vector<TimedBrowser::Clock::time_point> ended;  // when any site's process was reported ended
    LoopbackServer server{kPages};
    guitest::FakeShell shell;
    guitest::FakeMessages messages;
    std::unique_ptr<app::Application> main;
    MainWindow* form = nullptr;
    int64_t skipped = 0;  // milliseconds the test moves the clock on
    // The browser set is built once here, and a site's browser made when
    // its first load is due: in the order of the sites.
    std::vector<web::Browser*> made;

    void SetUp() override { server.Start(); }
    void Start(const std::vector<std::string>& paths) {
        std::string titles = "Titles=", urls = "Urls=";
        for (size_t i = 0; i < paths.size(); ++i) {
            titles += (i ? "," : "") + std::string("Site") + std::to_string(i);
            urls += (i ? "," : "") + (paths[i].find(':') != std::string::npos ? paths[i] : server.Url(paths[i]));
        }
        // One engine per test program: the first application sets the limit.
        guitest::FreshSettings("[Settings]\nWebProcessMemoryLimit=400\n[Sites]\n" + titles + "\n" + urls + "\n");
        app::Services services;
        services.browsers = [this](wxWindow* parent, web::Browser*) -> std::unique_ptr<web::Browser> {
            auto browser = std::make_unique<TimedBrowser>(web::WebKitBrowserFactory()(parent, nullptr), ended);
            made.push_back(browser.get());
            return browser;
        };
        services.shell = &shell;
        services.messages = &messages;
        services.fileExists = [](const wxString&) { return false; };
        services.clock = desktop::Clock([this] { return desktop::SteadyMilliseconds() + skipped; });
        services.hungLimit = 2000;
        services.probeInterval = 500;
        services.setMemoryLimit = web::SetWebProcessMemoryLimit;
        main = std::make_unique<app::Application>(services);
        form = &main->GetScreen(0).Window();
        form->Show();
    }
    void TearDown() override {
        if (main) {
            main->Close();
            main.reset();
        }
        guitest::Pump(50);
    }
    web::Browser& B(int i) { return *made.at(size_t(i)); }
    bool Shows(int i, const char* title) {
        return size_t(i) < made.size() && !B(i).Busy() && B(i).LocationName() == title;
    }
    bool Warning(int i) { return guitest::TabWarning(form->Tabs(), i); }
};

}  // namespace

TEST_F(Recovery, AKilledWebProcessReloadsOnlyItsSite) {
    const std::set<int> before = WebProcesses();
    Start({"/a", "/b"});
    ASSERT_TRUE(guitest::WaitFor([&] { return Shows(0, "A") && Shows(1, "B"); }, 20));
    std::set<int> ours;
    for (int pid : WebProcesses())
        if (!before.count(pid)) ours.insert(pid);
    ASSERT_EQ(ours.size(), 2u);
    const int a = server.Requests("/a"), b = server.Requests("/b");
    ::kill(*ours.begin(), SIGKILL);
    // Exactly one of the two sites comes back, the other is not touched.
    ASSERT_TRUE(guitest::WaitFor([&] { return server.Requests("/a") + server.Requests("/b") == a + b + 1; }, 20));
    ASSERT_TRUE(guitest::WaitFor([&] { return Shows(0, "A") && Shows(1, "B") && !Warning(0) && !Warning(1); }, 20));
    guitest::Pump(500);
    EXPECT_EQ(server.Requests("/a") + server.Requests("/b"), a + b + 1);
}

TEST_F(Recovery, ASiteWhoseServerIsDownComesBackWhenItIsUp) {
    const std::string address = server.Url("/a");
    server.Stop();
    Start({"/b"});
    B(0).Navigate(wxString::FromUTF8(address));
    ASSERT_TRUE(guitest::WaitFor([&] { return main->Sites().Health(0).InTrouble() && !B(0).Busy(); }, 20));
    EXPECT_TRUE(Warning(0));
    EXPECT_EQ(B(0).LocationURL(), wxString::FromUTF8(address));  // the engine's error page for it
    server.Start();
    skipped += 10 * 1000;  // the first retry's delay
    main->Tick();
    ASSERT_TRUE(guitest::WaitFor([&] { return Shows(0, "A"); }, 20));
    EXPECT_FALSE(Warning(0));
    EXPECT_EQ(server.Requests("/a"), 1);
}

TEST_F(Recovery, APageOverTheMemoryLimitIsEndedAndComesBack) {
    Start({"/hog", "/a"});
    ASSERT_TRUE(guitest::WaitFor([&] { return Shows(1, "A"); }, 20));
    // The limit is checked every 30 seconds; the page passes it in under one.
    ASSERT_TRUE(guitest::WaitFor([&] { return server.Requests("/hog") >= 2; }, 60));
    EXPECT_EQ(server.Requests("/a"), 1);
    EXPECT_TRUE(Shows(1, "A"));
    EXPECT_EQ(main->Sites().Health(0).LastEndReason(), web::Browser::EndReason::MemoryLimit);
    EXPECT_EQ(main->Sites().Health(1).Failures(), 0);
}

TEST_F(Recovery, APageIsEndedWithinSecondsOfPassingTheMemoryLimit) {
    const std::set<int> before = WebProcesses();
    Start({"/grow", "/a"});  // the limit is 400 MB
    std::set<int> ours;
    ASSERT_TRUE(guitest::WaitFor(
        [&] {
            ours.clear();
            for (int pid : WebProcesses())
                if (!before.count(pid)) ours.insert(pid);
            return ours.size() == 2 && Shows(1, "A");
        },
        20));
    // The page's process, seen from here: the first moment it holds more than
    // the limit, and the moment the browser says it has ended.
    using Clock = TimedBrowser::Clock;
    Clock::time_point crossed{};
    ASSERT_TRUE(guitest::WaitFor(
        [&] {
            for (int pid : ours) {
                if (crossed == Clock::time_point{} && desktop::ResidentBytes(pid) > (400LL << 20))
                    crossed = Clock::now();
            }
            return !ended.empty();
        },
        60));
    ASSERT_NE(crossed, Clock::time_point{}) << "ended before it reached the limit";
    const double seconds = std::chrono::duration<double>(ended.front() - crossed).count();
    RecordProperty("SecondsFromLimitToEnd", std::to_string(seconds));
    // The engine's own check comes every 30 s; ours comes every second. The
    // figure goes to bench/figures.py (make bench); here only that ours came well first.
    EXPECT_LT(seconds, 15.0);
    EXPECT_EQ(ended.size(), 1u) << "only the page over the limit ends";
    ASSERT_TRUE(guitest::WaitFor([&] { return server.Requests("/grow") >= 2; }, 20));
    EXPECT_TRUE(Shows(1, "A"));
}

// The memory watch finds a web process from the id it knows itself by and
// its start time, inside the engine's sandbox as outside it.
TEST(ProcessInfo, AProcessIsFoundByTheIdItKnowsItselfBy) {
    EXPECT_TRUE(desktop::OuterProcessIds(getpid(), desktop::ProcessStartTime() + 1).empty());
    EXPECT_TRUE(desktop::OuterProcessIds(0, desktop::ProcessStartTime()).empty());
    EXPECT_EQ(desktop::OuterProcessIds(getpid(), desktop::ProcessStartTime()), std::vector<int>{getpid()});
    EXPECT_EQ(desktop::ProcessStartTime(getpid()), desktop::ProcessStartTime());
    EXPECT_EQ(desktop::ResidentBytes(-5), -1);

    // Resident memory follows what is touched.
    const long long resident = desktop::ResidentBytes(getpid());
    std::vector<char> block(200 << 20, 1);
    EXPECT_GE(desktop::ResidentBytes(getpid()), resident + (150 << 20));
    EXPECT_GE(desktop::ResidentBytes(0), resident + (150 << 20));

    // A process in a process-id namespace of its own, as in the sandbox,
    // where it is process 1.
    gchar* argv[] = {const_cast<gchar*>("unshare"),
                     const_cast<gchar*>("--pid"),
                     const_cast<gchar*>("--fork"),
                     const_cast<gchar*>("sh"),
                     const_cast<gchar*>("-c"),
                     const_cast<gchar*>("read s < /proc/self/stat; echo $$ $s; exec sleep 30"),
                     nullptr};
    GPid child = 0;
    gint out = -1;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &child, nullptr,
                                         &out, nullptr, nullptr));
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    ::close(out);
    if (line.empty()) {
        ::kill(child, SIGKILL);
        g_spawn_close_pid(child);
        GTEST_SKIP() << "no process-id namespaces here";
    }
    // "1 1 (sh) S ...": its own id, then its stat line, whose 22nd field is the start time.
    std::istringstream fields(line);
    int own = 0;
    std::string field;
    fields >> own;
    for (int i = 1; i <= 21; ++i) fields >> field;
    unsigned long long start = 0;
    fields >> start;
    EXPECT_EQ(own, 1);
    const std::vector<int> found = desktop::OuterProcessIds(own, start);
    const int outer = found.empty() ? 0 : found.front();
    EXPECT_GT(outer, 1);
    EXPECT_EQ(desktop::ProcessStartTime(outer), start);
    std::ifstream status("/proc/" + std::to_string(outer) + "/status");
    std::string nspid;
    while (std::getline(status, nspid) && nspid.rfind("NSpid:", 0) != 0) {
    }
    EXPECT_EQ(nspid, "NSpid:\t" + std::to_string(outer) + "\t1");
    if (outer > 1) ::kill(outer, SIGKILL);
    ::kill(child, SIGKILL);
    g_spawn_close_pid(child);
}

// The memory each site shows is its own web process's, as /proc has it.
TEST_F(Recovery, EachSiteShowsTheMemoryOfItsOwnWebProcess) {
    Start({"/a", "/b"});
    ASSERT_TRUE(guitest::WaitFor([&] { return Shows(0, "A") && Shows(1, "B"); }, 20));
    ASSERT_TRUE(guitest::WaitFor([&] { return B(0).WebProcessId() > 0 && B(1).WebProcessId() > 0; }, 10));
    EXPECT_NE(B(0).WebProcessId(), B(1).WebProcessId());
    for (int i = 0; i < 2; ++i) {
        const int pid = B(i).WebProcessId();
        EXPECT_TRUE(desktop::IsWebProcess(pid)) << pid;
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        long long size = 0, resident = 0;
        statm >> size >> resident;
        const long long proc = resident * sysconf(_SC_PAGESIZE);
        EXPECT_GT(proc, 20ll << 20) << "a web process holds tens of MB";
        EXPECT_NEAR(double(B(i).ProcessMemory()), double(proc), double(proc) * 0.25) << i;
    }
}

// An address the engine cannot show ("The URL can't be shown") is a site in
// trouble like a server that is down, before and after each retry.
TEST_F(Recovery, AnAddressTheEngineCannotShowIsASiteInTrouble) {
    Start({"/a", "nosuch-scheme://thing/", "about:nosuchpage"});
    ASSERT_TRUE(guitest::WaitFor([&] { return main->Sites().Health(1).InTrouble(); }, 20));
    for (int retry = 0; retry < 2; ++retry) {
        const int failures = main->Sites().Health(1).Failures();
        skipped += 60 * 1000;  // the next try is due
        ASSERT_TRUE(guitest::WaitFor([&] { return main->Sites().Health(1).Failures() > failures; }, 20)) << retry;
        guitest::Pump(1000);
        EXPECT_TRUE(main->Sites().Health(1).InTrouble()) << retry;
        EXPECT_TRUE(Warning(1));
    }
    EXPECT_FALSE(main->Sites().Health(0).InTrouble());
    EXPECT_TRUE(main->Sites().Health(2).InTrouble());
}

TEST_F(Recovery, AHungPageIsEndedAndLoadedAgain) {
    Start({"/hang"});
    ASSERT_TRUE(guitest::WaitFor([&] { return server.Requests("/hang") == 1 && !B(0).Busy(); }, 20));
    // Nobody touches the program: the regular question to every page finds
    // this one silent.
    ASSERT_TRUE(guitest::WaitFor([&] { return server.Requests("/hang") >= 2; }, 30));
    EXPECT_EQ(main->Sites().Health(0).LastEndReason(), web::Browser::EndReason::EndedByUs);
}

// Loads the engine never reports on: an address on a port of its blocked
// list, which it quietly replaces with an empty page, and a server that
// takes the connection and never answers. Both fail, are retried as any
// unreachable site is, and the page says why in place of an empty one.
TEST_F(Recovery, ALoadTheEngineNeverMakesOrThatNeverEndsIsAFailure) {
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(silent, 16);  // connections are taken, and never read
    const std::string silentUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    setenv("TC_LOAD_TIMEOUT_SECONDS", "3", 1);
    Start({"http://127.0.0.1:6000/", silentUrl, "/a"});
    struct Case {
        int site;
        std::string address, failure;
    };
    const Case cases[] = {
        {0, "http://127.0.0.1:6000/", "unreachable: Not allowed to use restricted network port"},
        {1, silentUrl, "unreachable: No answer within 3 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(guitest::WaitFor([&] { return main->Sites().Health(c.site).InTrouble(); }, 20));
        EXPECT_EQ(main->Sites().Health(c.site).LastFailure(), c.failure);
        EXPECT_TRUE(guitest::WaitFor([&] { return Shows(c.site, "This page cannot be shown"); }, 10))
            << B(c.site).LocationName();
        EXPECT_EQ(B(c.site).LocationURL(), c.address);  // not about:blank
        EXPECT_TRUE(Warning(c.site));
        // Tried again when due, and failing again.
        const int failures = main->Sites().Health(c.site).Failures();
        skipped += 60 * 1000;
        EXPECT_TRUE(guitest::WaitFor([&] { return main->Sites().Health(c.site).Failures() > failures; }, 20));
        EXPECT_TRUE(main->Sites().Health(c.site).InTrouble());
    }
    EXPECT_TRUE(guitest::WaitFor([&] { return Shows(2, "A"); }, 20));
    EXPECT_FALSE(main->Sites().Health(2).InTrouble());
    unsetenv("TC_LOAD_TIMEOUT_SECONDS");
    ::close(silent);
}
