// A top-level window's keys, seen before any widget inside it gets them: a
// web page keeps every key it is given, so a program's own keys must be
// taken before the page, as a browser takes its shortcuts. Also the Ctrl and
// Alt state wherever the focus is, for captions that follow those keys.
#pragma once

#include <functional>
#include <memory>

class wxTopLevelWindow;

namespace ui {

struct WindowKeyPress {
    int code = 0;  // a wx key code; letters upper case, other printable keys their character
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

struct WindowKeyHandlers {
    // A key other than a modifier was pressed in the window; true takes it:
    // nothing in the window sees it then.
    std::function<bool(const WindowKeyPress&)> onKey;
    // Whether Ctrl and Alt are held, given whenever that may have changed:
    // a key pressed or released, the pointer moved, the focus moved inside
    // the window, the window got or lost the keyboard (lost: neither held).
    std::function<void(bool ctrl, bool alt)> onModifiers;
};

// Watches `window` until the watch or the window ends, whichever comes first.
class WindowKeys {
public:
    WindowKeys(wxTopLevelWindow* window, WindowKeyHandlers handlers);
    ~WindowKeys();
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

    struct Watch;

private:
    Watch* m_watch;
};

}  // namespace ui
