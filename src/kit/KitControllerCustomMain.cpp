// Start and end of the base controller.
#include "kit/KitControllerCustomMain.h"

#include "kit/KitApplication.h"
#include "platform/Messages.h"
#include "platform/WindowGeometry.h"
#include "view/ViewMain.h"

TCCustomMain::TCCustomMain(platform::TShell& shell, platform::TMessages& messages)
    : m_shell(shell), m_messages(messages) {
    frmMain = new TfrmMain(shell);
    frmMain->SetTitle(kit::ApplicationTitle());
    CRegistry();
    platform::WindowGeometry geometry(*frmMain);
    CRegistry().FormLoad(geometry);
}

TCCustomMain::~TCCustomMain() = default;

TCRegistry& TCCustomMain::CRegistry() {
    if (!FCRegistry) {
        FCRegistry = std::make_unique<TCRegistry>([this](const wxString& text) { m_messages.Plain(text); });
    }
    return *FCRegistry;
}

void TCCustomMain::Close() {
    platform::WindowGeometry geometry(*frmMain);
    CRegistry().FormSave(geometry);
    std::unique_ptr<TCRegistry> registry = std::move(FCRegistry);
    registry->Close();
}
