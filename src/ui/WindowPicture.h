// A picture of a window as it shows now, for people who look at a screen
// from afar: the window's own drawing, with the shown page as the engine
// painted it (banner included) in its place. Never a grab of the screen, so
// a dialog or another program on top of the window never shows in it.
#pragma once

#include "desktop/ControlBus.h"
#include "web/Browser.h"

#include <functional>

class wxWindow;

namespace ui {

// How long a picture may take before `done` gets an error instead.
constexpr int kPictureTimeoutMs = 2000;

// Asks the page shown for its picture (see web::Browser::TakePicture).
using PagePicture = std::function<void(web::Browser::PictureHandler done)>;

// Takes the picture without waiting for it; `done` gets PNG bytes, or why
// there are none, once, from the main loop, within kPictureTimeoutMs. `page`
// is the window of the page shown in `window` and `takePage` asks it for its
// picture (null and empty: no page shown).
void TakeWindowPicture(wxWindow* window, wxWindow* page, const PagePicture& takePage, desktop::ScreenshotHandler done);

}  // namespace ui
