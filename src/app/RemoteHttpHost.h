// The HTTP control's place in the program: the application's screens, each
// steered through an outside control of its own, and the [Remote] settings
// it listens by, applied again whenever the settings change.
#pragma once

#include "desktop/RemoteHttpServer.h"
#include "desktop/RemoteTarget.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class Application;
class RemoteControl;

class RemoteHttpHost : public desktop::RemoteTarget {
public:
    explicit RemoteHttpHost(Application& application);
    ~RemoteHttpHost() override;

    // Starts, stops or starts anew the server when [Remote] differs from
    // what it runs by.
    void Apply();

    int ScreenCount() const override;
    desktop::ControlTarget& Screen(int index) override;
    std::string MetricsText() const override;

private:
    Application& m_app;
    std::vector<std::unique_ptr<RemoteControl>> m_screens;  // made as they are asked for
    desktop::RemoteHttp m_server;                           // last: it calls into the above
    std::optional<desktop::HttpSettings> m_applied;
};

}  // namespace app
