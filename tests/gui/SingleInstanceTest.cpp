// The running instance's activation socket: a private folder, one short
// request from the same user, and a main loop that never waits on a peer.
#include "GuiTest.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

class Instance : public ::testing::Test {
protected:
    std::string runtime;
    std::unique_ptr<platform::SingleInstance> instance;
    int activations = 0;

    void SetUp() override {
        char pattern[] = "/tmp/tc-run-XXXXXX";
        runtime = mkdtemp(pattern);
        wxSetEnv("XDG_RUNTIME_DIR", wxString::FromUTF8(runtime));
        instance = std::make_unique<platform::SingleInstance>();
        ASSERT_TRUE(instance->Acquire());
        instance->Listen([this] { ++activations; });
    }
    void TearDown() override {
        instance.reset();
        std::string command = "rm -rf " + runtime;
        ASSERT_EQ(system(command.c_str()), 0);
    }
    int Connect() {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, instance->SocketPath().utf8_string().c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Whether the instance has closed its end (it read to its end or gave up).
    static bool ClosedByInstance(int fd) {
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    }
};

}  // namespace

TEST_F(Instance, LivesInAFolderOnlyThisUserCanEnter) {
    struct stat st {};
    ASSERT_EQ(::stat(instance->Folder().utf8_string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(Instance, OneShortActivateRequestAndNothingElse) {
    const struct {
        std::string sent;
        int activations;
    } cases[] = {
        {"activate\n", 1},
        {"activate\nactivate\n", 0},
        {"hello\n", 0},
        {"activat", 0},
        {std::string(5000, 'a'), 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        activations = 0;
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        if (!c.sent.empty()) ::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(guitest::WaitFor([&] { return ClosedByInstance(fd); }, 5)) << c.sent.substr(0, 20);
        guitest::Pump(20);
        EXPECT_EQ(activations, c.activations) << c.sent.substr(0, 20);
        ::close(fd);
    }
}

TEST_F(Instance, ASilentPeerNeverHoldsTheWindowUp) {
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    // The loop keeps running while the peer says nothing ...
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(50);
    guitest::Pump(500);
    EXPECT_GE(ticks, 5);
    // ... and the instance gives up on it after two seconds.
    EXPECT_TRUE(guitest::WaitFor([&] { return ClosedByInstance(fd); }, 4));
    ::close(fd);
    EXPECT_EQ(activations, 0);
    // A request after that is still answered.
    const int second = Connect();
    ::send(second, "activate\n", 9, MSG_NOSIGNAL);
    EXPECT_TRUE(guitest::WaitFor([&] { return activations == 1; }, 5));
    ::close(second);
}

TEST_F(Instance, AnotherUserIsRefusedEvenWhereTheSocketIsReachable) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Open the folder and the socket up, as a careless setup might.
    ::chmod(runtime.c_str(), 0755);
    ::chmod(instance->Folder().utf8_string().c_str(), 0755);
    ::chmod(instance->SocketPath().utf8_string().c_str(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        const int fd = Connect();
        if (fd < 0) _exit(2);
        ::send(fd, "activate\n", 9, MSG_NOSIGNAL);
        ::close(fd);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
    guitest::Pump(500);
    EXPECT_EQ(activations, 0);
}
