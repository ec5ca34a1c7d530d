// The screenshot methods of the control interface on a session bus of the
// test's own: the PNG bytes returned, the picture written to a file
// descriptor (the command line's way, through a file renamed into place),
// a reader that reads slowly while the main loop serves on, and the errors.
#include "common/TempFolder.h"
#include "common/FakeControlTarget.h"
#include "desktop/ControlBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using desktop::ControlBus;
using testcontrol::FakeTarget;
using testcontrol::TakeRemoteError;
using testcontrol::WhileServing;

using testfolder::FolderEntries;

namespace {

// The same string serves as bus name and as interface name in the calls below. kPath is worked out
// from it and must stay after it, since constants in one file are initialised in order.
const std::string kName = TC_APP_ID;
const std::string kPath = desktop::RemoteObjectPath(kName);

// A call fills either the picture or the error fields. A method that succeeds without returning
// bytes leaves all three empty.
struct Reply {
    std::string png;
    std::string errorName;
    std::string errorText;
};

// A call from another connection, with a file descriptor when `fd` >= 0.
Reply Call(const char* method, GVariant* parameters, int fd = -1) {
    // The ControlBus under test lives in this process and needs its main loop to answer. A
    // blocking call made directly on that loop's thread would wait for an answer the same thread
    // had to give.
    return WhileServing([&] {
        Reply reply;
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GUnixFDList* fds = fd >= 0 ? g_unix_fd_list_new() : nullptr;
        // The list takes a duplicate of the descriptor, so the caller still owns `fd` and has to
        // close it. It is the first entry, so the matching handle in `parameters` is 0.
        if (fds) g_unix_fd_list_append(fds, fd, nullptr);
        GError* error = nullptr;
        GVariant* value = g_dbus_connection_call_with_unix_fd_list_sync(
            connection, kName.c_str(), kPath.c_str(), kName.c_str(), method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
        // Only a reply of one byte array is taken as a picture; other replies, and the null value
        // of a failed call, leave `png` empty.
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE("(ay)"))) {
            GVariant* bytes = g_variant_get_child_value(value, 0);
            gsize size = 0;
            const void* data = g_variant_get_fixed_array(bytes, &size, 1);
            // Copied by length, because PNG data contains zero bytes, and before the variant that
            // owns the memory is released.
            reply.png.assign(static_cast<const char*>(data), size);
            g_variant_unref(bytes);
        }
        if (value) g_variant_unref(value);
        if (error) {
            TakeRemoteError(error, &reply.errorName, &reply.errorText);
        }
        if (fds) g_object_unref(fds);
        g_object_unref(connection);
        return reply;
    });
}

class ScreenshotBus : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a bus the set-up stops here and the test body does not run.
        ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        ASSERT_TRUE(control.Start(kName, target));
        // mkdtemp writes the chosen name into this buffer, so it has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/tc-shot-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override {
        // A folder can be removed only when empty, so the files go first.
        for (const std::string& name : FolderEntries(folder)) g_unlink((folder + "/" + name).c_str());
        g_rmdir(folder.c_str());
    }

    FakeTarget target;
    // Declared after `target`, so it is destroyed first and does not outlive the target it was
    // started with.
    ControlBus control;
    std::string folder;
};

}  // namespace

TEST_F(ScreenshotBus, ScreenshotReturnsThePicturesBytes) {
    const Reply reply = Call("Screenshot", g_variant_new("(u)", 1u));
    EXPECT_EQ(reply.errorText, "");
    EXPECT_EQ(reply.png, target.picture.png);
    EXPECT_EQ(target.pictures, 1);
}

TEST_F(ScreenshotBus, AScreenIsPicturedWhenTheDisplayHasIt) {
    struct Case {
        int screens;
        guint32 asked;
        std::string error;  // empty: pictured
    };
    // The cases lie on both sides of the range 1 to `screens`. 4000000000 does not fit a signed
    // 32-bit number: a conversion to int before the check would make it negative and spoil the
    // message.
    const Case cases[] = {
        {1, 1, ""},
        {1, 0, "There is no screen 0: there is only screen 1."},
        {1, 2, "There is no screen 2: there is only screen 1."},
        {2, 2, ""},
        {2, 3, "There is no screen 3: the screens are 1 to 2."},
        {3, 4000000000u, "There is no screen 4000000000: the screens are 1 to 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screens << " screens, screen " << c.asked);
        target.screens = c.screens;
        // Reset in each round so that a refused screen shows as -1. Otherwise the case of screen 2
        // of 2 would leave 1 behind and the refused screen 3 after it would seem to have been
        // pictured.
        target.pictured = -1;
        const Reply reply = Call("Screenshot", g_variant_new("(u)", c.asked));
        EXPECT_EQ(reply.errorText, c.error);
        EXPECT_EQ(reply.errorName, c.error.empty() ? "" : "org.freedesktop.DBus.Error.InvalidArgs");
        // The display counts its screens from 0.
        EXPECT_EQ(target.pictured, c.error.empty() ? int(c.asked) - 1 : -1);
    }
}

TEST_F(ScreenshotBus, APictureThatDidNotComeIsAnError) {
    // An empty picture with a text stands for a failure, and that text has to reach the caller
    // unchanged.
    target.picture = {"", "No picture came within 2 seconds."};
    const Reply late = Call("Screenshot", g_variant_new("(u)", 1u));
    EXPECT_EQ(late.errorName, "org.freedesktop.DBus.Error.Failed");
    EXPECT_EQ(late.errorText, "No picture came within 2 seconds.");
}

TEST_F(ScreenshotBus, TheCommandLineSavesThePictureWholeOrNotAtAll) {
    const std::string file = folder + "/shot.png";
    // Filled beforehand to show that a success clears the message.
    std::string message = "left over";
    EXPECT_EQ(WhileServing([&] { return desktop::SaveRemoteScreenshot(kName, 1, file, message); }), 0);
    EXPECT_EQ(message, "");
    gchar* saved = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents(file.c_str(), &saved, &size, nullptr));
    EXPECT_EQ(std::string(saved, size), target.picture.png);
    g_free(saved);
    // The saved file is alone in the folder, so the temporary file used on the way has not stayed
    // behind.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"shot.png"});

    struct Case {
        int screen;
        desktop::Screenshot picture;
        std::string message;
    };
    // One refusal comes from the screen number and one from the picture itself. Both must return
    // 1, leave no other.png or part of it, and keep the earlier shot.png.
    const Case cases[] = {
        {2, target.picture, "Tab Carousel has no screen 2."},
        {1, {"", "The window closed before its picture was taken."}, "The window closed before its picture was taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        target.picture = c.picture;
        const std::string other = folder + "/other.png";
        EXPECT_EQ(WhileServing([&] { return desktop::SaveRemoteScreenshot(kName, c.screen, other, message); }), 1);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"shot.png"});
    }
    // A folder that is not there: said, before the running copy is asked.
    const int pictures = target.pictures;
    // Called without WhileServing: nothing turns the main loop here, so the result must come from
    // the check of the folder and not from an answer of the running copy.
    EXPECT_EQ(desktop::SaveRemoteScreenshot(kName, 1, folder + "/gone/shot.png", message), 1);
    EXPECT_NE(message.find("cannot be saved as " + folder + "/gone/shot.png"), std::string::npos) << message;
    EXPECT_EQ(target.pictures, pictures);
}

TEST_F(ScreenshotBus, APipeReadSlowlyNeverStopsTheMainLoop) {
    // Far more than a pipe holds, so the writer must wait for the reader.
    target.picture.png.assign(4 * 1024 * 1024, 'p');
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::atomic<bool> answered{false};
    std::atomic<bool> written{false};
    std::string read;
    // The reader holds back until `answered` is set, so the picture cannot leave the pipe while
    // the other call is being made.
    std::thread reader([&] {
        // Nothing is read until the program has answered another call.
        while (!answered) g_usleep(10000);
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) read.append(buffer, size_t(n));
    });
    std::thread caller([&] {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GUnixFDList* fds = g_unix_fd_list_new();
        // The list holds its own duplicate, so the original is closed right after. The reader sees
        // the end of the data only when no writing end is left open.
        const gint handle = g_unix_fd_list_append(fds, ends[1], nullptr);
        ::close(ends[1]);
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            connection, kName.c_str(), kPath.c_str(), kName.c_str(), "WriteScreenshot",
            g_variant_new("(uh)", 1u, handle), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, nullptr);
        EXPECT_NE(reply, nullptr);
        if (reply) g_variant_unref(reply);
        // Also closes the list's duplicate of the writing end; while that stayed open, the
        // reader's loop would not end.
        g_object_unref(fds);
        g_object_unref(connection);
        // Set before the wake-up: the main thread sleeps inside a blocking iteration and looks at
        // `written` only after waking. In the other order it could wake, see false and sleep
        // again.
        written = true;
        g_main_context_wakeup(nullptr);
    });
    while (target.pictures == 0) g_main_context_iteration(nullptr, TRUE);
    // While the picture waits in the pipe, another call is answered.
    EXPECT_EQ(Call("Next", nullptr).errorText, "");
    answered = true;
    // The write ends once the reader has read it all.
    while (!written) g_main_context_iteration(nullptr, TRUE);
    // Both threads have to end before `read` is looked at, since it is a plain string the reader
    // appends to.
    caller.join();
    reader.join();
    EXPECT_EQ(read.size(), target.picture.png.size());
    // The fake notes Next here but not the screenshot, which is counted in `pictures`.
    EXPECT_EQ(target.calls, std::vector<std::string>{"Next"});
}

TEST_F(ScreenshotBus, AReaderThatWentAwayIsAnErrorAndNoSignalEndsTheProgram) {
    // Far more than a pipe holds, so that the write meets the closed end.
    target.picture.png.assign(1024 * 1024, 'p');
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ::close(ends[0]);
    // The 0 is the index into the descriptor list that Call builds, not a descriptor number. The
    // reading end is closed already, so the write fails with EPIPE, and the SIGPIPE that comes
    // with it would by default end the process.
    const Reply reply = Call("WriteScreenshot", g_variant_new("(uh)", 1u, 0), ends[1]);
    ::close(ends[1]);
    EXPECT_EQ(reply.errorName, "org.freedesktop.DBus.Error.Failed");
    EXPECT_EQ(reply.errorText, "The picture could not be written: Broken pipe.");
    // Still here, and still answering.
    EXPECT_EQ(Call("Next", nullptr).errorText, "");
}
