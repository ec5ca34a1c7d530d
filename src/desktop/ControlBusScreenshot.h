// The control interface's screenshot methods, answered once the picture
// comes: Screenshot returns the PNG bytes, WriteScreenshot writes them to the
// file descriptor the caller passed.
#pragma once

#include "desktop/ControlBus.h"

#include <gio/gio.h>

#include <string>

namespace desktop {

// Takes the call when `method` is one of the two; false for any other.
bool AnswerScreenshotCall(ControlTarget& target, const std::string& method, GVariant* parameters,
                          GDBusMethodInvocation* invocation);

}  // namespace desktop
