// Base of the application controller: creates the main window, owns the
// settings controller (created on first use), restores the window's place
// and size at start and stores them, with every setting, at shutdown. The
// program's own form and settings classes are its parameters, so that this
// framework piece knows nothing of the program built on it.
#pragma once

#include "ui/Hyperlink.h"
#include "desktop/Application.h"
#include "ui/Messages.h"
#include "ui/WindowGeometry.h"

#include <memory>

namespace ui {
class Messages;
}  // namespace ui
namespace desktop {
class Shell;
}  // namespace desktop

namespace app {

// TForm: a wxFrame subclass made from the shell; TRegistry: a settings
// controller made from an error reporter, with FormLoad, FormSave and Close.
template <class TForm, class TRegistry>
class ControllerBase {
public:
    ControllerBase(desktop::Shell& shell, ui::Messages& messages);
    virtual ~ControllerBase() { ui::SetHyperlinkShell(nullptr); }

    ControllerBase(const ControllerBase&) = delete;
    ControllerBase& operator=(const ControllerBase&) = delete;

    // The settings controller, created (and loaded) on first use.
    TRegistry& CRegistry();

    TForm* MainForm() const { return frmMain; }

    // What the settings store had to report when it opened ("Error reading
    // settings file."): never shown before the window, for nobody may be
    // there to press OK; the program block decides whether a person sees it.
    const wxString& StartNotice() const { return m_startNotice; }

    // Shutdown: stores the main window's geometry (normal state only), then
    // writes every setting and closes the settings file. Raises desktop::UserError when
    // the file cannot be written.
    virtual typename TRegistry::SaveResult Close();

protected:
    TForm* frmMain = nullptr;  // owned by the window system, not by us
    desktop::Shell& m_shell;
    ui::Messages& m_messages;

private:
    std::unique_ptr<TRegistry> m_settings;
    wxString m_startNotice;
};

template <class TForm, class TRegistry>
ControllerBase<TForm, TRegistry>::ControllerBase(desktop::Shell& shell, ui::Messages& messages)
    : m_shell(shell), m_messages(messages) {
    // The one shell of the program: the main window's, the controller's and
    // the one hyperlink labels and the About box open their targets with.
    ui::SetHyperlinkShell(&shell);
    frmMain = new TForm(shell);
    frmMain->SetTitle(desktop::ApplicationTitle());
    CRegistry();
    ui::WindowGeometry geometry(*frmMain);
    CRegistry().FormLoad(geometry);
}

template <class TForm, class TRegistry>
TRegistry& ControllerBase<TForm, TRegistry>::CRegistry() {
    if (!m_settings) m_settings = std::make_unique<TRegistry>([this](const wxString& text) { m_startNotice = text; });
    return *m_settings;
}

template <class TForm, class TRegistry>
typename TRegistry::SaveResult ControllerBase<TForm, TRegistry>::Close() {
    ui::WindowGeometry geometry(*frmMain);
    CRegistry().FormSave(geometry);
    std::unique_ptr<TRegistry> registry = std::move(m_settings);
    return registry->Close();
}

}  // namespace app
