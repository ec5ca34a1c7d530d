// One running instance per executable file. The first start holds a lock
// named after the executable's real path and listens on a local socket in a
// private folder; a later start asks it, over that socket, to come to the
// front, and ends.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class wxSingleInstanceChecker;

namespace desktop {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();

    // True when no other instance of this executable runs; this process is
    // then the running instance. A lock left by a crashed instance counts
    // as free.
    bool Acquire();
    // Sends the running instance the request to show itself. Retries for a
    // short while: the running instance may still be starting up.
    bool ActivateRunning();
    // Starts answering requests of later starts (from the GTK main loop).
    void Listen(std::function<void()> onActivate);

    // The private folder of the lock and the socket (tests).
    const wxString& Folder() const { return m_folder; }
    const wxString& SocketPath() const { return m_socketPath; }

private:
    wxString m_folder;
    wxString m_name;
    wxString m_socketPath;
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    int m_listenFd = -1;
    unsigned m_watch = 0;
    std::function<void()> m_onActivate;

    friend struct SingleInstanceIo;
};

}  // namespace desktop
