// The socket a D-Bus address names, and whether the bus behind it has ended
// (an accessibility bus left named after its session ended).
#include "desktop/BusAddress.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(BusAddress, TheSocketOfTheFirstEntryThatNamesOneByItsPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"unix:path=/run/user/1000/at-spi/bus,guid=0123", "/run/user/1000/at-spi/bus"},
        {"unix:path=/run/user/1000/at-spi/bus", "/run/user/1000/at-spi/bus"},
        {"unix:guid=0123,path=/tmp/bus", "/tmp/bus"},
        {"unix:path=/tmp/with%20space", "/tmp/with space"},
        {"unix:abstract=/tmp/dbus-x;unix:path=/tmp/second", "/tmp/second"},
        {"unix:abstract=/tmp/dbus-x,guid=1", ""},
        {"tcp:host=localhost,port=1234", ""},
        {"", ""},
    };
    for (const auto& [address, path] : cases) EXPECT_EQ(desktop::BusSocketPath(address), path) << address;
}

TEST(BusAddress, ABusIsGoneOnlyWhenItsSocketIsNotThere) {
    char folder[] = "/tmp/tc-bus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socketPath = std::string(folder) + "/bus";
    // A socket left behind by a bus that ended is still there: the sandbox can bind it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    socketPath.copy(where.sun_path, sizeof where.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    close(fd);
    const std::pair<std::string, bool> cases[] = {
        {"unix:path=" + socketPath, false},
        {"unix:path=" + std::string(folder) + "/gone", true},
        {"unix:path=/tmp/tc-no-such-folder/at-spi/bus,guid=1", true},
        {"unix:abstract=/tmp/dbus-gone", false},  // cannot be told from outside
        {"", false},
    };
    for (const auto& [address, gone] : cases) EXPECT_EQ(desktop::BusSocketGone(address), gone) << address;
    unlink(socketPath.c_str());
    rmdir(folder);
}

}  // namespace
