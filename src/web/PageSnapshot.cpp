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

// The engine's picture may lie in memory shared with the web process and
// only readable here: the banner is painted on a copy of our own.
cairo_surface_t* OwnCopy(cairo_surface_t* picture) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_t* measure = cairo_create(picture);
    cairo_clip_extents(measure, &x1, &y1, &x2, &y2);
    cairo_destroy(measure);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(x2 - x1), int(y2 - y1));
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, picture, -x1, -y1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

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
    cairo_surface_t* copy = OwnCopy(picture);
    cairo_surface_destroy(picture);
    cairo_t* cr = cairo_create(copy);
    call->banner->PaintOver(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    call->done(copy, wxString());
    cairo_surface_destroy(copy);
}

}  // namespace

void TakePageSnapshot(WebKitWebView* view, const PageBanner& banner, std::weak_ptr<int> alive,
                      Browser::PictureHandler done) {
    auto* call = new SnapshotCall{std::move(alive), view, &banner, std::move(done)};
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 OnSnapshot, call);
}

}  // namespace web
