// The screenshot methods of the control interface. Neither waits in the main
// loop: the picture comes later, and the file descriptor is written to
// without blocking, however slowly its reader reads.
#include "desktop/ControlBusScreenshot.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace desktop {

namespace {

// A reader that takes longer than this for the picture gets an error.
constexpr guint kWriteTimeoutMs = 5000;

void ReturnFailed(GDBusMethodInvocation* invocation, const std::string& message) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, message.c_str());
}

// write() that fails with EPIPE, instead of ending the program with SIGPIPE,
// when the reader has gone: the signal is held back on this thread for the
// write, and one the write raised is taken back before it is let through.
// Ignoring SIGPIPE for the whole process instead would pass that on to every
// program started from here.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSignal, before, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        const struct timespec now = {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

// One picture on its way to a file descriptor, written as the reader takes
// it; returns the call and ends itself when all is written, the write fails
// or the reader takes too long.
struct PictureWrite {
    GDBusMethodInvocation* invocation = nullptr;
    int fd = -1;
    std::string png;
    size_t done = 0;
    guint watch = 0;
    guint timeout = 0;

    ~PictureWrite() {
        if (watch) g_source_remove(watch);
        if (timeout) g_source_remove(timeout);
        ::close(fd);
    }

    void Finish(const std::string& error) {
        if (error.empty()) g_dbus_method_invocation_return_value(invocation, nullptr);
        else ReturnFailed(invocation, error);
        delete this;
    }

    static gboolean OnTimeout(gpointer data) {
        auto* write = static_cast<PictureWrite*>(data);
        write->timeout = 0;
        write->Finish("The picture was not read within 5 seconds.");
        return G_SOURCE_REMOVE;
    }

    static gboolean OnWritable(gint, GIOCondition, gpointer data) {
        auto* write = static_cast<PictureWrite*>(data);
        while (write->done < write->png.size()) {
            const ssize_t n =
                WriteWithoutSigpipe(write->fd, write->png.data() + write->done, write->png.size() - write->done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            if (n < 0) {
                write->watch = 0;
                write->Finish(std::string("The picture could not be written: ") + g_strerror(errno) + ".");
                return G_SOURCE_REMOVE;
            }
            write->done += size_t(n);
        }
        write->watch = 0;
        write->Finish(std::string());
        return G_SOURCE_REMOVE;
    }
};

// The caller's file descriptor, ours to write to and close. It is switched to
// non-blocking writes: a blocking write of more than a pipe holds would stop
// the main loop until the reader reads.
int CallerFile(GDBusMethodInvocation* invocation, gint32 handle, std::string* why) {
    GUnixFDList* fds = g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
    GError* error = nullptr;
    const int fd = fds ? g_unix_fd_list_get(fds, handle, &error) : -1;
    if (fd < 0) {
        *why = std::string("No file descriptor came with the call") + (error ? std::string(": ") + error->message : "");
        if (error) g_error_free(error);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
        ::close(fd);
        *why = "The file descriptor is open for reading only.";
        return -1;
    }
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

void WritePicture(GDBusMethodInvocation* invocation, int fd, const Screenshot& picture) {
    if (!picture.error.empty()) {
        ReturnFailed(invocation, picture.error);
        ::close(fd);
        return;
    }
    auto* write = new PictureWrite;
    write->invocation = invocation;
    write->fd = fd;
    write->png = picture.png;
    write->timeout = g_timeout_add(kWriteTimeoutMs, &PictureWrite::OnTimeout, write);
    write->watch = g_unix_fd_add(fd, G_IO_OUT, &PictureWrite::OnWritable, write);
}

// Screens count from 1 here, as the methods taking a screen first count them.
void ReturnNoScreen(GDBusMethodInvocation* invocation, guint32 screen, int count) {
    const std::string there = count == 1 ? "there is only screen 1" : "the screens are 1 to " + std::to_string(count);
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "There is no screen %u: %s.", screen, there.c_str());
}

void ReturnPicture(GDBusMethodInvocation* invocation, const Screenshot& picture) {
    if (picture.error.empty()) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, picture.png.data(), picture.png.size(), 1);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&bytes, 1));
    } else {
        ReturnFailed(invocation, picture.error);
    }
}

}  // namespace

bool AnswerScreenshotCall(ControlTarget& target, const std::string& method, GVariant* parameters,
                          GDBusMethodInvocation* invocation) {
    const bool toFile = method == "WriteScreenshot";
    if (!toFile && method != "Screenshot") return false;
    guint32 screen = 0;
    gint32 handle = -1;
    if (toFile) g_variant_get(parameters, "(uh)", &screen, &handle);
    else g_variant_get(parameters, "(u)", &screen);
    if (screen == 0 || screen > guint32(target.ScreenCount())) {
        ReturnNoScreen(invocation, screen, target.ScreenCount());
        return true;
    }
    std::string why;
    const int fd = toFile ? CallerFile(invocation, handle, &why) : -1;
    if (toFile && fd < 0) {
        ReturnFailed(invocation, why);
        return true;
    }
    // Each return takes the invocation, which the call handed to us.
    target.TakeScreenshot(int(screen) - 1, [invocation, fd](const Screenshot& picture) {
        if (fd >= 0) WritePicture(invocation, fd, picture);
        else ReturnPicture(invocation, picture);
    });
    return true;
}

}  // namespace desktop
