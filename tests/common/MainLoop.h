// Waiting on GLib's main loop for what a test needs: a condition with a
// ceiling, or a stretch of time in which events are still handled. The loop
// sleeps between events; nothing spins.
#pragma once

#include <glib.h>

#include <functional>

namespace testloop {

namespace detail {
// One turn of the default context, woken at the latest after `ms`.
inline void Turn(int ms) {
    GSource* tick = g_timeout_source_new(guint(ms));
    g_source_set_callback(
        tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
}
}  // namespace detail

// Runs the loop until `done` holds, at most `seconds`; true when it held.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
    const gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        detail::Turn(20);
    }
    return true;
}

// Runs the loop for `ms` milliseconds: for what must not happen in that time.
inline void Run(int ms) {
    WaitFor([] { return false; }, ms / 1000.0);
}

}  // namespace testloop
