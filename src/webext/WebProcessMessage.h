// The one message the program's web process extension sends to a view when
// its page is created: which process the page runs in.
#pragma once

namespace webext {

// Parameters "(ut)": the process id as the web process sees it (inside the
// sandbox, its own namespace's) and its start time in clock ticks since boot,
// which together find it from outside.
constexpr char kWebProcessMessage[] = "tabcarousel.web-process";
constexpr char kWebProcessFormat[] = "(ut)";

}  // namespace webext
