// The running instance's activation socket: a private folder, one short
// request from the same user, and a main loop that never waits on a peer.
#include "GuiTest.h"
#include "desktop/SingleInstance.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class Instance : public ::testing::Test {
protected:
    std::string runtime;
    std::unique_ptr<desktop::SingleInstance> instance;
    int activations = 0;

    void SetUp() override {
        char pattern[] = "/tmp/tc-run-XXXXXX";
        runtime = mkdtemp(pattern);
        wxSetEnv("XDG_RUNTIME_DIR", wxString::FromUTF8(runtime));
        instance = std::make_unique<desktop::SingleInstance>();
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

namespace {

std::string MakeTemp(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    return mkdtemp(pattern.data());
}

void RemoveAll(const std::string& path) {
    std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 07777) == 0700;
}

// A second start of the same executable, in a process of its own: true when
// it found the first one running and asked it to come to the front.
bool SecondStartActivatesTheFirst() {
    const pid_t child = ::fork();
    if (child == 0) {
        desktop::SingleInstance second;
        if (second.Acquire()) _exit(2);
        _exit(second.ActivateRunning() ? 0 : 3);
    }
    int status = -1;
    // The first instance answers from the main loop, so keep it running.
    guitest::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How a folder is made unfit: a link to a folder elsewhere, a folder open to
// others, a folder of another user.
enum class Unfit { Link, Open, Others };

// Makes the unfit thing at `path`; returns the folder it really is.
std::string MakeUnfit(Unfit how, const std::string& path, const std::string& elsewhere) {
    switch (how) {
        case Unfit::Link:
            ::mkdir(elsewhere.c_str(), 0700);
            EXPECT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
            return elsewhere;
        case Unfit::Open:
            ::mkdir(path.c_str(), 0700);
            ::chmod(path.c_str(), 0755);
            return path;
        case Unfit::Others:
            ::mkdir(path.c_str(), 0700);
            EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            return path;
    }
    return path;
}

std::string InRuntime(const std::string&, const std::string& runtime) { return runtime + "/tabcarousel"; }
std::string InCache(const std::string& home, const std::string&) {
    const std::string folder = home + "/.cache/tabcarousel";
    EXPECT_EQ(system(("mkdir -p '" + folder + "' && chmod 700 '" + folder + "'").c_str()), 0);
    return folder + "/run";
}

bool IsEmptyFolder(const std::string& path) {
    const std::string command = "test -d '" + path + "' && test -z \"$(ls -A '" + path + "')\"";
    return system(command.c_str()) == 0;
}

}  // namespace

// Without a runtime folder the lock once lived in /tmp, where another user
// could make the folder first and so defeat the check; a folder of this user
// is now used, and any folder that is not wholly this user's is passed over.
TEST(InstanceFolder, AFolderMadeUnfitBeforehandIsNotUsedAndOneCopyStillRuns) {
    const struct {
        const char* what;
        std::string (*place)(const std::string& home, const std::string& runtime);
        Unfit how;
        bool runtimeSet;
    } cases[] = {
        {"runtime folder as a link", InRuntime, Unfit::Link, true},
        {"runtime folder open to others", InRuntime, Unfit::Open, true},
        {"runtime folder of another user", InRuntime, Unfit::Others, true},
        {"cache folder as a link", InCache, Unfit::Link, false},
        {"cache folder open to others", InCache, Unfit::Open, false},
        {"cache folder of another user", InCache, Unfit::Others, false},
    };
    wxString savedHome, savedRuntime, savedCache;
    const bool hadHome = wxGetEnv("HOME", &savedHome);
    const bool hadRuntime = wxGetEnv("XDG_RUNTIME_DIR", &savedRuntime);
    const bool hadCache = wxGetEnv("XDG_CACHE_HOME", &savedCache);
    for (const auto& c : cases) {
        if (c.how == Unfit::Others && ::getuid() != 0) continue;  // only root can act for another user
        const std::string home = MakeTemp("tc-home");
        const std::string runtime = MakeTemp("tc-run");
        const std::string elsewhere = MakeTemp("tc-elsewhere");
        wxSetEnv("HOME", wxString::FromUTF8(home));
        wxUnsetEnv("XDG_CACHE_HOME");
        if (c.runtimeSet) wxSetEnv("XDG_RUNTIME_DIR", wxString::FromUTF8(runtime));
        else wxUnsetEnv("XDG_RUNTIME_DIR");
        const std::string path = c.place(home, runtime);
        struct stat existing {};
        const bool madeHere = ::lstat(path.c_str(), &existing) != 0;
        const std::string refused = madeHere ? MakeUnfit(c.how, path, elsewhere + "/folder") : std::string();
        {
            int activations = 0;
            desktop::SingleInstance first;
            EXPECT_NE(first.Folder().utf8_string(), path) << c.what;
            EXPECT_TRUE(IsPrivateFolder(first.Folder().utf8_string())) << c.what << ": " << first.Folder();
            ASSERT_TRUE(first.Acquire()) << c.what;
            first.Listen([&] { ++activations; });
            EXPECT_TRUE(SecondStartActivatesTheFirst()) << c.what;
            EXPECT_TRUE(guitest::WaitFor([&] { return activations == 1; }, 5)) << c.what;
            // Neither the lock nor the socket went into the unfit folder.
            if (madeHere) {
                EXPECT_TRUE(IsEmptyFolder(refused)) << c.what;
            }
        }
        if (madeHere) {
            ::unlink(path.c_str());
            RemoveAll(path);
        }
        for (const std::string& folder : {home, runtime, elsewhere}) RemoveAll(folder);
    }
    if (hadHome) wxSetEnv("HOME", savedHome);
    if (hadRuntime) wxSetEnv("XDG_RUNTIME_DIR", savedRuntime);
    else wxUnsetEnv("XDG_RUNTIME_DIR");
    if (hadCache) wxSetEnv("XDG_CACHE_HOME", savedCache);
}

// Without a runtime folder the lock once lived in /tmp; now it lives in the
// user's own cache folder, and nothing is made in /tmp.
TEST(InstanceFolder, WithoutARuntimeFolderTheLockLivesInTheUsersCache) {
    const std::string shared = "/tmp/tabcarousel-" + std::to_string(::getuid());
    struct stat st {};
    const bool sharedThere = ::lstat(shared.c_str(), &st) == 0;
    wxString savedHome, savedRuntime, savedCache;
    const bool hadHome = wxGetEnv("HOME", &savedHome);
    const bool hadRuntime = wxGetEnv("XDG_RUNTIME_DIR", &savedRuntime);
    const bool hadCache = wxGetEnv("XDG_CACHE_HOME", &savedCache);
    const std::string home = MakeTemp("tc-home");
    wxSetEnv("HOME", wxString::FromUTF8(home));
    wxUnsetEnv("XDG_RUNTIME_DIR");
    wxUnsetEnv("XDG_CACHE_HOME");
    {
        desktop::SingleInstance first;
        EXPECT_EQ(first.Folder().utf8_string(), home + "/.cache/tabcarousel/run");
        ASSERT_TRUE(first.Acquire());
        int activations = 0;
        first.Listen([&] { ++activations; });
        EXPECT_TRUE(SecondStartActivatesTheFirst());
        EXPECT_TRUE(guitest::WaitFor([&] { return activations == 1; }, 10));
    }
    EXPECT_EQ(::lstat(shared.c_str(), &st) == 0, sharedThere) << shared;
    RemoveAll(home);
    if (hadHome) wxSetEnv("HOME", savedHome);
    if (hadRuntime) wxSetEnv("XDG_RUNTIME_DIR", savedRuntime);
    if (hadCache) wxSetEnv("XDG_CACHE_HOME", savedCache);
}

TEST_F(Instance, OneShortActivateRequestAndNothingElse) {
    const struct {
        std::string sent;
        int activations;
    } cases[] = {
        {"activate\n", 1}, {"activate\nactivate\n", 0}, {"hello\n", 0},
        {"activat", 0},    {std::string(5000, 'a'), 0}, {"", 0},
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
    EXPECT_TRUE(guitest::WaitFor([&] { return ticks >= 5; }, 10)) << ticks;
    // ... and the instance gives up on it (after two seconds).
    EXPECT_TRUE(guitest::WaitFor([&] { return ClosedByInstance(fd); }, 10));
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
