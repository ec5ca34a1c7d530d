// The one web context every page runs in, and what every view of it shares:
// its settings and the context menu a page keeps.
#pragma once

#include <webkit2/webkit2.h>

namespace web {

// The web processes' memory limit in MB (0 or less: the engine's own handling).
int& MemoryLimit();
// Made on first use, with the memory limit as it is then.
WebKitWebContext* SharedContext();
// The settings every view gets.
void Configure(WebKitSettings* settings);
// A page never opens a window or a dialog of the engine's own, silent or not:
// print requests are dropped, choosers cancelled, full screen refused,
// notifications kept off the desktop and the inspector kept shut.
void RefuseEngineWindows(WebKitWebView* view);
// Leaves a page's context menu with the entries that cannot open windows,
// save files or leave the page; `restricted` (a locked screen): back,
// forward and reload alone.
void StripContextMenu(WebKitContextMenu* menu, bool restricted);

}  // namespace web
