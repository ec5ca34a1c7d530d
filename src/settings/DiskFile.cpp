// Reading, following and replacing files for the settings file.
#include "settings/DiskFile.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings::disk {

namespace {

// Appends what is left in `fd` to `bytes`.
bool ReadRest(int fd, std::string* bytes, int* error) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) return true;
        bytes->append(buffer, size_t(n));
    }
}

}  // namespace

FileRead ReadWholeFile(const std::string& path) {
    FileRead file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        // A missing file is a valid outcome, yet error still holds ENOENT, so callers must go by
        // read and not by error alone.
        file.read = errno == ENOENT;
        return file;
    }
    file.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return file;
    }
    file.mode = st.st_mode;
    file.read = ReadRest(fd, &file.bytes, &file.error);
    ::close(fd);
    return file;
}

// One write may take only part of the data, so the loop goes on from where it stopped. On false,
// errno holds the reason and part of the data may already be in the file.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The root keeps its slash: "/a" gives "/", where cutting at the slash would give an empty
    // path.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool ResolveLinks(const std::string& path, std::string* target, int* error) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = errno;
                return false;
            }
            *target = current;  // not made yet
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        char held[PATH_MAX + 1];
        const ssize_t n = ::readlink(current.c_str(), held, sizeof held);
        // readlink adds no NUL and cuts a long target silently, so a full buffer counts as too
        // long.
        if (n < 0 || size_t(n) >= sizeof held) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string link(held, size_t(n));
        // A link to "../b/f" held at "/a/f" becomes "/a/../b/f"; the dots stay for the system to
        // resolve.
        current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    *error = ELOOP;
    return false;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int KeepBadCopy(const std::string& target) {
    const std::string bad = target + ".bad";
    ::unlink(bad.c_str());
    if (::link(target.c_str(), bad.c_str()) == 0 || errno == EEXIST) return 0;
    // After this rename nothing is left under the target's own name until a new file is put there.
    return ::rename(target.c_str(), bad.c_str()) == 0 ? 0 : errno;
}

// Mode 0444 is locked, 0644 is not. FileRead gives a missing file mode 0, which would count as
// locked here, so exists has to be looked at first.
bool LockedMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

bool MakeFolders(const std::string& folder, int* error) {
    // Folders that already exist count as success and keep their mode; 0700 applies to new ones.
    if (g_mkdir_with_parents(folder.c_str(), 0700) == 0) return true;
    *error = errno;
    return false;
}

}  // namespace settings::disk
