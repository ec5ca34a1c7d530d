// One blocking round of GTK's main loop at a time: it sleeps in poll() until
// a window event, a timer or wx's idle source wakes it.
#include "ui/EventLoop.h"

#include <gtk/gtk.h>
#include <wx/app.h>

namespace ui {

void ProcessMessagesUntil(const std::function<bool()>& done) {
    while (!done()) {
        // Events posted with CallAfter or QueueEvent run here, not only at idle
        // time, which a loop of our own would otherwise wait for.
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        if (done()) break;
        gtk_main_iteration_do(TRUE);
    }
}

}  // namespace ui
