// Loaded by WebKit into every web process of the program: tells each view
// which process its page runs in, so that the program can watch that
// process's memory from outside at a pace of its own; and adds a site's
// headers to the requests its page sends to the site's own origin.
#include "desktop/ProcessInfo.h"
#include "webext/WebProcessMessage.h"

#include <webkit2/webkit-web-extension.h>

#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct PageHeaders {
    std::string origin;
    std::vector<std::pair<std::string, std::string>> headers;
};

// By page id. Replaced whole by each message: a site whose headers went
// sends none from then on.
std::map<guint64, PageHeaders> g_headers;

void TakeHeaders(GVariant* table) {
    if (!table || !g_variant_is_of_type(table, G_VARIANT_TYPE(webext::kPageHeadersFormat))) return;
    g_headers.clear();
    GVariantIter pages;
    g_variant_iter_init(&pages, table);
    guint64 page = 0;
    const gchar* origin = nullptr;
    GVariantIter* pairs = nullptr;
    while (g_variant_iter_loop(&pages, "{t(&sa(ss))}", &page, &origin, &pairs)) {
        PageHeaders& entry = g_headers[page];
        entry.origin = origin;
        const gchar* name = nullptr;
        const gchar* value = nullptr;
        while (g_variant_iter_loop(pairs, "(&s&s)", &name, &value)) entry.headers.emplace_back(name, value);
    }
}

// Every request of the page, the redirected ones again: a header goes only
// to the site's own scheme, host and port, never to a third party.
gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const auto found = g_headers.find(webkit_web_page_get_id(page));
    if (found == g_headers.end() || found->second.headers.empty()) return FALSE;
    if (webext::Origin(webkit_uri_request_get_uri(request)) != found->second.origin) return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!headers) return FALSE;
    for (const auto& [name, value] : found->second.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    return FALSE;
}

gboolean OnExtensionMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), webext::kPageHeadersMessage) != 0) return FALSE;
    TakeHeaders(webkit_user_message_get_parameters(message));
    return TRUE;
}

// A process made for a new page, or one swapped in on navigation, creates
// its page here; each one reports itself.
void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    GVariant* where = g_variant_new(webext::kWebProcessFormat, guint32(getpid()), guint64(desktop::ProcessStartTime()));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(webext::kWebProcessMessage, where), nullptr,
                                         nullptr, nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* headers) {
    TakeHeaders(headers);
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(OnExtensionMessage), nullptr);
}
