// GTK event controllers in the capture phase of the top-level GtkWindow:
// GTK hands every key event of a window to the window first and only then
// to the widget with the focus, and in the capture phase before wxWidgets'
// own handlers and the web engine's. Pointer motion is captured the same way.
#include "ui/WindowKeys.h"

#include <wx/app.h>
#include <wx/defs.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <exception>

namespace ui {

namespace {

using Watch = WindowKeys::Watch;

}  // namespace

struct WindowKeys::Watch {
    WindowKeyHandlers handlers;
    GtkWidget* widget = nullptr;  // null once the window has gone
    GtkEventController* keys = nullptr;
    GtkEventController* motion = nullptr;
    guint recheck = 0;  // a timeout while Ctrl or Alt counts as held

    // While the window's widget is still whole: nothing of the watch runs
    // once either of them goes.
    void Detach() {
        if (recheck) g_source_remove(recheck);
        recheck = 0;
        if (!widget) return;
        g_signal_handlers_disconnect_by_data(widget, this);
        g_object_unref(keys);
        g_object_unref(motion);
        widget = nullptr;
    }
};

namespace {

void OnWindowDestroyed(GtkWidget*, Watch* watch) { watch->Detach(); }

bool IsCtrl(guint keyval) { return keyval == GDK_KEY_Control_L || keyval == GDK_KEY_Control_R; }
bool IsAlt(guint keyval) {
    return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R || keyval == GDK_KEY_Meta_L || keyval == GDK_KEY_Meta_R;
}

// The keyval of a key in the first layout without modifiers: Ctrl+L is Ctrl+L
// on a Cyrillic or Greek layout too, as in every browser.
guint LatinKeyval(guint keyval, guint keycode) {
    if (keyval < 0x80) return keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    guint plain = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, keycode, GdkModifierType(0), 0, &plain, nullptr, nullptr,
                                            nullptr) &&
        plain < 0x80) {
        return plain;
    }
    return keyval;
}

int WxKeyCode(guint keyval, guint keycode) {
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return WXK_F1 + int(keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_KP_Tab: return WXK_TAB;
        case GDK_KEY_Page_Up: return WXK_PAGEUP;
        case GDK_KEY_Page_Down: return WXK_PAGEDOWN;
        case GDK_KEY_KP_Page_Up: return WXK_NUMPAD_PAGEUP;
        case GDK_KEY_KP_Page_Down: return WXK_NUMPAD_PAGEDOWN;
        case GDK_KEY_Left: return WXK_LEFT;
        case GDK_KEY_Right: return WXK_RIGHT;
        case GDK_KEY_KP_Left: return WXK_NUMPAD_LEFT;
        case GDK_KEY_KP_Right: return WXK_NUMPAD_RIGHT;
        case GDK_KEY_KP_Add: return WXK_NUMPAD_ADD;
        case GDK_KEY_KP_Subtract: return WXK_NUMPAD_SUBTRACT;
        case GDK_KEY_KP_0: return WXK_NUMPAD0;
        case GDK_KEY_Escape: return WXK_ESCAPE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: return WXK_RETURN;
        default: break;
    }
    const guint latin = LatinKeyval(keyval, keycode);
    if (latin >= 'a' && latin <= 'z') return int(latin - 'a' + 'A');
    if (latin > 0x20 && latin < 0x7f) return int(latin);
    return 0;
}

// The handlers run inside GTK's C code, which no exception may cross: one
// goes on from the event loop, as if the handler had run there.
template <typename Run>
auto Guarded(Run run, decltype(run()) otherwise) -> decltype(run()) {
    try {
        return run();
    } catch (...) {
        if (wxTheApp) {
            wxTheApp->CallAfter([error = std::current_exception()] { std::rethrow_exception(error); });
        }
        return otherwise;
    }
}

gboolean Recheck(gpointer data);

void Modifiers(Watch* watch, bool ctrl, bool alt) {
    if (!watch->handlers.onModifiers) return;
    Guarded(
        [&] {
            watch->handlers.onModifiers(ctrl, alt);
            return 0;
        },
        0);
    // A release the window never gets (the keyboard taken by another window
    // meanwhile, an event lost) must not leave "Home all" standing: while a
    // modifier counts as held, the keyboard's own state is read now and then.
    const bool held = ctrl || alt;
    if (held && !watch->recheck) watch->recheck = g_timeout_add(300, Recheck, watch);
    if (!held && watch->recheck) {
        g_source_remove(watch->recheck);
        watch->recheck = 0;
    }
}

// The modifiers the keyboard holds now, whichever window has had its events.
void ModifiersNow(Watch* watch) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    const guint state = gdk_keymap_get_modifier_state(keymap);
    Modifiers(watch, state & GDK_CONTROL_MASK, state & GDK_MOD1_MASK);
}

gboolean Recheck(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->recheck = 0;  // Modifiers starts another while they are still held
    ModifiersNow(watch);
    return G_SOURCE_REMOVE;
}

gboolean OnKeyPressed(GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType state, Watch* watch) {
    const bool ctrl = (state & GDK_CONTROL_MASK) || IsCtrl(keyval);
    const bool alt = (state & GDK_MOD1_MASK) || IsAlt(keyval);
    Modifiers(watch, ctrl, alt);
    if (IsCtrl(keyval) || IsAlt(keyval) || !watch->handlers.onKey) return FALSE;
    WindowKeyPress key;
    key.code = WxKeyCode(keyval, keycode);
    key.ctrl = ctrl;
    key.alt = alt;
    key.shift = state & GDK_SHIFT_MASK;
    if (key.code == 0) return FALSE;
    return Guarded([&] { return watch->handlers.onKey(key); }, true) ? TRUE : FALSE;
}

void OnKeyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, Watch* watch) {
    // The state of a release is the one before it: the released key still counts.
    const bool ctrl = (state & GDK_CONTROL_MASK) && !IsCtrl(keyval);
    const bool alt = (state & GDK_MOD1_MASK) && !IsAlt(keyval);
    Modifiers(watch, ctrl, alt);
}

void OnMotion(GtkEventControllerMotion*, double, double, Watch* watch) {
    GdkModifierType state;
    if (gtk_get_current_event_state(&state)) Modifiers(watch, state & GDK_CONTROL_MASK, state & GDK_MOD1_MASK);
}

void OnActive(GtkWindow* window, GParamSpec*, Watch* watch) {
    if (gtk_window_is_active(window)) ModifiersNow(watch);
    else Modifiers(watch, false, false);
}

void OnFocusMoved(GtkWindow*, GtkWidget*, Watch* watch) { ModifiersNow(watch); }

}  // namespace

WindowKeys::WindowKeys(wxTopLevelWindow* window, WindowKeyHandlers handlers) : m_watch(new Watch) {
    Watch* watch = m_watch;
    watch->handlers = std::move(handlers);
    watch->widget = window->GetHandle();
    GtkWidget* widget = watch->widget;
    watch->keys = gtk_event_controller_key_new(widget);
    gtk_event_controller_set_propagation_phase(watch->keys, GTK_PHASE_CAPTURE);
    g_signal_connect(watch->keys, "key-pressed", G_CALLBACK(OnKeyPressed), watch);
    g_signal_connect(watch->keys, "key-released", G_CALLBACK(OnKeyReleased), watch);
    watch->motion = gtk_event_controller_motion_new(widget);
    gtk_event_controller_set_propagation_phase(watch->motion, GTK_PHASE_CAPTURE);
    g_signal_connect(watch->motion, "motion", G_CALLBACK(OnMotion), watch);
    g_signal_connect(widget, "notify::is-active", G_CALLBACK(OnActive), watch);
    g_signal_connect(widget, "set-focus", G_CALLBACK(OnFocusMoved), watch);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnWindowDestroyed), watch);
}

WindowKeys::~WindowKeys() {
    m_watch->Detach();
    delete m_watch;
}

}  // namespace ui
