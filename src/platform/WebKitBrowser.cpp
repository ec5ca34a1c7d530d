// The browser control on WebKitGTK: our own WebKitWebView in a wx native
// window, so that all views share one web context whose web processes run
// under a memory limit (construct-only settings wxWebView cannot give), and
// so that every fault of a page reaches the controller: ended web processes,
// failed loads and pages that stop answering.
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/ProcessInfo.h"
#include "platform/WebBrowser.h"
#include "web/PageBanner.h"
#include "webext/WebProcessMessage.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/nativewin.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace platform {

namespace {

int g_memoryLimit = 1024;  // MB; 0 or less: the engine's own handling
WebKitWebContext* g_context = nullptr;

// The folder of the web process extension: beside the program in the build
// tree, under the library folder when installed, and for the test programs,
// which live elsewhere in the build tree, the build tree's own.
wxString WebExtensionsDirectory() {
    const wxString program = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    for (const wxString& folder : {program + "/webext", program + "/" + TC_WEBEXT_FROM_BINDIR,
                                   wxString(TC_WEBEXT_BUILD_DIR)}) {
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
        Log(LogLevel::Warning, wxString::Format("Website data cannot be kept in %s: %s", wxString::FromUTF8(folder),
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
        Log(LogLevel::Warning, "Web pages run without the engine's sandbox: " + unfit + ".");
        return false;
    }
    const gchar* argv[] = {"/usr/bin/bwrap", "--ro-bind", "/", "/", "--unshare-pid", "--unshare-ipc",
                           "--unshare-uts", "--unshare-net", "--die-with-parent", "/bin/true", nullptr};
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                                  nullptr, nullptr, &status, &error);
    wxString reason;
    if (!ran) {
        reason = wxString::FromUTF8(error->message);
        g_error_free(error);
    } else if (!g_spawn_check_wait_status(status, &error)) {
        reason = "bubblewrap cannot make its namespaces here";
        g_error_free(error);
    }
    if (reason.empty()) return true;
    Log(LogLevel::Warning, "Web pages run without the engine's sandbox: " + reason);
    return false;
}

WebKitWebContext* SharedContext() {
    if (g_context) return g_context;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    if (g_memoryLimit > 0) {
        webkit_memory_pressure_settings_set_memory_limit(settings, guint(g_memoryLimit));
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
        Log(LogLevel::Warning, "The web process extension was not found; pages over the memory limit are ended "
                               "by the engine's own check, every 30 seconds.");
    }
    // Nothing a page offers is saved: a wall display's disk would only fill up.
    g_signal_connect(g_context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                         webkit_download_cancel(download);
                     }),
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
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
            return true;
        default:
            // New windows, downloads, the inspector, full screen, the font,
            // emoji and input method choosers, the personal dictionary, and
            // whatever later engines add.
            return false;
    }
}

// Leaves only harmless items, and no separator at either end or next to
// another. The engine's submenus (input methods, Unicode characters) go whole.
void StripContextMenu(WebKitContextMenu* menu) {
    bool separatorAllowed = false;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        bool keep = false;
        if (webkit_context_menu_item_is_separator(item)) {
            keep = separatorAllowed;
            separatorAllowed = false;
        } else if (Harmless(webkit_context_menu_item_get_stock_action(item))) {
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

class WebKitBrowser;

// The id here of a web process that names itself (ownPid, start time).
// Sites that share a process ask for the same one; in the sandbox finding it
// means a walk through /proc, so the answers are kept.
// Views made related to one another share a process; each group has a number.
int g_processGroups = 0;

// Every browser, for the memory watch.
std::vector<WebKitBrowser*> g_browsers;
guint g_memoryWatch = 0;
gboolean WatchMemory(gpointer);

class WebKitBrowser : public TWebBrowser {
    friend gboolean WatchMemory(gpointer);

public:
    // A view related to another shares its web process.
    WebKitBrowser(wxWindow* parent, WebKitBrowser* related) : m_processGroup(related ? related->m_processGroup : ++g_processGroups) {
        m_native = related ? WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related->m_native))
                           : WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(SharedContext()));
        g_object_ref_sink(m_native);
        Configure(webkit_web_view_get_settings(m_native));
        m_window = new wxNativeWindow(parent, wxID_ANY, GTK_WIDGET(m_native));
        m_banner = std::make_unique<web::PageBanner>(m_window);
        gtk_widget_show(GTK_WIDGET(m_native));
        Connect("load-changed", G_CALLBACK(OnLoadChanged));
        Connect("notify::estimated-load-progress", G_CALLBACK(OnEstimatedProgress));
        Connect("script-dialog", G_CALLBACK(OnScriptDialog));
        Connect("permission-request", G_CALLBACK(OnPermissionRequest));
        Connect("authenticate", G_CALLBACK(OnAuthenticate));
        Connect("notify::title", G_CALLBACK(OnTitle));
        Connect("create", G_CALLBACK(OnCreate));
        Connect("print", G_CALLBACK(OnPrint));
        Connect("run-file-chooser", G_CALLBACK(OnFileChooser));
        Connect("run-color-chooser", G_CALLBACK(OnColorChooser));
        Connect("enter-fullscreen", G_CALLBACK(OnEnterFullscreen));
        Connect("context-menu", G_CALLBACK(OnContextMenu));
        Connect("show-notification", G_CALLBACK(OnNotification));
        Connect("load-failed", G_CALLBACK(OnLoadFailed));
        Connect("load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors));
        Connect("web-process-terminated", G_CALLBACK(OnProcessTerminated));
        Connect("notify::is-web-process-responsive", G_CALLBACK(OnResponsive));
        Connect("user-message-received", G_CALLBACK(OnUserMessage));
        for (const char* input : {"button-press-event", "scroll-event", "key-press-event", "motion-notify-event"}) {
            Connect(input, G_CALLBACK(OnUserInput));
        }
        // The inspector is off in the settings; should it be asked for all the
        // same, it neither takes over part of the page nor opens a window.
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(m_native);
        m_inspectorSignals.push_back(g_signal_connect(inspector, "attach", G_CALLBACK(RefuseInspector), nullptr));
        m_inspectorSignals.push_back(g_signal_connect(inspector, "open-window", G_CALLBACK(RefuseInspector), nullptr));
        g_browsers.push_back(this);
        // The engine checks its limit every 30 seconds, in which time a page
        // can take gigabytes; ours looks every second, from outside, at a cost
        // of a few small reads and no wake-up of any web process.
        if (g_memoryLimit > 0 && !g_memoryWatch) g_memoryWatch = g_timeout_add_seconds(1, WatchMemory, nullptr);
    }

    ~WebKitBrowser() override {
        g_browsers.erase(std::find(g_browsers.begin(), g_browsers.end(), this));
        if (g_browsers.empty() && g_memoryWatch) {
            g_source_remove(g_memoryWatch);
            g_memoryWatch = 0;
        }
        for (gulong id : m_signals) g_signal_handler_disconnect(m_native, id);
        for (gulong id : m_inspectorSignals) g_signal_handler_disconnect(webkit_web_view_get_inspector(m_native), id);
        m_banner.reset();
        // The window lets go of the view, which is ours to end.
        m_window->Destroy();
        gtk_widget_destroy(GTK_WIDGET(m_native));
        g_object_unref(m_native);
    }

    wxWindow* Window() override { return m_window; }
    void SetOnProgressChange(ProgressHandler handler) override { m_onProgress = std::move(handler); }
    void SetOnHealthChange(HealthHandler handler) override { m_onHealth = std::move(handler); }
    void SetSilent(bool silent) override { m_silent = silent; }
    void SetZoom(int percent) override {
        webkit_web_view_set_zoom_level(m_native, std::clamp(percent, 10, 1000) / 100.0);
    }
    void SetOnUserInput(InputHandler handler) override { m_onUserInput = std::move(handler); }
    void Navigate(const wxString& address) override { webkit_web_view_load_uri(m_native, address.utf8_str()); }

    void GoBack() override {
        if (!webkit_web_view_can_go_back(m_native)) throw TCError("There is no page to go back to");
        webkit_web_view_go_back(m_native);
    }
    void GoForward() override {
        if (!webkit_web_view_can_go_forward(m_native)) throw TCError("There is no page to go forward to");
        webkit_web_view_go_forward(m_native);
    }
    void Refresh2() override {
        if (webkit_web_view_get_uri(m_native) == nullptr) throw TCError("There is no page to reload");
        webkit_web_view_reload(m_native);
    }
    void Stop() override { webkit_web_view_stop_loading(m_native); }
    void TerminateProcess() override { webkit_web_view_terminate_web_process(m_native); }

    void Probe() override {
        // A view with no page has no process to ask, and asking would start one.
        if (webkit_web_view_get_uri(m_native) == nullptr) return;
        if (m_probeOutstanding) {
            // A page counts as hung only once it runs (it has answered, or
            // begun to show): until then it may just be waiting for its
            // process to start on a busy machine.
            if (!m_probeMissed && m_running) Health(THealth::Unresponsive);
            m_probeMissed = true;
            return;
        }
        m_probeOutstanding = true;
        // In a world of its own, so the page's scripts never see it. The
        // answer may come after this browser is gone: it carries a weak
        // reference to find out.
        webkit_web_view_evaluate_javascript(m_native, "0", -1, "tabcarousel-probe", nullptr, nullptr, OnProbeAnswer,
                                            new TProbeCall{m_alive, this});
    }
    wxString LocationURL() const override { return wxString::FromUTF8(webkit_web_view_get_uri(m_native)); }
    wxString LocationName() const override { return wxString::FromUTF8(webkit_web_view_get_title(m_native)); }
    bool Busy() const override { return webkit_web_view_is_loading(m_native); }
    TEndReason LastEndReason() const override { return m_endReason; }
    wxString LastLoadError() const override { return m_lastLoadError; }
    long long ProcessMemory() const override { return m_webProcess > 0 ? ResidentBytes(m_webProcess) : 0; }
    int WebProcessId() const override { return m_webProcess; }
    bool Contains(const wxWindow* window) const override {
        for (const wxWindow* w = window; w; w = w->GetParent()) {
            if (w == m_window) return true;
        }
        return false;
    }
    void ShowBanner(const wxString& text) override { m_banner->Show(text); }
    void HideBanner() override { m_banner->Hide(); }

private:
    static constexpr int kScale = 100;

    // A person's input reaches the page as it always does; we only learn of it.
    static gboolean OnUserInput(GtkWidget*, GdkEvent* event, WebKitBrowser* self) {
        if (!self->m_onUserInput) return FALSE;
        int functionKey = 0;
        if (event->type == GDK_KEY_PRESS) {
            const guint key = reinterpret_cast<GdkEventKey*>(event)->keyval;
            if (key >= GDK_KEY_F1 && key <= GDK_KEY_F12) functionKey = int(key - GDK_KEY_F1) + 1;
        }
        return self->m_onUserInput(functionKey) ? TRUE : FALSE;
    }

    void Connect(const char* signal, GCallback callback) {
        m_signals.push_back(g_signal_connect(m_native, signal, callback, this));
    }

    void Report(int progress) {
        if (m_onProgress) m_onProgress(this, progress, kScale);
    }

    void Health(THealth event) {
        if (m_onHealth) m_onHealth(this, event);
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* self) {
        if (event == WEBKIT_LOAD_STARTED) {
            // The engine shows its error page for a failed address as a load
            // of its own; that one is no sign of health.
            const char* uri = webkit_web_view_get_uri(view);
            self->m_loadingErrorPage = !self->m_failedUri.empty() && uri && self->m_failedUri == uri;
            self->m_failedUri.clear();
            self->m_failed = false;
            self->Report(0);
        }
        if (event == WEBKIT_LOAD_COMMITTED) self->m_running = true;
        if (event == WEBKIT_LOAD_FINISHED) {
            // load-failed comes before this, so a failed load is known here.
            if (!self->m_failed && !self->m_loadingErrorPage) {
                self->Health(THealth::Loaded);
                self->m_shownGoodPage = true;
            }
            self->Report(kScale);
        }
    }

    static void OnEstimatedProgress(WebKitWebView* view, GParamSpec*, WebKitBrowser* self) {
        if (!webkit_web_view_is_loading(view)) return;
        const double estimate = webkit_web_view_get_estimated_load_progress(view);
        self->Report(std::clamp(int(std::lround(estimate * kScale)), 0, kScale - 1));
    }

    // WebKit may learn a page's title only after the load has finished; a
    // loaded page whose title arrives or changes reports itself loaded again.
    static void OnTitle(WebKitWebView* view, GParamSpec*, WebKitBrowser* self) {
        if (!webkit_web_view_is_loading(view)) self->Report(kScale);
    }

    // A stopped load, or one that became a download, is not a failure.
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 WebKitBrowser* self) {
        const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                               g_error_matches(error, WEBKIT_POLICY_ERROR,
                                               WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        if (cancelled) return FALSE;
        self->m_lastLoadError = error && error->message ? wxString::FromUTF8(error->message) : wxString("Load failed");
        // A site that had shown a good page and cannot be reached keeps that
        // page on screen, the last thing it had to say, instead of the
        // engine's error page: the load failed before anything of the new
        // page came (a network failure, never a server's error page). A
        // certificate the engine does not trust still shows its error.
        const bool unreachable = event == WEBKIT_LOAD_STARTED && error && error->domain != WEBKIT_POLICY_ERROR &&
                                 error->domain != WEBKIT_PLUGIN_ERROR && error->domain != G_TLS_ERROR &&
                                 !self->m_untrusted;
        const bool keepPage = unreachable && self->m_shownGoodPage;
        self->m_untrusted = false;
        if (!keepPage) self->m_shownGoodPage = false;  // the error page replaces it
        self->m_failedUri = keepPage ? "" : (uri ? uri : "");
        self->Failed();
        return keepPage ? TRUE : FALSE;
    }

    // A certificate the engine does not trust is never accepted: the load
    // fails like any other and the error is shown.
    static gboolean OnTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                WebKitBrowser* self) {
        self->m_failedUri = uri ? uri : "";
        self->m_lastLoadError = "The site's certificate is not trusted";
        self->m_untrusted = true;
        self->Failed();
        return FALSE;
    }

    void Failed() {
        if (m_failed) return;
        m_failed = true;
        Health(THealth::LoadFailed);
    }

    // Ends the page's process when it holds more than the limit.
    void CheckMemory() {
        if (m_webProcess <= 0) return;
        const long long limit = static_cast<long long>(g_memoryLimit) << 20;
        if (ResidentBytes(m_webProcess) <= limit) return;
        // The id may have been taken by another process since ours ended.
        if (ProcessStartTime(m_webProcess) != m_webProcessStart) return;
        // Sites that share the process (related views) end with it: one line for all.
        const int process = m_webProcess;
        std::vector<WebKitBrowser*> sharing;
        for (WebKitBrowser* browser : g_browsers) {
            if (browser->m_webProcess != process) continue;
            sharing.push_back(browser);
            browser->m_webProcess = 0;
            browser->m_endedForMemory = true;
        }
        // Ended first, logged after: the page grows while anything else runs.
        webkit_web_view_terminate_web_process(m_native);
        wxString addresses;
        for (WebKitBrowser* browser : sharing) {
            addresses += (addresses.empty() ? "" : ", ") + Capped(browser->LocationURL());
        }
        Log(LogLevel::Warning, wxString::Format("The web process of %s ended: over the memory limit (%d MB)", addresses,
                                                g_memoryLimit));
    }

    // The id here of the process that calls itself `ownPid`. Sandboxed web
    // processes may all call themselves alike, and two may start within one
    // clock tick: then the one no other browser watches is ours, for a view
    // with a process of its own is never told about another's.
    int ProcessIdHere(int ownPid, unsigned long long start) const {
        std::vector<int> candidates = OuterProcessIds(ownPid, start);
        // A figure of another kind of process would be no page's memory.
        if (std::any_of(candidates.begin(), candidates.end(), IsWebProcess))
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [](int pid) { return !IsWebProcess(pid); }),
                             candidates.end());
        for (int pid : candidates) {
            const bool taken = std::any_of(g_browsers.begin(), g_browsers.end(), [this, pid](const WebKitBrowser* other) {
                return other != this && other->m_webProcess == pid && !other->SharesProcessWith(*this);
            });
            if (!taken) return pid;
        }
        return candidates.empty() ? 0 : candidates.front();
    }

    bool SharesProcessWith(const WebKitBrowser& other) const { return m_processGroup == other.m_processGroup; }

    // The extension names the process each page of this view runs in.
    static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, WebKitBrowser* self) {
        if (g_strcmp0(webkit_user_message_get_name(message), webext::kWebProcessMessage) != 0) return FALSE;
        GVariant* where = webkit_user_message_get_parameters(message);
        if (where && g_variant_is_of_type(where, G_VARIANT_TYPE(webext::kWebProcessFormat))) {
            guint32 ownPid = 0;
            guint64 start = 0;
            g_variant_get(where, webext::kWebProcessFormat, &ownPid, &start);
            self->m_webProcess = self->ProcessIdHere(int(ownPid), start);
            self->m_webProcessStart = start;
        }
        return TRUE;
    }

    static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebKitBrowser* self) {
        const wxString address = Capped(self->LocationURL());
        switch (reason) {
            case WEBKIT_WEB_PROCESS_CRASHED: self->m_endReason = TEndReason::Crashed; break;
            case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: self->m_endReason = TEndReason::MemoryLimit; break;
            case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
                self->m_endReason = self->m_endedForMemory ? TEndReason::MemoryLimit : TEndReason::EndedByUs;
                break;
        }
        switch (reason) {
            case WEBKIT_WEB_PROCESS_CRASHED:
                Log(LogLevel::Warning, wxString::Format("The web process of %s ended: it crashed", address));
                break;
            case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
                Log(LogLevel::Warning, wxString::Format("The web process of %s ended: over the memory limit (%d MB, "
                                                        "the engine's check)", address, g_memoryLimit));
                break;
            case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
                // Ours: for memory, logged then, or a page that stopped answering.
                if (!self->m_endedForMemory)
                    Log(LogLevel::Warning, wxString::Format("The web process of %s ended: it stopped answering", address));
                break;
        }
        self->m_endedForMemory = false;
        self->m_running = false;  // a new process starts with the next load
        self->m_shownGoodPage = false;  // what it showed went with it
        self->m_webProcess = 0;
        self->m_failed = true;
        self->m_probeMissed = false;
        self->Health(THealth::ProcessEnded);
        self->Report(kScale);  // a load under way has ended with the process
    }

    struct TProbeCall {
        std::weak_ptr<int> alive;
        WebKitBrowser* self;
    };

    static void OnProbeAnswer(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<TProbeCall> call(static_cast<TProbeCall*>(data));
        if (call->alive.expired()) return;
        WebKitBrowser* self = call->self;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(self->m_native, result, &error);
        if (value) g_object_unref(value);
        // An ended process answers with an error: an answer all the same, but
        // not the page's own first one.
        if (!error) self->m_running = true;
        if (error) g_error_free(error);
        self->m_probeOutstanding = false;
        if (self->m_probeMissed) self->Health(THealth::Responsive);
        self->m_probeMissed = false;
    }

    static void OnResponsive(WebKitWebView* view, GParamSpec*, WebKitBrowser* self) {
        self->Health(webkit_web_view_get_is_web_process_responsive(view) ? THealth::Responsive
                                                                         : THealth::Unresponsive);
    }

    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, WebKitBrowser* self) {
        if (!self->m_silent) return FALSE;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                // Leaving the page must never wait for a person.
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                break;
            default:
                break;
        }
        return TRUE;
    }

    static gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, WebKitBrowser* self) {
        if (!self->m_silent) return FALSE;
        webkit_permission_request_deny(request);
        return TRUE;
    }

    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, WebKitBrowser* self) {
        if (!self->m_silent) return FALSE;
        webkit_authentication_request_cancel(request);
        return TRUE;
    }

    // A page that asks for a new window gets its address loaded here.
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WebKitBrowser*) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (uri && *uri) webkit_web_view_load_uri(view, uri);
        return nullptr;
    }

    // A page never opens a window or a dialog of the engine's own, silent or
    // not: on a wall display nobody would close it, and a modal one would
    // stop every site. Print requests are dropped, choosers cancelled, full
    // screen refused, notifications kept off the desktop.
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, WebKitBrowser*) { return TRUE; }

    static gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, WebKitBrowser*) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }

    static gboolean OnColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, WebKitBrowser*) {
        webkit_color_chooser_request_cancel(request);
        return TRUE;
    }

    static gboolean OnEnterFullscreen(WebKitWebView*, WebKitBrowser*) { return TRUE; }

    static gboolean RefuseInspector(WebKitWebInspector*) { return TRUE; }

    static gboolean OnNotification(WebKitWebView*, WebKitNotification*, WebKitBrowser*) { return TRUE; }

    // A menu left empty is not shown at all.
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  WebKitBrowser*) {
        StripContextMenu(menu);
        return webkit_context_menu_get_n_items(menu) == 0;
    }

    wxNativeWindow* m_window = nullptr;
    WebKitWebView* m_native = nullptr;
    std::vector<gulong> m_signals;
    std::vector<gulong> m_inspectorSignals;
    ProgressHandler m_onProgress;
    HealthHandler m_onHealth;
    bool m_silent = false;
    bool m_failed = false;
    std::string m_failedUri;        // the address whose error page comes next
    wxString m_lastLoadError;       // the engine's words for the last failed load
    InputHandler m_onUserInput;
    bool m_loadingErrorPage = false;
    bool m_shownGoodPage = false;  // a page loaded well, and is on screen unless replaced since
    bool m_untrusted = false;      // the load failing now failed on its certificate
    std::unique_ptr<web::PageBanner> m_banner;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_probeOutstanding = false;
    bool m_probeMissed = false;
    bool m_running = false;  // its process has answered or shown a page
    int m_webProcess = 0;  // its id here; 0 while unknown
    const int m_processGroup;  // views made related to one another share it
    unsigned long long m_webProcessStart = 0;
    bool m_endedForMemory = false;
    TEndReason m_endReason = TEndReason::Crashed;
};

gboolean WatchMemory(gpointer) {
    for (WebKitBrowser* browser : g_browsers) browser->CheckMemory();
    return G_SOURCE_CONTINUE;
}

}  // namespace

BrowserFactory WebKitBrowserFactory() {
    return [](wxWindow* parent, TWebBrowser* shareProcessWith) -> std::unique_ptr<TWebBrowser> {
        return std::make_unique<WebKitBrowser>(parent, dynamic_cast<WebKitBrowser*>(shareProcessWith));
    };
}

void SetWebProcessMemoryLimit(int megabytes) { g_memoryLimit = megabytes; }

void PrepareBrowserEngine(const wxString& renderNodes) {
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

}  // namespace platform
