// The one web context every page runs in: its web processes' memory limit
// and sandbox, the folders its sites keep data in, the settings of every
// view and the entries a page's context menu keeps.
#include "web/WebContext.h"

#include "desktop/Application.h"
#include "desktop/BusAddress.h"
#include "desktop/Log.h"
#include "web/Browser.h"
#include "web/ViewExtras.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace web {

int& MemoryLimit() {
    static int megabytes = 1024;  // 0 or less: the engine's own handling
    return megabytes;
}

void SetWebProcessMemoryLimit(int megabytes) { MemoryLimit() = megabytes; }

namespace {

WebKitWebContext* g_context = nullptr;

// The folder of the web process extension: beside the program in the build
// tree, under the library folder when installed, and for the test programs,
// which live elsewhere in the build tree, the build tree's own.
wxString WebExtensionsDirectory() {
    const wxString program = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    for (const wxString& folder :
         {program + "/webext", program + "/" + TC_WEBEXT_FROM_BINDIR, wxString(TC_WEBEXT_BUILD_DIR)}) {
        if (wxFileName::FileExists(folder + "/libtabcarousel-webext.so")) return wxFileName(folder + "/").GetPath();
    }
    return wxString();
}

// The program's folder under one of the user's base folders (data, cache),
// made private to the user: it holds the sites' cookies and storage.
// Empty when it cannot be made.
std::string PrivateFolder(const char* base) {
    const std::string folder = std::string(base) + "/Quillon/TabCarousel";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 || g_chmod(folder.c_str(), 0700) != 0) {
        desktop::Log(desktop::LogLevel::Warning,
                     wxString::Format("Website data cannot be kept in %s: %s", wxString::FromUTF8(folder),
                                      wxString::FromUTF8(g_strerror(errno))));
        return std::string();
    }
    return folder;
}

// Cookies, local storage and the cache outlive the program, so a site that
// needs a login keeps it across restarts: in the user's data and cache folders,
// cookies in an SQLite file. Where a folder cannot be made, nothing is kept.
WebKitWebsiteDataManager* WebsiteDataManager(std::string& cookies) {
    const std::string data = PrivateFolder(g_get_user_data_dir());
    const std::string cache = PrivateFolder(g_get_user_cache_dir());
    if (data.empty() || cache.empty()) return webkit_website_data_manager_new_ephemeral();
    cookies = data + "/cookies.sqlite";
    return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
}

// Whether the engine's sandbox can start here: bubblewrap must be able to make
// the namespaces the engine asks of it. Containers without user namespaces,
// and some run as root, cannot. Asked once, before the first web process.
// What the engine's sandbox needs of the session besides bubblewrap, or why
// it cannot have it: the engine binds the runtime folder's sockets (the bus
// proxy's, the Wayland display's) into the sandbox, and aborts the whole
// program when a web process cannot start there. Empty when all is well. A
// Wayland socket named by its full path inside the runtime folder is passed
// by its name, the form the engine can bind.
wxString SessionUnfitForSandbox() {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime ? runtime : "";
    if (!folder.empty()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return "its runtime folder " + wxString::FromUTF8(folder) + " is missing";
        if (!S_ISDIR(st.st_mode)) return "its runtime folder " + wxString::FromUTF8(folder) + " is not a folder";
        if (st.st_uid != ::getuid())
            return "its runtime folder " + wxString::FromUTF8(folder) + " belongs to another user";
        // Sockets live below it, as ".../webkitgtk/dbus-proxy-XXXXXX" and
        // the like, and a socket's path holds at most 107 bytes.
        if (folder.size() > 64)
            return "the path of its runtime folder is too long for sockets (" + wxString::Format("%zu", folder.size()) +
                   " characters, 64 at most)";
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    }
    const char* display = g_getenv("WAYLAND_DISPLAY");
    if (display && display[0] == '/') {
        const std::string path = display;
        const size_t slash = path.rfind('/');
        if (folder.empty() || path.substr(0, slash) != folder)
            return "the Wayland display " + wxString::FromUTF8(path) + " lies outside the runtime folder";
        g_setenv("WAYLAND_DISPLAY", path.substr(slash + 1).c_str(), TRUE);
    }
    return wxString();
}

bool SandboxWorks() {
    const wxString unfit = SessionUnfitForSandbox();
    if (!unfit.empty()) {
        desktop::Log(desktop::LogLevel::Warning, "Web pages run without the engine's sandbox: " + unfit + ".");
        return false;
    }
    const gchar* argv[] = {
        "/usr/bin/bwrap", "--ro-bind",         "/",         "/",    "--unshare-pid", "--unshare-ipc", "--unshare-uts",
        "--unshare-net",  "--die-with-parent", "/bin/true", nullptr};
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                  nullptr, nullptr, nullptr, &status, &error);
    wxString reason;
    if (!ran) {
        reason = wxString::FromUTF8(error->message);
        g_error_free(error);
    } else if (!g_spawn_check_wait_status(status, &error)) {
        reason = "bubblewrap cannot make its namespaces here";
        g_error_free(error);
    }
    if (reason.empty()) return true;
    desktop::Log(desktop::LogLevel::Warning, "Web pages run without the engine's sandbox: " + reason);
    return false;
}

}  // namespace

WebKitWebContext* SharedContext() {
    if (g_context) return g_context;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    if (MemoryLimit() > 0) {
        webkit_memory_pressure_settings_set_memory_limit(settings, guint(MemoryLimit()));
        // Ended at the limit itself; the engine frees what it can from half
        // of it on (its strict threshold). It checks every 30 seconds: a
        // shorter interval costs every page processor time all day.
        webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    }
    std::string cookies;
    WebKitWebsiteDataManager* data = WebsiteDataManager(cookies);
    g_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings,
                                                "website-data-manager", data, nullptr));
    g_object_unref(data);
    webkit_memory_pressure_settings_free(settings);
    // Each web process is shut in with bubblewrap where it can be: a page that
    // breaks out of the engine still cannot read the user's files.
    if (SandboxWorks()) webkit_web_context_set_sandbox_enabled(g_context, TRUE);
    if (!cookies.empty()) {
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(g_context), cookies.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    const wxString extensions = WebExtensionsDirectory();
    if (!extensions.empty()) {
        webkit_web_context_set_web_extensions_directory(g_context, extensions.utf8_str());
    } else {
        desktop::Log(desktop::LogLevel::Warning,
                     "The web process extension was not found; pages over the memory limit are ended "
                     "by the engine's own check, every 30 seconds.");
    }
    PrepareContextExtras(g_context);
    // Nothing a page offers is saved: a wall display's disk would only fill up.
    g_signal_connect(g_context, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) { webkit_download_cancel(download); }),
                     nullptr);
    return g_context;
}

// The settings every view gets.
void Configure(WebKitSettings* settings) {
    // Pages that name no character set are mostly UTF-8 today; the engine's
    // own default (ISO-8859-1) turns a euro sign into mojibake.
    webkit_settings_set_default_charset(settings, "UTF-8");
    // Nobody is there to use an inspector, and it is a window of its own.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // A page that fills the screen would hide every other site and the tabs.
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

namespace {

// On a wall display nobody would close a window of the engine's, and a modal
// one would stop every site.
gboolean Refuse() { return TRUE; }

gboolean CancelFileChooser(WebKitWebView*, WebKitFileChooserRequest* request) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

gboolean CancelColorChooser(WebKitWebView*, WebKitColorChooserRequest* request) {
    webkit_color_chooser_request_cancel(request);
    return TRUE;
}

}  // namespace

void RefuseEngineWindows(WebKitWebView* view) {
    for (const char* request : {"print", "enter-fullscreen", "show-notification"})
        g_signal_connect(view, request, G_CALLBACK(Refuse), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(CancelFileChooser), nullptr);
    g_signal_connect(view, "run-color-chooser", G_CALLBACK(CancelColorChooser), nullptr);
    // The inspector is off in the settings; should it be asked for all the
    // same, it neither takes over part of the page nor opens a window.
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    for (const char* request : {"attach", "open-window"})
        g_signal_connect(inspector, request, G_CALLBACK(Refuse), nullptr);
}

namespace {

// What a page's context menu may still offer: nothing that opens a window or a
// dialog, saves or downloads a file, or fills the screen.
bool Harmless(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP: return true;
        default:
            // New windows, downloads, the inspector, full screen, the font,
            // emoji and input method choosers, the personal dictionary, and
            // whatever later engines add.
            return false;
    }
}

}  // namespace

// Leaves only harmless items, and no separator at either end or next to
// another. The engine's submenus (input methods, Unicode characters) go whole.
void StripContextMenu(WebKitContextMenu* menu, bool restricted) {
    // A locked screen's page keeps only the way through its history and reload.
    auto allowed = [restricted](WebKitContextMenuAction action) {
        if (!restricted) return Harmless(action);
        return action == WEBKIT_CONTEXT_MENU_ACTION_GO_BACK || action == WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD ||
               action == WEBKIT_CONTEXT_MENU_ACTION_RELOAD;
    };
    bool separatorAllowed = false;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        bool keep = false;
        if (webkit_context_menu_item_is_separator(item)) {
            keep = separatorAllowed;
            separatorAllowed = false;
        } else if (allowed(webkit_context_menu_item_get_stock_action(item))) {
            keep = true;
            separatorAllowed = true;
        }
        if (keep) ++i;
        else webkit_context_menu_remove(menu, item);
    }
    const guint n = webkit_context_menu_get_n_items(menu);
    if (n > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, n - 1);
        if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
    }
}

namespace {

void ChooseCompositing(const wxString& renderNodes) {
    wxString value;
    if (wxGetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", &value)) return;
    wxDir dir;
    bool gpu = false;
    if (wxDir::Exists(renderNodes) && dir.Open(renderNodes)) {
        wxString name;
        gpu = dir.GetFirst(&name, "renderD*");
    }
    if (!gpu) wxSetEnv("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
}

// The accessibility bus an X display names on its root window (empty: none,
// or no X display). By the display's type name: the X11 header would bring
// Xlib's macros in.
std::string DisplayAccessibilityBus() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkX11Display") != 0) return std::string();
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    const bool found = gdk_property_get(gdk_get_default_root_window(), gdk_atom_intern_static_string("AT_SPI_BUS"),
                                        GDK_NONE, 0, 4096, FALSE, &type, &format, &length, &data);
    std::string address =
        found && data && format == 8 ? std::string(reinterpret_cast<char*>(data), size_t(length)) : std::string();
    g_free(data);
    return address;
}

// The engine's sandbox binds the accessibility bus into every web process.
// One that has ended (a session can leave its name behind, in the
// environment or on the display) makes the sandbox fail, and the engine end
// the whole program, at the first page. Pages then start without it, and
// without accessibility; the program's own windows are not touched.
void ForgetGoneAccessibilityBus() {
    const char* fromEnvironment = g_getenv("AT_SPI_BUS_ADDRESS");
    const std::string address = fromEnvironment ? fromEnvironment : DisplayAccessibilityBus();
    if (!desktop::BusSocketGone(address)) return;
    g_unsetenv("AT_SPI_BUS_ADDRESS");
    g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
    desktop::Log(desktop::LogLevel::Warning,
                 wxString::Format(
                     "Web pages start without accessibility: the accessibility bus %s (named by %s) is gone.",
                     wxString::FromUTF8(address), fromEnvironment ? "AT_SPI_BUS_ADDRESS" : "the display's AT_SPI_BUS"));
}

}  // namespace

void PrepareBrowserEngine(const wxString& renderNodes) {
    ChooseCompositing(renderNodes);
    ForgetGoneAccessibilityBus();
}

}  // namespace web
