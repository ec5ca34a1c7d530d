// The engine's snapshot is asynchronous: the web process paints it, and the
// main loop runs meanwhile.
#include "web/PageSnapshot.h"

#include "web/PageBanner.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace web {

namespace {

struct SnapshotCall {
    std::weak_ptr<int> alive;
    WebKitWebView* view;
    const PageBanner* banner;
    Browser::PictureHandler done;
};

void OnSnapshot(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
    if (call->alive.expired()) {
        call->done(nullptr, "The page went away before its picture came.");
        return;
    }
    GError* error = nullptr;
    cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(call->view, result, &error);
    if (!picture) {
        call->done(nullptr, wxString::Format("The engine gave no picture of the page: %s.",
                                             wxString::FromUTF8(error ? error->message : "no reason given")));
        if (error) g_error_free(error);
        return;
    }
    cairo_t* cr = cairo_create(picture);
    call->banner->PaintOver(cr);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    call->done(picture, wxString());
    cairo_surface_destroy(picture);
}

}  // namespace

void TakePageSnapshot(WebKitWebView* view, const PageBanner& banner, std::weak_ptr<int> alive,
                      Browser::PictureHandler done) {
    auto* call = new SnapshotCall{std::move(alive), view, &banner, std::move(done)};
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 OnSnapshot, call);
}

}  // namespace web
