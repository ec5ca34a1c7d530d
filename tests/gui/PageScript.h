// A script run in a web view's page, its result as text: what a test reads
// of a page it cannot see otherwise.
#pragma once

#include "GuiTest.h"

#include <webkit2/webkit2.h>

#include <string>

namespace guitest {

// The script's value as text, "error: ..." when it threw, "no answer" when none came.
inline std::string EvaluateScript(WebKitWebView* view, const std::string& script) {
    struct Call {
        bool done = false;
        std::string text;
    } call;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* call = static_cast<Call*>(data);
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                gchar* text = jsc_value_to_string(value);
                call->text = text;
                g_free(text);
                g_object_unref(value);
            } else {
                call->text = std::string("error: ") + error->message;
                g_error_free(error);
            }
            call->done = true;
        },
        &call);
    if (!WaitFor([&] { return call.done; })) return "no answer";
    return call.text;
}

}  // namespace guitest
