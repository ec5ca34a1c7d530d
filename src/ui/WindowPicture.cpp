// The window drawn by GTK into an image of its size, the page's snapshot laid
// over the page's place (the engine's own drawing of a page is not always in
// the window's: with hardware compositing it may be black there), and the
// whole encoded as PNG on a worker thread, away from the main loop.
#include "ui/WindowPicture.h"

#include <wx/weakref.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace ui {

namespace {

// One picture under way. `done` is called once: by the picture, its failure
// or the timeout, whichever comes first; the others find it called.
struct PictureCall {
    wxWeakRef<wxWindow> window;
    desktop::ScreenshotHandler done;
    guint timeout = 0;

    void Finish(const desktop::Screenshot& result) {
        if (!done) return;
        if (timeout) g_source_remove(timeout);
        timeout = 0;
        desktop::ScreenshotHandler handler = std::move(done);
        done = nullptr;
        handler(result);
    }
    void Fail(const std::string& why) { Finish({std::string(), why}); }
};

gboolean OnTimeout(gpointer data) {
    auto& call = *static_cast<std::shared_ptr<PictureCall>*>(data);
    call->timeout = 0;
    call->Fail("No picture came within " + std::to_string(kPictureTimeoutMs / 1000) + " seconds.");
    return G_SOURCE_REMOVE;
}

void DeleteCallReference(gpointer data) { delete static_cast<std::shared_ptr<PictureCall>*>(data); }

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void EncodeOnThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* png = new std::string;
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(static_cast<cairo_surface_t*>(data), AppendBytes, png);
    if (status == CAIRO_STATUS_SUCCESS) {
        g_task_return_pointer(task, png, [](gpointer p) { delete static_cast<std::string*>(p); });
    } else {
        delete png;
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", cairo_status_to_string(status));
    }
}

void OnEncoded(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<PictureCall>> call(static_cast<std::shared_ptr<PictureCall>*>(data));
    GError* error = nullptr;
    std::unique_ptr<std::string> png(static_cast<std::string*>(g_task_propagate_pointer(G_TASK(result), &error)));
    if (png) (*call)->Finish({std::move(*png), std::string()});
    else (*call)->Fail(std::string("The picture could not be encoded as PNG: ") + error->message + ".");
    if (error) g_error_free(error);
}

void Encode(cairo_surface_t* picture, const std::shared_ptr<PictureCall>& call) {
    GTask* task = g_task_new(nullptr, nullptr, OnEncoded, new std::shared_ptr<PictureCall>(call));
    g_task_set_task_data(task, cairo_surface_reference(picture),
                         [](gpointer p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
    g_task_run_in_thread(task, EncodeOnThread);
    g_object_unref(task);
}

// The window's own drawing, at its size, with `page` laid over the place of
// `pageWidget` (null: no page).
cairo_surface_t* DrawWindow(wxWindow* window, GtkWidget* pageWidget, cairo_surface_t* page) {
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(window->GetHandle()));
    const int width = std::max(gtk_widget_get_allocated_width(top), 1);
    const int height = std::max(gtk_widget_get_allocated_height(top), 1);
    const int scale = gtk_widget_get_scale_factor(top);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * scale, height * scale);
    cairo_surface_set_device_scale(picture, scale, scale);
    cairo_t* cr = cairo_create(picture);
    gtk_widget_draw(top, cr);
    int x = 0, y = 0;
    if (page && gtk_widget_translate_coordinates(pageWidget, top, 0, 0, &x, &y)) {
        cairo_set_source_surface(cr, page, x, y);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    return picture;
}

void Compose(const std::shared_ptr<PictureCall>& call, GtkWidget* pageWidget, cairo_surface_t* page) {
    if (!call->done) return;  // too late
    if (!call->window) return call->Fail("The window closed before its picture was taken.");
    cairo_surface_t* picture = DrawWindow(call->window, pageWidget, page);
    Encode(picture, call);
    cairo_surface_destroy(picture);
}

}  // namespace

void TakeWindowPicture(wxWindow* window, wxWindow* page, const PagePicture& takePage, desktop::ScreenshotHandler done) {
    auto call = std::make_shared<PictureCall>();
    call->window = window;
    call->done = std::move(done);
    call->timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, kPictureTimeoutMs, OnTimeout,
                                       new std::shared_ptr<PictureCall>(call), DeleteCallReference);
    if (!page || !takePage) return Compose(call, nullptr, nullptr);
    GtkWidget* pageWidget = static_cast<GtkWidget*>(page->GetHandle());
    // A picture comes only while the browser lives (it says so when it went
    // away first), so its widget is still there when one comes.
    takePage([call, pageWidget](cairo_surface_t* picture, const wxString& error) {
        if (!picture) return call->Fail(error.utf8_string());
        Compose(call, pageWidget, picture);
    });
}

}  // namespace ui
