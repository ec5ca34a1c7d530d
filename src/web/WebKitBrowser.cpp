// The browser control on WebKitGTK: our own WebKitWebView in a wx native
// window, in the one web context all views share (WebContext.cpp), so that
// every fault of a page reaches the site set: ended web processes, failed
// loads, pages that stop answering and pages over the memory limit.
#include "desktop/Application.h"
#include "desktop/Log.h"
#include "desktop/ProcessInfo.h"
#include "web/Browser.h"
#include "web/LoadGuard.h"
#include "web/OpenedWindowRule.h"
#include "web/PageBanner.h"
#include "web/ViewExtras.h"
#include "web/PageSnapshot.h"
#include "web/UnattendedAnswers.h"
#include "web/WebContext.h"
#include "webext/WebProcessMessage.h"

#include <wx/nativewin.h>

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace web {

namespace {

class WebKitBrowser;

// Views made related to one another share a process; each group has a number.
int g_processGroups = 0;

// Every browser, for the memory watch.
std::vector<WebKitBrowser*> g_browsers;

class WebKitBrowser : public Browser {
public:
    // A view related to another shares its web process.
    WebKitBrowser(wxWindow* parent, WebKitBrowser* related)
        : m_processGroup(related ? related->m_processGroup : ++g_processGroups) {
        m_native = NewViewWithOwnContent(related ? related->m_native : nullptr);
        g_object_ref_sink(m_native);
        m_extras = std::make_unique<ViewExtras>(m_native);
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
        Connect("context-menu", G_CALLBACK(OnContextMenu));
        Connect("load-failed", G_CALLBACK(OnLoadFailed));
        Connect("load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors));
        Connect("web-process-terminated", G_CALLBACK(OnProcessTerminated));
        Connect("notify::is-web-process-responsive", G_CALLBACK(OnResponsive));
        Connect("user-message-received", G_CALLBACK(OnUserMessage));
        for (const char* input : {"button-press-event", "scroll-event", "key-press-event", "motion-notify-event"}) {
            Connect(input, G_CALLBACK(OnUserInput));
        }
        RefuseEngineWindows(m_native);
        g_browsers.push_back(this);
    }

    ~WebKitBrowser() override {
        g_browsers.erase(std::find(g_browsers.begin(), g_browsers.end(), this));
        for (gulong id : m_signals) g_signal_handler_disconnect(m_native, id);
        m_banner.reset();
        m_extras.reset();
        // The window lets go of the view, which is ours to end.
        m_window->Destroy();
        gtk_widget_destroy(GTK_WIDGET(m_native));
        g_object_unref(m_native);
    }

    wxWindow* Window() override { return m_window; }
    void SetOnProgressChange(ProgressHandler handler) override { m_onProgress = std::move(handler); }
    void SetOnHealthChange(HealthHandler handler) override { m_onHealth = std::move(handler); }
    void SetSilent(bool silent) override { m_silent = silent; }
    void SetRestricted(bool restricted) override { m_restricted = restricted; }
    void SetZoom(int percent) override {
        webkit_web_view_set_zoom_level(m_native, std::clamp(percent, 10, 1000) / 100.0);
    }
    void SetOnUserInput(InputHandler handler) override { m_onUserInput = std::move(handler); }
    void Navigate(const wxString& address) override { webkit_web_view_load_uri(m_native, address.utf8_str()); }

    void GoBack() override {
        if (!webkit_web_view_can_go_back(m_native)) throw desktop::UserError("There is no page to go back to");
        webkit_web_view_go_back(m_native);
    }
    void GoForward() override {
        if (!webkit_web_view_can_go_forward(m_native)) throw desktop::UserError("There is no page to go forward to");
        webkit_web_view_go_forward(m_native);
    }
    void Reload() override {
        if (webkit_web_view_get_uri(m_native) == nullptr) throw desktop::UserError("There is no page to reload");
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
            if (!m_probeMissed && m_running) Health(HealthEvent::Unresponsive);
            m_probeMissed = true;
            return;
        }
        m_probeOutstanding = true;
        // In a world of its own, so the page's scripts never see it. The
        // answer may come after this browser is gone: it carries a weak
        // reference to find out.
        webkit_web_view_evaluate_javascript(m_native, "0", -1, "tabcarousel-probe", nullptr, nullptr, OnProbeAnswer,
                                            new ProbeCall{m_alive, this});
    }
    wxString LocationURL() const override { return wxString::FromUTF8(webkit_web_view_get_uri(m_native)); }
    wxString LocationName() const override { return wxString::FromUTF8(webkit_web_view_get_title(m_native)); }
    bool Busy() const override { return webkit_web_view_is_loading(m_native); }
    EndReason LastEndReason() const override { return m_endReason; }
    wxString LastLoadError() const override { return m_lastLoadError; }
    long long ProcessMemory() const override { return m_webProcess > 0 ? desktop::ResidentBytes(m_webProcess) : 0; }
    int WebProcessId() const override { return m_webProcess; }
    bool Contains(const wxWindow* window) const override {
        for (const wxWindow* w = window; w; w = w->GetParent()) {
            if (w == m_window) return true;
        }
        return false;
    }
    void ShowBanner(const wxString& text) override { m_banner->Show(text); }
    void HideBanner() override { m_banner->Hide(); }
    void SetPageExtras(const PageExtras& extras) override { m_extras->Apply(extras); }
    void TakePicture(PictureHandler done) override { TakePageSnapshot(m_native, *m_banner, m_alive, std::move(done)); }

private:
    static constexpr int kScale = 100;

    // A person's input reaches the page as it always does; we only learn of it.
    static gboolean OnUserInput(GtkWidget*, GdkEvent*, WebKitBrowser* self) {
        if (self->m_onUserInput) self->m_onUserInput();
        return FALSE;
    }

    void Connect(const char* signal, GCallback callback) {
        m_signals.push_back(g_signal_connect(m_native, signal, callback, this));
    }

    void Report(int progress) {
        if (m_onProgress) m_onProgress(this, progress, kScale);
    }

    void Health(HealthEvent event) {
        if (event == HealthEvent::Unresponsive) m_toldSilent = true;
        if (event == HealthEvent::Responsive || event == HealthEvent::ProcessEnded) m_toldSilent = false;
        if (m_onHealth) m_onHealth(this, event);
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* self) {
        const char* uri = webkit_web_view_get_uri(view);
        if (event == WEBKIT_LOAD_STARTED) {
            // The engine shows its error page for a failed address as a load
            // of its own; that one is no sign of health.
            self->m_loadingErrorPage = !self->m_failedUri.empty() && uri && self->m_failedUri == uri;
            self->m_failedUri.clear();
            self->m_failed = false;
            if (self->m_loadingErrorPage) self->m_loadGuard.Ended();
            else self->m_loadGuard.Started(uri ? uri : "");
            self->Report(0);
        }
        if (event == WEBKIT_LOAD_COMMITTED) {
            self->m_running = true;
            const wxString refused =
                self->m_loadingErrorPage ? wxString() : self->m_loadGuard.Committed(uri ? uri : "");
            if (!refused.empty()) self->Refused(refused);
        }
        if (event == WEBKIT_LOAD_FINISHED) {
            self->m_loadGuard.Ended();
            // load-failed comes before this, so a failed load is known here.
            if (!self->m_failed && !self->m_loadingErrorPage) {
                self->Health(HealthEvent::Loaded);
                self->m_shownGoodPage = true;
            }
            self->Report(kScale);
            if (!self->m_errorPage.empty()) self->ShowErrorPage();
        }
    }

    // The engine put an empty page in place of the address asked for.
    void Refused(const wxString& reason) {
        m_lastLoadError = reason;
        m_shownGoodPage = false;
        m_failedUri = m_loadGuard.Requested();
        m_errorPage = reason;
        Failed();
    }

    // A load that neither finished nor failed in time is stopped and fails.
    // As with an unreachable server, a good page shown before stays when
    // nothing of the new one came.
    void OnLoadTimeOut() {
        if (!webkit_web_view_is_loading(m_native)) return;
        m_lastLoadError = wxString::Format("No answer within %d seconds", LoadGuard::TimeOutSeconds());
        if (!m_loadGuard.HasCommitted() && !m_shownGoodPage) {
            m_failedUri = m_loadGuard.Requested();
            m_errorPage = m_lastLoadError;
        }
        Failed();
        webkit_web_view_stop_loading(m_native);
    }

    // Instead of an empty page, why there is none.
    void ShowErrorPage() {
        const std::string page = ErrorPage(m_errorPage, m_failedUri);
        m_errorPage.clear();
        webkit_web_view_load_alternate_html(m_native, page.c_str(), m_failedUri.c_str(), nullptr);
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
        const bool cancelled =
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        if (cancelled) return FALSE;
        self->m_loadGuard.Ended();
        self->m_lastLoadError = error && error->message ? wxString::FromUTF8(error->message) : wxString("Load failed");
        // A blocked port (6000, 10080, ...): older engines empty the page
        // (LoadGuard), newer ones say so here. Either way the page says why.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)) {
            self->m_untrusted = false;
            self->Refused(self->m_lastLoadError);
            return TRUE;
        }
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
        Health(HealthEvent::LoadFailed);
    }

    void EndForMemory() override {
        if (m_webProcess <= 0) return;
        // The id may have been taken by another process since ours ended.
        if (desktop::ProcessStartTime(m_webProcess) != m_webProcessStart) return;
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
            addresses += (addresses.empty() ? "" : ", ") + desktop::Capped(browser->LocationURL());
        }
        desktop::Log(desktop::LogLevel::Warning,
                     wxString::Format("The web process of %s ended: over the memory limit", addresses));
    }

    // The id here of the process that calls itself `ownPid`. Sandboxed web
    // processes may all call themselves alike, and two may start within one
    // clock tick: then the one no other browser watches is ours, for a view
    // with a process of its own is never told about another's.
    int ProcessIdHere(int ownPid, unsigned long long start) const {
        // Views that share a process name the same one: found once, not by
        // a walk through every process of the machine for each page.
        for (const WebKitBrowser* other : g_browsers) {
            if (other != this && other->m_webProcess > 0 && SharesProcessWith(*other) &&
                other->m_webProcessStart == start && other->m_webProcessOwnId == ownPid)
                return other->m_webProcess;
        }
        std::vector<int> candidates = desktop::OuterProcessIds(ownPid, start);
        // A figure of another kind of process would be no page's memory.
        if (std::any_of(candidates.begin(), candidates.end(), desktop::IsWebProcess))
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [](int pid) { return !desktop::IsWebProcess(pid); }),
                             candidates.end());
        for (int pid : candidates) {
            const bool taken =
                std::any_of(g_browsers.begin(), g_browsers.end(), [this, pid](const WebKitBrowser* other) {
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
            self->m_webProcessOwnId = int(ownPid);
        }
        return TRUE;
    }

    static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebKitBrowser* self) {
        const wxString address = desktop::Capped(self->LocationURL());
        switch (reason) {
            case WEBKIT_WEB_PROCESS_CRASHED: self->m_endReason = EndReason::Crashed; break;
            case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: self->m_endReason = EndReason::MemoryLimit; break;
            case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
                self->m_endReason = self->m_endedForMemory ? EndReason::MemoryLimit : EndReason::EndedByUs;
                break;
        }
        // The site's own log line tells of the end and its reason; the memory
        // limit's figure is said here, once.
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            desktop::Log(desktop::LogLevel::Warning,
                         wxString::Format("The web process of %s ended: over the memory limit "
                                          "(%d MB, the engine's check)",
                                          address, MemoryLimit()));
        self->m_endedForMemory = false;
        self->m_running = false;        // a new process starts with the next load
        self->m_shownGoodPage = false;  // what it showed went with it
        self->m_webProcess = 0;
        self->m_failed = true;
        self->m_probeMissed = false;
        self->Health(HealthEvent::ProcessEnded);
        self->Report(kScale);  // a load under way has ended with the process
    }

    struct ProbeCall {
        std::weak_ptr<int> alive;
        WebKitBrowser* self;
    };

    static void OnProbeAnswer(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ProbeCall> call(static_cast<ProbeCall*>(data));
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
        if (self->m_probeMissed) self->Health(HealthEvent::Responsive);
        self->m_probeMissed = false;
    }

    // As with the regular question: a page counts as silent only once it
    // runs. Before that it waits for its process, which may be starting, or
    // busy loading the other pages it holds, on a busy machine.
    static void OnResponsive(WebKitWebView* view, GParamSpec*, WebKitBrowser* self) {
        const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
        if (responsive ? !self->m_toldSilent : !self->m_running) return;
        self->Health(responsive ? HealthEvent::Responsive : HealthEvent::Unresponsive);
    }

    // A silent screen answers for the person who is not there (UnattendedAnswers.h).
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, WebKitBrowser* self) {
        if (self->m_silent) AnswerScriptDialog(dialog);
        return self->m_silent;
    }

    static gboolean OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, WebKitBrowser* self) {
        if (self->m_silent) DenyPermission(request);
        return self->m_silent;
    }

    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, WebKitBrowser* self) {
        if (AnswerProxyAuthentication(request)) return TRUE;
        if (self->m_silent) CancelLogin(request);
        return self->m_silent;
    }

    // A page that asks for a new window gets its address loaded here, when
    // the page could have gone there itself (OpenedWindowRule.h).
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WebKitBrowser* self) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!uri || !*uri) return nullptr;
        const gchar* opener = webkit_web_view_get_uri(view);
        const OpenVerdict verdict = JudgeOpenedWindow(opener ? opener : "", uri, self->m_restricted);
        if (verdict.allowed) {
            webkit_web_view_load_uri(view, uri);
        } else if (self->m_lastRefusedWindow != uri) {
            // Once per address: a page may ask again and again.
            self->m_lastRefusedWindow = uri;
            desktop::Log(
                desktop::LogLevel::Warning,
                wxString::Format("A page at %s asked for a window on %s, refused: %s",
                                 desktop::Capped(wxString::FromUTF8(opener ? opener : "")),
                                 desktop::Capped(wxString::FromUTF8(uri)), wxString::FromUTF8(verdict.reason)));
        }
        return nullptr;
    }

    // A menu left empty is not shown at all.
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  WebKitBrowser* self) {
        StripContextMenu(menu, self->m_restricted);
        return webkit_context_menu_get_n_items(menu) == 0;
    }

    wxNativeWindow* m_window = nullptr;
    WebKitWebView* m_native = nullptr;
    std::vector<gulong> m_signals;
    ProgressHandler m_onProgress;
    HealthHandler m_onHealth;
    bool m_silent = false;
    bool m_failed = false;
    std::string m_failedUri;          // the address whose error page comes next
    std::string m_lastRefusedWindow;  // the last address a page was refused a window on
    wxString m_lastLoadError;         // the engine's words for the last failed load
    InputHandler m_onUserInput;
    bool m_loadingErrorPage = false;
    bool m_restricted = false;     // a locked screen's page
    bool m_shownGoodPage = false;  // a page loaded well, and is on screen unless replaced since
    bool m_untrusted = false;      // the load failing now failed on its certificate
    std::unique_ptr<web::PageBanner> m_banner;
    std::unique_ptr<ViewExtras> m_extras;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_probeOutstanding = false;
    bool m_probeMissed = false;
    bool m_running = false;     // its process has answered or shown a page
    bool m_toldSilent = false;  // Unresponsive was reported, Responsive not yet
    LoadGuard m_loadGuard{[this] { OnLoadTimeOut(); }};
    wxString m_errorPage;      // why the address failed, shown in its place when the load ends
    int m_webProcess = 0;      // its id here; 0 while unknown
    const int m_processGroup;  // views made related to one another share it
    unsigned long long m_webProcessStart = 0;
    int m_webProcessOwnId = 0;  // the id it knows itself by, in its sandbox
    bool m_endedForMemory = false;
    EndReason m_endReason = EndReason::Crashed;
};

}  // namespace

BrowserFactory WebKitBrowserFactory() {
    return [](wxWindow* parent, Browser* shareProcessWith) -> std::unique_ptr<Browser> {
        return std::make_unique<WebKitBrowser>(parent, dynamic_cast<WebKitBrowser*>(shareProcessWith));
    };
}

}  // namespace web
