// The HTTP control wired to the application.
#include "app/RemoteHttpHost.h"

#include "app/Application.h"
#include "app/RemoteControl.h"

namespace app {

// Runs the HTTP server by the [Remote] settings and gives it a RemoteControl for each screen it
// asks for, limited to that screen's own sites.
RemoteHttpHost::RemoteHttpHost(Application& application) : m_app(application), m_server(*this) {}

RemoteHttpHost::~RemoteHttpHost() { m_server.Stop(); }

void RemoteHttpHost::Apply() {
    const settings::RemoteKeys& keys = m_app.Store().Values().remote;
    desktop::HttpSettings wanted;
    wanted.listen = keys.listen.utf8_string();
    wanted.token = keys.token.utf8_string();
    wanted.certificate = keys.certificate.utf8_string();
    wanted.key = keys.key.utf8_string();
    wanted.tokenFile = m_app.Store().SourceOf("Remote", "Token").utf8_string();
    // Nothing is applied before the first call, so that one reaches Start; later, equal settings
    // leave the server alone.
    if (m_applied && *m_applied == wanted) return;
    m_applied = wanted;
    m_server.Start(wanted);
}

int RemoteHttpHost::ScreenCount() const { return int(m_app.ScreenCount()); }

desktop::ControlTarget& RemoteHttpHost::Screen(int index) {
    // Asking for screen 2 first makes 0, 1 and 2, so position and screen number agree.
    while (m_screens.size() <= size_t(index))
        m_screens.push_back(std::make_unique<RemoteControl>(m_app, m_screens.size(), true));
    return *m_screens[size_t(index)];
}

std::string RemoteHttpHost::MetricsText() const { return m_app.MetricsText(); }

}  // namespace app
