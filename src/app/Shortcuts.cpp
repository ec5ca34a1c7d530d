// The program's keys and the zoom steps.
#include "app/Shortcuts.h"

#include <wx/defs.h>

#include <algorithm>

namespace app {

// Turns a key press into a command by narrowing on the modifiers first: neither Ctrl nor Alt, then
// Alt without Ctrl, then Ctrl with or without Shift, so a later block can take the earlier cases
// as gone. A press that matches nothing comes back as a default Shortcut, whose command is None.
// The zoom function stands apart and works only from the percentage passed in; neither function
// keeps state.
Shortcut ShortcutFor(const KeyPress& key) {
    using C = ShortcutCommand;
    const int code = key.code;
    // Plain function keys: a browser's own keys, and the same with Shift.
    if (!key.ctrl && !key.alt) {
        switch (code) {
            case WXK_F5: return {C::Reload};
            case WXK_F6: return {C::FocusAddress};
            case WXK_F11: return {C::FullScreen};
            default: return {};
        }
    }
    if (key.alt && !key.ctrl) {
        if (key.shift) return {};
        if (code == WXK_LEFT || code == WXK_NUMPAD_LEFT) return {C::Back};
        if (code == WXK_RIGHT || code == WXK_NUMPAD_RIGHT) return {C::Forward};
        return {};
    }
    if (key.alt) return {};  // Ctrl+Alt: the desktop's, never ours
    // Ctrl, with or without Shift.
    switch (code) {
        case WXK_F5: return {C::ReloadAll};
        case WXK_TAB: return {key.shift ? C::PreviousSite : C::NextSite};
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN: return {key.shift ? C::None : C::NextSite};
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP: return {key.shift ? C::None : C::PreviousSite};
        case '+':
        case '=':
        case WXK_NUMPAD_ADD: return {C::ZoomIn};
        case '-':
        case WXK_NUMPAD_SUBTRACT: return {key.shift ? C::None : C::ZoomOut};
        case WXK_NUMPAD0: return {C::ZoomReset};
        default: break;
    }
    if (key.shift) return code == 'R' ? Shortcut{C::ReloadAll} : Shortcut{};
    if (code == 'L') return {C::FocusAddress};
    if (code == '0') return {C::ZoomReset};
    // Ctrl+1 gives '1' - '1' = 0. The number of sites is not known here, so the index can lie past
    // the last one.
    if (code >= '1' && code <= '8') return {C::ShowSite, code - '1'};
    if (code == '9') return {C::ShowSite, -1};
    return {};
}

int ZoomStep(int percent, int direction) {
    if (direction == 0) return 100;
    // Held after the step: 295 up gives 305, cut to 300.
    return std::clamp(percent + (direction > 0 ? kZoomStep : -kZoomStep), kZoomMin, kZoomMax);
}

}  // namespace app
