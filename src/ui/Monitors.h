// The desktop's monitors as GDK reports them, told when one comes or goes,
// and a window put on one of them.
#pragma once

#include "desktop/MonitorChoice.h"

#include <functional>
#include <vector>

class wxTopLevelWindow;

typedef struct _GdkDisplay GdkDisplay;

namespace ui {

// The monitors in the desktop's order; a monitor without a connector name
// (some X servers) is named by its number from 1.
std::vector<desktop::MonitorInfo> DesktopMonitors();

// Calls `changed` after a monitor was connected or disconnected, for as long
// as it lives.
class MonitorWatcher {
public:
    explicit MonitorWatcher(std::function<void()> changed);
    ~MonitorWatcher();
    MonitorWatcher(const MonitorWatcher&) = delete;
    MonitorWatcher& operator=(const MonitorWatcher&) = delete;

private:
    static void OnChange(GdkDisplay*, void*, void* self);
    std::function<void()> m_changed;
    GdkDisplay* m_display = nullptr;
    unsigned m_pending = 0;  // the idle call that reads the monitors
};

// Puts `window` on monitor `monitor` (an index into DesktopMonitors): full
// screen fills that monitor alone; otherwise the window moves into it,
// where the desktop lets a program place its windows (X11).
void PlaceOnMonitor(wxTopLevelWindow& window, int monitor, bool fullScreen);

}  // namespace ui
