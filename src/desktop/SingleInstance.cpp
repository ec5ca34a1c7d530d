// Single instance: wxSingleInstanceChecker for the lock, a Unix socket that
// accepts one short "activate" request from a process of the same user.
#include "desktop/SingleInstance.h"

#include "desktop/Log.h"

#include <wx/snglinst.h>
#include <wx/utils.h>

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace desktop {

namespace {

constexpr char kRequest[] = "activate\n";

wxString ExecutablePath() {
    char buffer[PATH_MAX];
    if (::realpath("/proc/self/exe", buffer)) return wxString::FromUTF8(buffer);
    return wxString("tabcarousel");
}

// FNV-1a: a stable name for the executable's path, short enough for a socket.
wxString PathHash(const wxString& path) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : path.utf8_string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return wxString::Format("%016llx", static_cast<unsigned long long>(hash));
}

// Why a folder may not hold the lock and the socket, or nothing when it may:
// it must be this user's own folder, itself and not a link to one, that no
// one else may enter. Anyone who could put a socket of their own in it could
// answer a later start in place of the running copy, and that start would
// end believing it had found it. A folder that only holds such folders
// needs to be closed to others' writes only.
wxString Unfit(const std::string& path, bool holdsTheLock) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return wxString::FromUTF8(g_strerror(errno));
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::getuid()) return "it belongs to another user";
    const unsigned mode = st.st_mode & 07777;
    if (holdsTheLock && mode != 0700) return wxString::Format("its mode is %04o, not 0700", mode);
    if (!holdsTheLock && (mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write in it";
    return wxString();
}

// Makes the folder when it is missing; true when it is fit. An unfit folder
// is left as it is: it may be someone else's.
bool FitFolder(const std::string& path, bool holdsTheLock) {
    if (::mkdir(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);  // whatever the umask took away
    const wxString why = Unfit(path, holdsTheLock);
    if (why.empty()) return true;
    Log(LogLevel::Warning,
        wxString::Format("Not using %s for the single-instance lock: %s.", wxString::FromUTF8(path), why));
    return false;
}

wxString AbsoluteEnv(const char* name) {
    wxString value;
    if (!wxGetEnv(name, &value) || !wxIsAbsolutePath(value)) return wxString();
    return value;
}

// The folder of the lock and the socket: $XDG_RUNTIME_DIR/tabcarousel, or
// without a runtime folder one in the user's own cache folder; never one in
// a folder all users share (/tmp), where another user could make it first.
// An unfit folder is passed over for the next; every start tries them in
// the same order, so two starts still meet in the same one.
wxString PrivateFolder() {
    const wxString runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && FitFolder((runtime + "/tabcarousel").utf8_string(), true)) return runtime + "/tabcarousel";

    wxString cache = AbsoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) cache = wxGetHomeDir() + "/.cache";
    // The lock's folders sit in the program's folder in the cache, which
    // must be ours and closed to others' writes: whoever may write in it
    // could put a folder of their own in place of a run folder.
    const std::string parent = (cache + "/tabcarousel").utf8_string();
    g_mkdir_with_parents(cache.utf8_string().c_str(), 0700);
    if (FitFolder(parent, false)) {
        for (const char* name : {"run", "run-1", "run-2", "run-3"}) {
            const std::string folder = parent + "/" + name;
            if (FitFolder(folder, true)) return wxString::FromUTF8(folder);
        }
    }
    Log(LogLevel::Warning,
        "No private folder for the single-instance lock: this copy runs without looking for another.");
    return wxString();
}

bool FillAddress(const wxString& path, sockaddr_un* address) {
    const std::string bytes = path.utf8_string();
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (bytes.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, bytes.c_str(), bytes.size());
    return true;
}

bool PeerIsUs(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// One accepted connection: read at most a short request, give up after two
// seconds, never block the main loop.
struct Client {
    SingleInstance* owner;
    int fd;
    unsigned readWatch = 0;
    unsigned timeout = 0;
    std::string received;
};

}  // namespace

struct SingleInstanceIo {
    static void Close(Client* client) {
        if (client->readWatch) g_source_remove(client->readWatch);
        if (client->timeout) g_source_remove(client->timeout);
        ::close(client->fd);
        delete client;
    }

    static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
        auto* client = static_cast<Client*>(data);
        char buffer[32];
        const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) client->received.append(buffer, size_t(n));
        const bool complete = client->received == kRequest;
        const bool wrong = client->received.size() >= sizeof kRequest ||
                           std::string(kRequest).compare(0, client->received.size(), client->received) != 0;
        const bool closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || (condition & G_IO_HUP);
        if (complete || wrong || closed) {
            SingleInstance* owner = client->owner;
            client->readWatch = 0;  // this source ends by returning FALSE
            Close(client);
            if (complete && owner->m_onActivate) owner->m_onActivate();
            return FALSE;
        }
        return TRUE;
    }

    static gboolean OnTimeout(gpointer data) {
        auto* client = static_cast<Client*>(data);
        client->timeout = 0;
        Close(client);
        return FALSE;
    }

    static gboolean OnAccept(gint fd, GIOCondition, gpointer data) {
        auto* owner = static_cast<SingleInstance*>(data);
        for (;;) {
            const int peer = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0) break;
            if (!PeerIsUs(peer)) {
                ::close(peer);
                continue;
            }
            auto* client = new Client{owner, peer, 0, 0, {}};
            client->readWatch = g_unix_fd_add(peer, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, client);
            client->timeout = g_timeout_add(2000, OnTimeout, client);
        }
        return TRUE;
    }
};

SingleInstance::SingleInstance() {
    m_folder = PrivateFolder();
    m_name = PathHash(ExecutablePath());
    m_socketPath = m_folder + "/" + m_name + ".sock";
}

SingleInstance::~SingleInstance() {
    if (m_watch) g_source_remove(m_watch);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.utf8_string().c_str());
    }
}

bool SingleInstance::Acquire() {
    if (m_folder.empty()) return true;  // no private folder: nothing to share a lock in
    m_checker = std::make_unique<wxSingleInstanceChecker>();
    if (!m_checker->Create(m_name + ".lock", m_folder)) return true;
    return !m_checker->IsAnotherRunning();
}

bool SingleInstance::ActivateRunning() {
    sockaddr_un address{};
    if (m_folder.empty() || !FillAddress(m_socketPath, &address)) return false;
    // The running instance takes the lock before it listens; a start in
    // between finds no socket yet, so try for up to three seconds.
    for (int attempt = 0; attempt < 30; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const bool sent = ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        ::usleep(100 * 1000);
    }
    return false;
}

void SingleInstance::Listen(std::function<void()> onActivate) {
    m_onActivate = std::move(onActivate);
    sockaddr_un address{};
    if (m_folder.empty() || !FillAddress(m_socketPath, &address)) return;
    const std::string path = m_socketPath.utf8_string();
    ::unlink(path.c_str());  // left by an instance that crashed; we hold the lock now
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 4) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    ::chmod(path.c_str(), 0600);
    m_watch = g_unix_fd_add(m_listenFd, G_IO_IN, SingleInstanceIo::OnAccept, this);
}

}  // namespace desktop
