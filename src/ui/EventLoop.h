// Waiting inside the event loop: events are handled as they come and the
// processor sleeps while none does.
#pragma once

#include <functional>

namespace ui {

// Handles events until `done` holds; `done` is tested after every event.
void ProcessMessagesUntil(const std::function<bool()>& done);

}  // namespace ui
