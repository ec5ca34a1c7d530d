// The notices to the service manager, received on a datagram socket the test
// binds itself and names in NOTIFY_SOCKET, as systemd would.
#include "common/MainLoop.h"
#include "common/LogCapture.h"
#include "desktop/ServiceNotifier.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The service manager's end: a bound datagram socket and its environment.
class ServiceManager {
public:
    // Binding creates a file at the path, in a new folder of its own so that tests do not meet.
    // The path has 28 characters and fits sun_path.
    ServiceManager() {
        char pattern[] = "/tmp/tc-notify-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_path = m_folder + "/notify";
        // A datagram socket keeps each notice a separate message, and non-blocking mode lets
        // Received stop when the queue is empty instead of waiting.
        m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        // A constructor cannot use the ASSERT macros, and without the socket the tests would have
        // nothing to check, so the program ends.
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    }
    ~ServiceManager() {
        close(m_socket);
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
        // The environment belongs to the whole process, so what one test set would reach the next.
        // Some tests rely on WATCHDOG_PID being unset.
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) unsetenv(name);
    }
    const std::string& Path() const { return m_path; }
    // Every datagram that has arrived, in order.
    std::vector<std::string> Received() {
        // Reading takes the messages off the socket, so a second call returns only what has
        // arrived since the first.
        std::vector<std::string> messages;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
            if (n < 0) break;
            messages.emplace_back(buffer, size_t(n));
        }
        return messages;
    }

private:
    std::string m_folder, m_path;
    int m_socket = -1;
};

// Counts whole messages that are equal to the text, not messages that contain it.
long Count(const std::vector<std::string>& messages, const std::string& message) {
    return std::count(messages.begin(), messages.end(), message);
}

TEST(ServiceNotifier, TellsTheServiceManagerReadyStatusWatchdogAndStopping) {
    ServiceManager manager;
    setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
    // In microseconds: 1000000 is 1 s, and the notices go out at half of that, every 500 ms.
    setenv("WATCHDOG_USEC", "1000000", 1);
    setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
    testlog::Clear();
    {
        desktop::ServiceNotifier notifier;
        EXPECT_EQ(notifier.WatchdogMilliseconds(), 500u);
        notifier.Ready();
        notifier.Status("3 sites, 3 loaded");
        notifier.Status("3 sites, 3 loaded");  // unchanged: not sent again
        notifier.Status("3 sites, 2 loaded, 1 unreachable");
        // Long enough for notices at about 500, 1000 and 1500 ms, and short of the fourth at 2000
        // ms.
        testloop::Run(1600);
        notifier.Stopping();
    }
    // The service manager listens: it is told.
    const std::vector<std::string> received = manager.Received();
    // Stops the test if too little came, before front() and back() are used on what could be an
    // empty list.
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received.front(), "READY=1");
    EXPECT_EQ(Count(received, "STATUS=3 sites, 3 loaded"), 1);
    EXPECT_EQ(Count(received, "STATUS=3 sites, 2 loaded, 1 unreachable"), 1);
    EXPECT_EQ(received.back(), "STOPPING=1");
    // Every 500 ms for 1.6 s: three, fewer on a busy machine, never more.
    const long watchdog = Count(received, "WATCHDOG=1");
    EXPECT_GE(watchdog, 2);
    EXPECT_LE(watchdog, 3);
    // The 4 are READY, two STATUS and STOPPING. With three watchdog notices the total is 7, so an
    // unexpected message of another kind fails here.
    EXPECT_EQ(received.size(), 4u + size_t(watchdog));
    EXPECT_EQ(testlog::Lines(), std::vector<std::string>{});
}

TEST(ServiceNotifier, AStuckMainLoopSendsNoWatchdogNoticeAndANestedOneDoes) {
    ServiceManager manager;
    setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
    setenv("WATCHDOG_USEC", "1000000", 1);
    desktop::ServiceNotifier notifier;
    ASSERT_EQ(notifier.WatchdogMilliseconds(), 500u);
    // The watchdog notice has to prove that the main loop turns, so over 1200 ms without an
    // iteration, more than two intervals, none may be sent.
    g_usleep(1200 * 1000);  // the loop does not turn
    EXPECT_EQ(Count(manager.Received(), "WATCHDOG=1"), 0);
    // A dialog's or a menu's loop, run from inside a handler of the main loop.
    struct Nested {
        // Carries the manager into the idle handler and the count back out, as a GLib callback has
        // only one pointer for its data.
        long count = 0;
        ServiceManager* manager;
    } nested{0, &manager};
    GMainLoop* outer = g_main_loop_new(nullptr, FALSE);
    g_idle_add(
        [](gpointer data) {
            // Turns the loop from within a handler the outer loop is still waiting for. The
            // watchdog must go on here, or a dialog left open would look like a hang.
            testloop::Run(1200);
            static_cast<Nested*>(data)->count = Count(static_cast<Nested*>(data)->manager->Received(), "WATCHDOG=1");
            return G_SOURCE_REMOVE;
        },
        &nested);
    g_timeout_add(
        10,
        [](gpointer loop) {
            // This falls due while the nested loop is running. It only marks the outer loop as
            // finished; g_main_loop_run returns after the idle handler has come to its end.
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        outer);
    g_main_loop_run(outer);
    g_main_loop_unref(outer);
    EXPECT_GE(nested.count, 2);
}

// One row of environment variables with what is expected of them. A variable a row does not set
// stays unset.
struct Environment {
    const char* what;
    bool socket;       // NOTIFY_SOCKET names the test's socket
    const char* usec;  // WATCHDOG_USEC, or null
    bool otherPid;     // WATCHDOG_PID names another process
    bool expectWatchdog;
    bool expectAnything;
};

class ServiceNotifierEnvironment : public ::testing::TestWithParam<Environment> {};

TEST_P(ServiceNotifierEnvironment, SendsOnlyWhatTheServiceManagerAskedFor) {
    const Environment& e = GetParam();
    ServiceManager manager;
    if (e.socket) setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
    if (e.usec) setenv("WATCHDOG_USEC", e.usec, 1);
    // Any number other than this process's own will do; whether such a process exists does not
    // matter.
    if (e.otherPid) setenv("WATCHDOG_PID", std::to_string(getpid() + 1).c_str(), 1);
    testlog::Clear();
    {
        desktop::ServiceNotifier notifier;
        // An interval of 0 means that no watchdog notices are sent.
        EXPECT_EQ(notifier.WatchdogMilliseconds() > 0, e.expectWatchdog);
        notifier.Ready();
        notifier.Status("1 site, 1 loaded");
        // Longer than one 500 ms interval, so a watchdog that is on shows at least one notice.
        testloop::Run(700);
        notifier.Stopping();
    }
    const std::vector<std::string> received = manager.Received();
    EXPECT_EQ(!received.empty(), e.socket) << e.what;  // told only where it listens
    EXPECT_EQ(!received.empty(), e.expectAnything) << e.what;
    EXPECT_EQ(Count(received, "WATCHDOG=1") > 0, e.expectWatchdog) << e.what;
    // A missing or foreign setting is an ordinary way to be started, so none of the cases may log
    // anything.
    EXPECT_EQ(testlog::Lines(), std::vector<std::string>{}) << e.what;
}

// A watchdog needs both a socket and an interval, and a WATCHDOG_PID, where set, must be this
// process. The last case leaves it unset, which counts as meant for this process.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceNotifierEnvironment,
    ::testing::Values(Environment{"no NOTIFY_SOCKET", false, nullptr, false, false, false},
                      Environment{"no NOTIFY_SOCKET, watchdog asked", false, "1000000", false, false, false},
                      Environment{"no WATCHDOG_USEC", true, nullptr, false, false, true},
                      Environment{"watchdog for another process", true, "1000000", true, false, true},
                      Environment{"watchdog for this process", true, "1000000", false, true, true}));

struct Interval {
    const char* usec;    // WATCHDOG_USEC
    guint milliseconds;  // the pace of the notices
    bool logged;         // a line says the interval was raised
};

class WatchdogInterval : public ::testing::TestWithParam<Interval> {};

TEST_P(WatchdogInterval, IsAtLeastOneSecondAndARaiseIsLogged) {
    const Interval& interval = GetParam();
    ServiceManager manager;
    setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
    setenv("WATCHDOG_USEC", interval.usec, 1);
    testlog::Clear();
    {
        desktop::ServiceNotifier notifier;
        // Half the interval, after raising it to at least 1 s: 2000 microseconds become 1 s and
        // give 500 ms, while 4000000 stay 4 s and give 2000 ms.
        EXPECT_EQ(notifier.WatchdogMilliseconds(), interval.milliseconds);
        // The upper bound checked below follows from this time: 1200 / 500 allows two notices, and
        // 1200 / 2000 allows none.
        testloop::Run(1200);
    }
    if (interval.logged) {
        EXPECT_EQ(testlog::Lines(), std::vector<std::string>{"WATCHDOG_USEC=" + std::string(interval.usec) +
                                                             " is less than 1 s; the watchdog interval is taken as 1 s "
                                                             "(a notice every 500 ms)."});
    } else {
        EXPECT_EQ(testlog::Lines(), std::vector<std::string>{});
    }
    // At the pace set, not as often as asked.
    EXPECT_LE(Count(manager.Received(), "WATCHDOG=1"), long(1200 / interval.milliseconds));
}

// 999999 and 1000000 lie on either side of the limit: both give 500 ms, but only the first is
// raised and logged.
INSTANTIATE_TEST_SUITE_P(Intervals, WatchdogInterval,
                         ::testing::Values(Interval{"1", 500, true}, Interval{"2000", 500, true},
                                           Interval{"999999", 500, true}, Interval{"1000000", 500, false},
                                           Interval{"4000000", 2000, false}));

}  // namespace
