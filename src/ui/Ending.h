// Ending the program on a signal (SIGTERM, SIGINT, SIGHUP) from any state:
// the signal is taken from GLib's main context, which every nested loop runs
// too (message boxes, menus, dialogs), and every modal window and pop-up
// menu of the process is closed so that the program can end in order.
#pragma once

#include <functional>

namespace ui {

// Calls `onSignal` from the main loop (or any loop nested in it) for each
// SIGTERM, SIGINT or SIGHUP.
void InstallEndSignals(std::function<void(int signal)> onSignal);

// True once an end was asked for: nothing may then wait for a person.
bool EndRequested();

// Closes every modal dialog, message box and pop-up menu now open; true
// when there was one (its loop then still has to unwind).
bool EndModalStates();

}  // namespace ui
