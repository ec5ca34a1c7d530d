// INI settings file on wxFileConfig, written atomically with mode 0600.
#include "platform/SettingsFile.h"

#include "platform/Log.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Collects what wxFileConfig reports while parsing, so that a damaged file is
// noticed (and kept) instead of raising the library's own message boxes.
class ParseLog : public wxLog {
public:
    bool sawProblem = false;

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning) sawProblem = true;
    }
};

bool ReadWholeFile(const std::string& path, std::string* bytes, bool* exists, mode_t* mode) {
    *exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    *exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    *mode = st.st_mode;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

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
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Follows a chain of symbolic links to the file it ends at, which need not
// exist yet: the file is written there, so that a link put in place by a
// dotfile manager stays a link. A relative link is read from the folder that
// holds it. Fails with ELOOP on a circle, as the system does.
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
        if (n < 0 || size_t(n) >= sizeof held) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string link(held, size_t(n));
        current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    *error = ELOOP;
    return false;
}

// The rename is only lasting once the folder that holds it is on disk too.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Keeps the file as <target>.bad. A second name for the same file, not a
// rename, so that the settings file stays in place until the new one
// replaces it; a file system without hard links gets the rename. When the
// name is there already, another copy of the program has just kept it.
void KeepBadCopy(const std::string& target) {
    const std::string bad = target + ".bad";
    ::unlink(bad.c_str());
    if (::link(target.c_str(), bad.c_str()) != 0 && errno != EEXIST) ::rename(target.c_str(), bad.c_str());
}

// A file its owner may not write is a locked configuration (kiosk operators
// lock the sites that way). The mode bits decide, not access(): root may
// write any file and would replace it.
bool LockedMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

bool MakeFolders(const wxString& folder) {
    if (wxFileName::DirExists(folder)) return true;
    return wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
}

}  // namespace

wxString SettingsFile::DefaultPath(const wxString& keyName) {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxIsAbsolutePath(base)) {
        base = wxGetHomeDir() + "/.config";
    }
    return base + "/Quillon/" + keyName + ".conf";
}

SettingsFile::SettingsFile(const wxString& path) : m_path(path) {}

SettingsFile::~SettingsFile() = default;

bool SettingsFile::Open() {
    m_writable = false;
    std::string bytes;
    bool exists = false;
    mode_t mode = 0;
    std::string target;
    int error = 0;
    const bool resolved = ResolveLinks(m_path.utf8_string(), &target, &error);
    const bool folderOk = resolved && MakeFolders(wxString::FromUTF8(FolderOf(target)));
    const bool readOk = resolved && ReadWholeFile(target, &bytes, &exists, &mode);
    if (readOk && exists && LockedMode(mode)) Lock(target);

    wxString text;
    if (!bytes.empty()) {
        text = wxString::FromUTF8(bytes.data(), bytes.size());
        if (text.empty()) {
            // Not UTF-8: read what can be read, and keep the original bytes.
            text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
            m_needsBackup = true;
        }
        if (text.Replace(wxString(wxUniChar(0)), "") > 0) m_needsBackup = true;
    }

    // wxFileConfig reports damaged lines through the log, and some of its
    // reports trip an assertion of the library; neither may reach the user.
    ParseLog parseLog;
    wxLog* previous = wxLog::SetActiveTarget(&parseLog);
    wxAssertHandler_t previousAssert = wxSetAssertHandler(nullptr);
    {
        wxStringInputStream input(text);
        m_config = std::make_unique<wxFileConfig>(input, wxConvUTF8);
    }
    wxSetAssertHandler(previousAssert);
    wxLog::SetActiveTarget(previous);
    if (parseLog.sawProblem) m_needsBackup = true;
    m_config->SetExpandEnvVars(false);
    m_config->SetRecordDefaults(false);

    m_writable = folderOk && readOk;
    return m_writable;
}

bool SettingsFile::Read(const wxString& section, const wxString& name, wxString* value) const {
    if (!m_config || section.Contains("/") || name.Contains("/")) return false;
    const wxString key = "/" + section + "/" + name;
    if (!m_config->HasEntry(key)) return false;
    wxLogNull quiet;
    return m_config->Read(key, value);
}

void SettingsFile::Write(const wxString& section, const wxString& name, const wxString& value) {
    if (!m_config || !m_writable) return;
    wxLogNull quiet;
    m_config->Write("/" + section + "/" + name, value);
    m_dirty = true;
}

bool SettingsFile::Flush() {
    if (!m_writable || !m_dirty || m_locked) return true;
    // Where the link leads now: it may have been moved while the program ran.
    std::string target;
    int error = 0;
    if (!ResolveLinks(m_path.utf8_string(), &target, &error)) return Failed(m_path.utf8_string(), error);
    wxMemoryOutputStream memory;
    {
        wxLogNull quiet;
        if (!m_config->Save(memory, wxConvUTF8)) return Failed(target, EIO);
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());

    // The file may have been locked while the program ran.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (LockedMode(st.st_mode)) {
            Lock(target);
            return true;
        }
        // Its owner may write it, but we may not: another user's file, which
        // a rename would take from them.
        if (::access(target.c_str(), W_OK) != 0) return Failed(target, errno);
    } else if (errno != ENOENT) {
        return Failed(target, errno);
    }
    // Every writer has a temporary file of its own: two copies of the program
    // ending at the same moment must not write into, or rename away, each
    // other's file. mkostemp creates it with mode 0600.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failed(target, errno);
    if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && m_needsBackup) {
        KeepBadCopy(target);
        m_needsBackup = false;
    }
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Failed(target, error);
    }
    SyncFolder(FolderOf(target));
    m_dirty = false;
    return true;
}

void SettingsFile::Lock(const std::string& target) {
    m_locked = true;
    Log(LogLevel::Warning, wxString::Format("The settings file %s is read-only; changes made in this run are not saved.",
                                            wxString::FromUTF8(target)));
}

bool SettingsFile::Failed(const std::string& target, int error) {
    m_lastError = wxString::Format("Settings could not be saved to %s: %s.", wxString::FromUTF8(target),
                                   wxString::FromUTF8(g_strerror(error)));
    Log(LogLevel::Warning, m_lastError);
    return false;
}

}  // namespace platform
