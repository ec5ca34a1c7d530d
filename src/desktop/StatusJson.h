// The sites and their health as JSON: what `--status --json` prints and the
// HTTP control's status answers with.
#pragma once

#include "desktop/ControlBus.h"

#include <string>
#include <vector>

namespace desktop {

// One screen's sites, their health and the index of the one shown (-1: none).
struct ScreenStatus {
    int screen = 0;  // its index, from 0
    std::vector<RemoteSite> sites;
    std::vector<RemoteSiteDetails> details;
    int shown = -1;
};

// One JSON array of objects, a site each (site, title, address, state,
// lastGoodLoad, failures, nextTry, lastFailure; sites counted from 1, times
// in Unix seconds, null for never and none), the screens one after another.
// With `marked`, each object also says its screen (from 1) and whether it is
// the one shown; without, a site whose details tell its screen says it after
// "site". Ends in a new line.
std::string StatusJson(const std::vector<ScreenStatus>& screens, bool marked);

}  // namespace desktop
