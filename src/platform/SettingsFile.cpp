// INI settings file on wxFileConfig, written atomically with mode 0600.
#include "platform/SettingsFile.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <cerrno>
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

bool ReadWholeFile(const std::string& path, std::string* bytes, bool* exists) {
    *exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    *exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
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
    const bool folderOk = MakeFolders(wxFileName(m_path).GetPath());
    const bool readOk = ReadWholeFile(m_path.utf8_string(), &bytes, &exists);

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
    if (!m_writable || !m_dirty) return true;
    wxMemoryOutputStream memory;
    {
        wxLogNull quiet;
        if (!m_config->Save(memory, wxConvUTF8)) return false;
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());

    const std::string target = m_path.utf8_string();
    // A file the user made read-only stays as it is.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return false;
    // Every writer has a temporary file of its own: two copies of the program
    // ending at the same moment must not write into, or rename away, each
    // other's file. mkostemp creates it with mode 0600.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return false;
    }
    if (m_needsBackup) {
        ::rename(target.c_str(), (target + ".bad").c_str());
        m_needsBackup = false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    m_dirty = false;
    return true;
}

}  // namespace platform
