// A view's extras, and the engine-wide part of them: the table of every
// page's headers that the web process extension keeps, and the proxy.
#include "web/ViewExtras.h"

#include "desktop/Log.h"
#include "web/ScrollScript.h"
#include "web/WebContext.h"
#include "webext/WebProcessMessage.h"

#include <map>

namespace web {

namespace {

// Gives each view its site's extras and keeps the process-wide state behind them. Apply compares
// the new extras with those last applied and redoes the parts whose inputs changed: user content,
// request headers, allowed certificate. Headers from all views meet in one table keyed by page id;
// a change sends the whole table to the running web processes, and a new process gets it as
// start-up data. The proxy is kept here too, so it can be set before the context exists and is
// applied once PrepareContextExtras supplies one.
struct PageHeaders {
    std::string origin;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Null until PrepareContextExtras runs; publishing, proxy and certificate code do nothing while it
// is. No reference is taken, so the context must outlive its use here.
WebKitWebContext* g_context = nullptr;
std::map<guint64, PageHeaders> g_headers;  // by page id
NetworkProxy g_proxy;

// Packs the whole table into one new floating variant, which the call it is passed to takes over.
// Apply erases pages without headers, so a page missing from the result has none.
GVariant* HeadersVariant() {
    GVariantBuilder pages;
    g_variant_builder_init(&pages, G_VARIANT_TYPE(webext::kPageHeadersFormat));
    for (const auto& [page, entry] : g_headers) {
        GVariantBuilder pairs;
        g_variant_builder_init(&pairs, G_VARIANT_TYPE("a(ss)"));
        for (const auto& [name, value] : entry.headers)
            g_variant_builder_add(&pairs, "(ss)", name.c_str(), value.c_str());
        // Adding the pairs builder also ends it and frees its contents, so it needs no end or
        // clear of its own.
        g_variant_builder_add(&pages, "{t(sa(ss))}", page, entry.origin.c_str(), &pairs);
    }
    return g_variant_builder_end(&pages);
}

// Sent on the same channel as the loads that follow, so the processes that
// run now have the table before any request that needs it; processes that
// start later get it at their start.
void PublishHeaders() {
    if (g_context)
        webkit_web_context_send_message_to_all_extensions(
            g_context, webkit_user_message_new(webext::kPageHeadersMessage, HeadersVariant()));
}

// Built anew at each process start, so changes made since the last start are included.
void OnInitializeExtensions(WebKitWebContext* context, gpointer) {
    webkit_web_context_set_web_extensions_initialization_user_data(context, HeadersVariant());
}

void ApplyProxy() {
    // Too early is no error: the choice stays in g_proxy, and PrepareContextExtras calls this
    // again.
    if (!g_context) return;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(g_context);
    switch (g_proxy.mode) {
        case NetworkProxy::Mode::System:
            webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
            return;
        case NetworkProxy::Mode::None:
            webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
            return;
        case NetworkProxy::Mode::Custom: break;
    }
    // These pointers borrow the strings in g_proxy.ignore, and the null added last marks the end
    // of the list for the C call.
    std::vector<const char*> ignore;
    for (const std::string& host : g_proxy.ignore) ignore.push_back(host.c_str());
    ignore.push_back(nullptr);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(g_proxy.address.c_str(), ignore.data());
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

// The host without its port, or empty when the address cannot be parsed or names no host. An IPv6
// host comes back without brackets.
std::string Host(const wxString& address) {
    GUri* uri = g_uri_parse(address.utf8_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return std::string();
    const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    g_uri_unref(uri);
    return host;
}

// WebKit's patterns name a scheme and a host, not a port.
std::vector<std::string> OriginPatterns(const wxString& address) {
    const std::string origin = webext::Origin(address.utf8_str());
    if (origin.empty()) return {};
    const std::string host = Host(address);
    const std::string scheme = origin.substr(0, origin.find(':'));
    // A colon in the host can only mean IPv6, so ::1 goes back into brackets as [::1]. The list
    // holds one pattern at most.
    return {scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + "/*"};
}

}  // namespace

// Each view needs its own content manager because ApplyUserContent clears everything in it; a
// shared one would lose other views' sheets and scripts. The manager can only be given at
// construction.
WebKitWebView* NewViewWithOwnContent(WebKitWebView* related) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GObject* view =
        related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                        "settings", webkit_web_view_get_settings(related), "website-policies",
                                        webkit_web_view_get_website_policies(related), nullptr))
                : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "user-content-manager",
                                        content, nullptr));
    // The view holds its own reference by now.
    g_object_unref(content);
    return WEBKIT_WEB_VIEW(view);
}

void PrepareContextExtras(WebKitWebContext* context) {
    // Must be set before ApplyProxy, which returns at once without a context.
    g_context = context;
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions), nullptr);
    ApplyProxy();
}

void SetNetworkProxy(const NetworkProxy& proxy) {
    g_proxy = proxy;
    ApplyProxy();
}

bool AnswerProxyAuthentication(WebKitAuthenticationRequest* request) {
    // A retry means the proxy refused them: asking again would only repeat it.
    if (!webkit_authentication_request_is_for_proxy(request) || webkit_authentication_request_is_retry(request))
        return false;
    if (g_proxy.mode != NetworkProxy::Mode::Custom || g_proxy.user.empty()) return false;
    const char* host = webkit_authentication_request_get_host(request);
    // The host is compared without regard to ASCII case, the port exactly, so the password goes to
    // no other proxy.
    if (!host || g_ascii_strcasecmp(host, g_proxy.host.c_str()) != 0 ||
        int(webkit_authentication_request_get_port(request)) != g_proxy.port)
        return false;
    WebKitCredential* credential = webkit_credential_new(g_proxy.user.c_str(), g_proxy.password.c_str(),
                                                         WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
    return true;
}

ViewExtras::ViewExtras(WebKitWebView* view) : m_view(view) {}

ViewExtras::~ViewExtras() {
    // The view must still be alive here, since its page id is the key. Nothing is sent when the
    // page had no entry.
    if (g_headers.erase(webkit_web_view_get_page_id(m_view))) PublishHeaders();
}

void ViewExtras::Apply(const PageExtras& extras) {
    // Without m_any, a first call with default extras would look already applied.
    if (m_any && extras == m_applied) return;
    if (!m_any || extras.address != m_applied.address || extras.styleSheet != m_applied.styleSheet ||
        extras.scrollSpeed != m_applied.scrollSpeed || extras.pauseSeconds != m_applied.pauseSeconds)
        ApplyUserContent(extras);
    const guint64 page = webkit_web_view_get_page_id(m_view);
    const std::string origin = webext::Origin(extras.address.utf8_str());
    // Noted before the table changes, so that removing the last headers is also published. A page
    // with none before or after sends nothing.
    const bool hadHeaders = g_headers.count(page) > 0;
    if (extras.headers.empty() || origin.empty()) g_headers.erase(page);
    else g_headers[page] = PageHeaders{origin, extras.headers};
    if (hadHeaders || g_headers.count(page)) PublishHeaders();
    if (!m_any || extras.certificateFile != m_applied.certificateFile || extras.address != m_applied.address)
        ApplyCertificate(extras);
    // Recorded last, because the steps above compare against the previous extras.
    m_applied = extras;
    m_any = true;
}

void ViewExtras::ApplyUserContent(const PageExtras& extras) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_view);
    // Cleared first, so that new content replaces the old instead of adding to it; an address
    // without a pattern ends with none.
    webkit_user_content_manager_remove_all_style_sheets(content);
    webkit_user_content_manager_remove_all_scripts(content);
    const std::vector<std::string> patterns = OriginPatterns(extras.address);
    if (patterns.empty()) return;
    const char* allow[] = {patterns[0].c_str(), nullptr};
    if (!extras.styleSheet.empty()) {
        // At user level, a page's own ordinary rules win over this sheet unless its rules are
        // marked !important.
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(extras.styleSheet.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
        webkit_user_content_manager_add_style_sheet(content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    if (extras.scrollSpeed > 0) {
        // In a world of its own: the page's scripts neither see nor disturb it.
        WebKitUserScript* script = webkit_user_script_new_for_world(
            ScrollScript(extras.scrollSpeed, extras.pauseSeconds).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, "tabcarousel", allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
}

// The engine keeps an allowed certificate for the rest of the run: a
// Certificate taken out of the settings counts again after a restart.
void ViewExtras::ApplyCertificate(const PageExtras& extras) {
    const std::string host = Host(extras.address);
    // The host carries no port, so the certificate counts for that host on every port.
    if (extras.certificateFile.empty() || host.empty() || !g_context) return;
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(extras.certificateFile.utf8_str(), &error);
    // A failure is only logged. Apply records the extras all the same, so the file is tried again
    // only when its name or the address changes.
    if (!certificate) {
        desktop::Log(
            desktop::LogLevel::Warning,
            wxString::Format("The certificate %s for %s cannot be read: %s. Its pages must be trusted as any other.",
                             extras.certificateFile, wxString::FromUTF8(host), wxString::FromUTF8(error->message)));
        g_error_free(error);
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(g_context, certificate, host.c_str());
    g_object_unref(certificate);
    desktop::Log(desktop::LogLevel::Info, wxString::Format("The certificate in %s is accepted from %s.",
                                                           extras.certificateFile, wxString::FromUTF8(host)));
}

}  // namespace web
