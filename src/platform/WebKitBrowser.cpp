// The browser control on WebKitGTK: wxWebView for navigation and history,
// the native WebKitWebView for load progress, silent dialogs and engine
// settings that wxWebView does not offer.
#include "kit/KitApplication.h"
#include "platform/WebBrowser.h"

#include <wx/dir.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

class WebKitBrowser : public TWebBrowser {
public:
    explicit WebKitBrowser(wxWindow* parent) {
        m_view = wxWebView::New(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(0, 0));
        if (!m_view) throw kit::TCError("The web browser control cannot be created");
        m_native = static_cast<WebKitWebView*>(m_view->GetNativeBackend());
        m_view->EnableContextMenu(true);
        m_signals[0] = g_signal_connect(m_native, "load-changed", G_CALLBACK(OnLoadChanged), this);
        m_signals[1] = g_signal_connect(m_native, "notify::estimated-load-progress",
                                        G_CALLBACK(OnEstimatedProgress), this);
        m_signals[2] = g_signal_connect(m_native, "script-dialog", G_CALLBACK(OnScriptDialog), this);
        m_signals[3] = g_signal_connect(m_native, "permission-request", G_CALLBACK(OnPermissionRequest), this);
        m_signals[4] = g_signal_connect(m_native, "authenticate", G_CALLBACK(OnAuthenticate), this);
        m_signals[5] = g_signal_connect(m_native, "notify::title", G_CALLBACK(OnTitle), this);
        m_view->Bind(wxEVT_WEBVIEW_NEWWINDOW, &WebKitBrowser::OnNewWindow, this);
    }

    ~WebKitBrowser() override {
        for (gulong id : m_signals) {
            if (id) g_signal_handler_disconnect(m_native, id);
        }
        m_view->Unbind(wxEVT_WEBVIEW_NEWWINDOW, &WebKitBrowser::OnNewWindow, this);
        m_view->Destroy();
    }

    wxWindow* Window() override { return m_view; }
    void SetOnProgressChange(ProgressHandler handler) override { m_onProgress = std::move(handler); }
    void SetSilent(bool silent) override { m_silent = silent; }
    void Navigate(const wxString& address) override { m_view->LoadURL(address); }

    void GoBack() override {
        if (!m_view->CanGoBack()) throw kit::TCError("There is no page to go back to");
        m_view->GoBack();
    }
    void GoForward() override {
        if (!m_view->CanGoForward()) throw kit::TCError("There is no page to go forward to");
        m_view->GoForward();
    }
    void Refresh2() override {
        if (webkit_web_view_get_uri(m_native) == nullptr) throw kit::TCError("There is no page to reload");
        webkit_web_view_reload(m_native);
    }
    void Stop() override { webkit_web_view_stop_loading(m_native); }
    wxString LocationURL() const override { return wxString::FromUTF8(webkit_web_view_get_uri(m_native)); }
    wxString LocationName() const override { return wxString::FromUTF8(webkit_web_view_get_title(m_native)); }
    bool Busy() const override { return webkit_web_view_is_loading(m_native); }
    bool Contains(const wxWindow* window) const override {
        for (const wxWindow* w = window; w; w = w->GetParent()) {
            if (w == m_view) return true;
        }
        return false;
    }

private:
    static constexpr int kScale = 100;

    void Report(int progress) {
        if (m_onProgress) m_onProgress(this, progress, kScale);
    }

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, WebKitBrowser* self) {
        if (event == WEBKIT_LOAD_STARTED) self->Report(0);
        if (event == WEBKIT_LOAD_FINISHED) self->Report(kScale);  // also after load-failed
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

    void OnNewWindow(wxWebViewEvent& event) {
        if (!event.GetURL().empty()) m_view->LoadURL(event.GetURL());
    }

    wxWebView* m_view = nullptr;
    WebKitWebView* m_native = nullptr;
    gulong m_signals[6] = {};
    ProgressHandler m_onProgress;
    bool m_silent = false;
};

}  // namespace

BrowserFactory WebKitBrowserFactory() {
    return [](wxWindow* parent) -> std::unique_ptr<TWebBrowser> { return std::make_unique<WebKitBrowser>(parent); };
}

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
