// The program's keys: which command a key stands for, wherever the focus is,
// and the zoom steps of a site. Window-free, so the unit tests read them.
#pragma once

namespace app {

// A key as pressed: a wx key code (WXK_F5, WXK_TAB, WXK_NUMPAD_ADD, or the
// character of a letter, digit or sign key, letters upper case) and the
// modifiers held with it.
struct KeyPress {
    int code = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

enum class ShortcutCommand {
    None,
    Reload,        // F5
    ReloadAll,     // Ctrl+F5, Ctrl+Shift+R
    NextSite,      // Ctrl+Tab, Ctrl+Page Down
    PreviousSite,  // Ctrl+Shift+Tab, Ctrl+Page Up
    ShowSite,      // Ctrl+1 ... Ctrl+8 (site 0 ... 7), Ctrl+9 (the last site)
    FocusAddress,  // Ctrl+L, F6
    Back,          // Alt+Left
    Forward,       // Alt+Right
    ZoomIn,        // Ctrl+plus, Ctrl+Shift+plus, Ctrl+equals, Ctrl+keypad plus
    ZoomOut,       // Ctrl+minus, Ctrl+keypad minus
    ZoomReset,     // Ctrl+0, Ctrl+keypad 0
    FullScreen,    // F11
};

struct Shortcut {
    ShortcutCommand command = ShortcutCommand::None;
    // For ShowSite: the site from 0, or -1 for the last one.
    int site = 0;
};

Shortcut ShortcutFor(const KeyPress& key);

// Zoom in percent: a step of 10 up (+1) or down (-1), within 30 to 300;
// 0 goes back to 100.
constexpr int kZoomMin = 30;
constexpr int kZoomMax = 300;
constexpr int kZoomStep = 10;
int ZoomStep(int percent, int direction);

}  // namespace app
