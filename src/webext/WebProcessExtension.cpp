// Loaded by WebKit into every web process of the program: tells each view
// which process its page runs in, so that the program can watch that
// process's memory from outside at a pace of its own.
#include "desktop/ProcessInfo.h"
#include "webext/WebProcessMessage.h"

#include <webkit2/webkit-web-extension.h>

#include <unistd.h>

namespace {

// A process made for a new page, or one swapped in on navigation, creates
// its page here; each one reports itself.
void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    GVariant* where = g_variant_new(webext::kWebProcessFormat, guint32(getpid()),
                                    guint64(desktop::ProcessStartTime()));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(webext::kWebProcessMessage, where), nullptr,
                                         nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
