// The HTTP control: libsoup's server on the address [Remote] Listen names,
// over HTTPS when a certificate is set, answering from the main loop. Every
// request but the page itself needs the bearer token (RemoteHttpRules.h
// decides); the endpoints are in the README and the manual page.
#pragma once

#include "desktop/RemoteHttpRules.h"
#include "desktop/RemoteTarget.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace desktop {

class RemoteHttp {
public:
    // `target` must outlive this object. `clock` gives steady milliseconds
    // for the failure limit; a real clock when empty.
    explicit RemoteHttp(RemoteTarget& target, std::function<int64_t()> clock = {});
    ~RemoteHttp();
    RemoteHttp(const RemoteHttp&) = delete;
    RemoteHttp& operator=(const RemoteHttp&) = delete;

    // Stops what ran and listens as `settings` say. False when they keep it
    // off or the address cannot be had; the log says why (never the token).
    bool Start(const HttpSettings& settings);
    void Stop();
    bool Running() const;
    // The port listened on (the one the system chose for port 0); 0 when off.
    int Port() const;

    struct State;

private:
    RemoteTarget& m_target;
    std::function<int64_t()> m_clock;
    std::unique_ptr<State> m_state;
};

}  // namespace desktop
