// A picture of a page as the engine painted it: the engine's snapshot of the
// part on screen, with the page's banner painted over it. Never a grab of the
// screen, so that nothing on top of the window can show in it.
#pragma once

#include "web/Browser.h"

#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace web {

class PageBanner;

// Calls `done` once, from the main loop. `alive` expires when the browser
// that owns `view` and `banner` is gone; `done` then gets an error.
void TakePageSnapshot(WebKitWebView* view, const PageBanner& banner, std::weak_ptr<int> alive,
                      Browser::PictureHandler done);

}  // namespace web
