// Base of the application controller: creates the main window, owns the
// settings controller (created on first use), restores the window's place
// and size at start and stores them, with every setting, at shutdown.
#pragma once

#include "controller/ControllerRegistry.h"

#include <memory>

class TfrmMain;
namespace platform {
class TMessages;
class TShell;
}  // namespace platform

class TCCustomMain {
public:
    TCCustomMain(platform::TShell& shell, platform::TMessages& messages);
    virtual ~TCCustomMain();

    TCCustomMain(const TCCustomMain&) = delete;
    TCCustomMain& operator=(const TCCustomMain&) = delete;

    // The settings controller, created (and loaded) on first use.
    TCRegistry& CRegistry();

    TfrmMain* MainForm() const { return frmMain; }

    // Shutdown: stores the main window's geometry (normal state only), then
    // writes every setting and closes the settings file. Raises TCError when
    // the file cannot be written.
    virtual void Close();

protected:
    TfrmMain* frmMain = nullptr;  // owned by the window system, not by us
    platform::TShell& m_shell;
    platform::TMessages& m_messages;

private:
    std::unique_ptr<TCRegistry> FCRegistry;
};
