// Base of the application controller: creates the main window, owns the
// settings controller (created on first use), restores the window's place
// and size at start and stores them, with every setting, at shutdown. The
// program's own form and settings classes are its parameters, so that this
// framework piece knows nothing of the program built on it.
#pragma once

#include "kit/KitHyperlink.h"
#include "platform/Application.h"
#include "platform/Messages.h"
#include "platform/WindowGeometry.h"

#include <memory>

namespace platform {
class TMessages;
class TShell;
}  // namespace platform

namespace kit {

// TForm: a wxFrame subclass made from the shell; TRegistry: a settings
// controller made from an error reporter, with FormLoad, FormSave and Close.
template <class TForm, class TRegistry>
class TCCustomMain {
public:
    TCCustomMain(platform::TShell& shell, platform::TMessages& messages);
    virtual ~TCCustomMain() { SetHyperlinkShell(nullptr); }

    TCCustomMain(const TCCustomMain&) = delete;
    TCCustomMain& operator=(const TCCustomMain&) = delete;

    // The settings controller, created (and loaded) on first use.
    TRegistry& CRegistry();

    TForm* MainForm() const { return frmMain; }

    // What the settings store had to report when it opened ("Error reading
    // settings file."): never shown before the window, for nobody may be
    // there to press OK; the program block decides whether a person sees it.
    const wxString& StartNotice() const { return m_startNotice; }

    // Shutdown: stores the main window's geometry (normal state only), then
    // writes every setting and closes the settings file. Raises TCError when
    // the file cannot be written.
    virtual typename TRegistry::SaveResult Close();

protected:
    TForm* frmMain = nullptr;  // owned by the window system, not by us
    platform::TShell& m_shell;
    platform::TMessages& m_messages;

private:
    std::unique_ptr<TRegistry> FCRegistry;
    wxString m_startNotice;
};

template <class TForm, class TRegistry>
TCCustomMain<TForm, TRegistry>::TCCustomMain(platform::TShell& shell, platform::TMessages& messages)
    : m_shell(shell), m_messages(messages) {
    // The one shell of the program: the main window's, the controller's and
    // the one hyperlink labels and the About box open their targets with.
    SetHyperlinkShell(&shell);
    frmMain = new TForm(shell);
    frmMain->SetTitle(platform::ApplicationTitle());
    CRegistry();
    platform::WindowGeometry geometry(*frmMain);
    CRegistry().FormLoad(geometry);
}

template <class TForm, class TRegistry>
TRegistry& TCCustomMain<TForm, TRegistry>::CRegistry() {
    if (!FCRegistry) FCRegistry = std::make_unique<TRegistry>([this](const wxString& text) { m_startNotice = text; });
    return *FCRegistry;
}

template <class TForm, class TRegistry>
typename TRegistry::SaveResult TCCustomMain<TForm, TRegistry>::Close() {
    platform::WindowGeometry geometry(*frmMain);
    CRegistry().FormSave(geometry);
    std::unique_ptr<TRegistry> registry = std::move(FCRegistry);
    return registry->Close();
}

}  // namespace kit
