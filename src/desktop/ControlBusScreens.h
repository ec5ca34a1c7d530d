// The control interface's screens, for its two ends (ControlBus.cpp and
// ControlBusClient.cpp): the Screens property and the methods that take a
// screen as their first argument.
#pragma once

#include "desktop/ControlBus.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace desktop {

GVariant* ScreensValue(const ControlTarget& target);
std::vector<RemoteScreen> ScreensFrom(GVariant* value);
// Answers a call of a method that takes a screen; false when `name` is none.
bool ScreenMethodCall(ControlTarget& target, const std::string& name, GVariant* parameters,
                      GDBusMethodInvocation* invocation);
// The method and the arguments that send `command` to its screen.
const char* ScreenMethodName(RemoteVerb verb);
GVariant* ScreenMethodParameters(const RemoteCommand& command);

}  // namespace desktop
