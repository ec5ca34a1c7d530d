// What the HTTP control acts on: the display's screens, each one answering
// as the session bus's control target does, and the program's metrics. The
// application implements it; tests pass a fake.
#pragma once

#include "desktop/ControlBus.h"

#include <string>

namespace desktop {

class RemoteTarget {
public:
    virtual ~RemoteTarget() = default;
    // How many screens there are, 1 or more; a screen's index counts from 0.
    virtual int ScreenCount() const = 0;
    virtual ControlTarget& Screen(int index) = 0;
    // The text MetricsFile holds (Prometheus' text format), made now.
    virtual std::string MetricsText() const = 0;
};

}  // namespace desktop
