// The control interface's calling end: a later start of the program sends
// the running copy one command, or reads its sites and how they fare.
#include "desktop/ControlBus.h"

#include "desktop/ControlBusScreens.h"
#include "desktop/SessionBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace desktop {

namespace {
constexpr int kCallTimeoutMs = 5000;
constexpr char kNotRunning[] = "Tab Carousel is not running.";
std::string CallErrorText(GError* error, bool forSite, int index);

// The session bus, to reach the copy named `busName`; null with `message`
// saying why a person cannot reach it.
GDBusConnection* ConnectFor(const std::string& busName, std::string& message) {
    message.clear();
    if (!IsControlName(busName)) {
        message = "\"" + busName + "\" is not a D-Bus name.";
        return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* connection = ConnectSessionBus(&error);
    if (!connection) {
        g_error_free(error);
        message = kNotRunning;
    }
    return connection;
}
}  // namespace

int SendRemoteCommand(const std::string& busName, const RemoteCommand& command, std::string& message) {
    GDBusConnection* connection = ConnectFor(busName, message);
    if (!connection) return 1;
    GError* error = nullptr;
    GVariant* parameters = nullptr;
    switch (command.verb) {
        case RemoteVerb::Select:
        case RemoteVerb::Reload: parameters = g_variant_new("(i)", gint32(command.argument)); break;
        case RemoteVerb::Pause:
            parameters = g_variant_new("(u)", guint32(command.argument > 0 ? command.argument : 0));
            break;
        default: break;
    }
    // The one property set from the command line, for the first screen.
    const bool setFullScreen = command.verb == RemoteVerb::FullScreen && command.screen == 0;
    const char* method = RemoteMethodName(command.verb);
    if (command.screen > 0) {
        parameters = ScreenMethodParameters(command);
        method = ScreenMethodName(command.verb);
    }
    if (setFullScreen) parameters = g_variant_new("(ssv)", busName.c_str(), "FullScreen", g_variant_new_boolean(TRUE));
    // No auto-start: a command for a display that is not running does not
    // start one.
    GVariant* reply = g_dbus_connection_call_sync(connection, busName.c_str(), RemoteObjectPath(busName).c_str(),
                                                  setFullScreen ? "org.freedesktop.DBus.Properties" : busName.c_str(),
                                                  setFullScreen ? "Set" : method, parameters, G_VARIANT_TYPE_UNIT,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    CloseConnection(connection);
    if (reply) {
        g_variant_unref(reply);
        return 0;
    }
    const bool forSite = command.verb == RemoteVerb::Select || command.verb == RemoteVerb::Reload;
    message = CallErrorText(error, forSite && command.screen == 0, command.argument);
    g_error_free(error);
    return 1;
}

namespace {

// Why a call to the running copy failed, in words for the command line.
std::string CallErrorText(GError* error, bool forSite, int index) {
    std::string message;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        message = kNotRunning;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)) {
        message = "Tab Carousel did not answer within 5 seconds.";
    } else if (forSite && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
        // The command line counts sites from 1, as the tabs are read.
        message = "Tab Carousel has no site " + std::to_string(index + 1LL) + ".";
    } else {
        g_dbus_error_strip_remote_error(error);
        message = error->message;
    }
    return message;
}

// One property of the running copy; nullptr with `message` when it cannot be read.
GVariant* ReadProperty(GDBusConnection* connection, const std::string& busName, const char* property, const char* type,
                       std::string& message) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, busName.c_str(), RemoteObjectPath(busName).c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", busName.c_str(), property), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        message = CallErrorText(error, false, 0);
        g_error_free(error);
        return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE(type))) {
        message = std::string("Tab Carousel answered with a ") + property + " of another type.";
        g_variant_unref(value);
        return nullptr;
    }
    return value;
}

}  // namespace

int ReadRemoteStatus(const std::string& busName, std::vector<RemoteSite>& sites,
                     std::vector<RemoteSiteDetails>& details, std::string& message, bool* screenOn,
                     std::vector<RemoteScreen>* screens) {
    sites.clear();
    details.clear();
    GDBusConnection* connection = ConnectFor(busName, message);
    if (!connection) return 1;
    GVariant* siteList = ReadProperty(connection, busName, "Sites", "a(ss)", message);
    GVariant* healthList = siteList ? ReadProperty(connection, busName, "HealthDetails", "a(sxuxs)", message) : nullptr;
    // A copy of an earlier version has no Extras: its sites have none to tell.
    std::string none;
    GVariant* extras = healthList ? ReadProperty(connection, busName, "Extras", "as", none) : nullptr;
    GVariant* screen = healthList && screenOn ? ReadProperty(connection, busName, "ScreenOn", "b", none) : nullptr;
    if (screenOn) *screenOn = !screen || g_variant_get_boolean(screen);
    if (screen) g_variant_unref(screen);
    // Nor Screens: all its sites are on its one screen.
    GVariant* screenList =
        healthList && screens ? ReadProperty(connection, busName, "Screens", "a(saii)", none) : nullptr;
    CloseConnection(connection);
    if (screens) screens->clear();
    if (screenList) {
        *screens = ScreensFrom(screenList);
        g_variant_unref(screenList);
    }
    if (siteList) {
        GVariantIter iter;
        const gchar* title = nullptr;
        const gchar* address = nullptr;
        g_variant_iter_init(&iter, siteList);
        while (g_variant_iter_next(&iter, "(&s&s)", &title, &address)) sites.push_back({title, address});
        g_variant_unref(siteList);
    }
    if (!healthList) {
        sites.clear();
        return 1;
    }
    GVariantIter iter;
    const gchar* state = nullptr;
    const gchar* failure = nullptr;
    gint64 lastGood = 0, nextTry = 0;
    guint32 failures = 0;
    g_variant_iter_init(&iter, healthList);
    while (g_variant_iter_next(&iter, "(&sxux&s)", &state, &lastGood, &failures, &nextTry, &failure))
        details.push_back({state, lastGood, failures, nextTry, failure, ""});
    g_variant_unref(healthList);
    if (screens)
        for (size_t k = 0; k < screens->size(); ++k)
            for (int site : (*screens)[k].sites)
                if (site >= 0 && size_t(site) < details.size()) details[size_t(site)].screen = int(k + 1);
    if (!extras) return 0;
    const gchar* text = nullptr;
    g_variant_iter_init(&iter, extras);
    for (size_t i = 0; g_variant_iter_next(&iter, "&s", &text) && i < details.size(); ++i) details[i].extras = text;
    g_variant_unref(extras);
    return 0;
}

namespace {

// A file next to `path` for the picture to be written into, open for
// writing; -1 with `message` when none can be made.
int TemporaryFileBeside(const std::string& path, std::string* temporary, std::string& message) {
    *temporary = path + ".XXXXXX";
    const int fd = g_mkstemp_full(temporary->data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) message = "The picture cannot be saved as " + path + ": " + g_strerror(errno) + ".";
    return fd;
}

// The file takes the mode a new file of the user's gets, and its place.
bool KeepFile(int fd, const std::string& temporary, const std::string& path, std::string& message) {
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) message = "The picture cannot be saved as " + path + ": " + g_strerror(errno) + ".";
    return ok;
}

}  // namespace

int SaveRemoteScreenshot(const std::string& busName, int screen, const std::string& path, std::string& message) {
    message.clear();
    GError* error = nullptr;
    GDBusConnection* connection = IsControlName(busName) ? ConnectSessionBus(&error) : nullptr;
    if (!connection) {
        if (error) g_error_free(error);
        message = IsControlName(busName) ? kNotRunning : "\"" + busName + "\" is not a D-Bus name.";
        return 1;
    }
    std::string temporary;
    const int fd = TemporaryFileBeside(path, &temporary, message);
    if (fd < 0) {
        CloseConnection(connection);
        return 1;
    }
    // The list sends a copy of the descriptor: ours stays open for KeepFile.
    GUnixFDList* fds = g_unix_fd_list_new();
    const gint handle = g_unix_fd_list_append(fds, fd, nullptr);
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection, busName.c_str(), RemoteObjectPath(busName).c_str(), busName.c_str(), "WriteScreenshot",
        g_variant_new("(uh)", guint32(screen), handle), G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, fds, nullptr, nullptr, &error);
    g_object_unref(fds);
    CloseConnection(connection);
    if (reply) {
        g_variant_unref(reply);
        if (KeepFile(fd, temporary, path, message)) return 0;
    } else {
        close(fd);
        const bool noScreen = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS);
        message =
            noScreen ? "Tab Carousel has no screen " + std::to_string(screen) + "." : CallErrorText(error, false, 0);
        g_error_free(error);
    }
    g_unlink(temporary.c_str());
    return 1;
}

}  // namespace desktop
