// The settings file: an INI file of string values in sections, read once and
// written whole through a temporary file and a rename, so a failed write never
// leaves a half-written file behind; a file its owner may not write is a
// locked configuration and is never replaced; a file linked into place stays
// a link, the file it leads to being written. Stands in for the per-user
// registry key.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>

class wxFileConfig;

namespace platform {

class SettingsFile {
public:
    // ${XDG_CONFIG_HOME:-$HOME/.config}/Quillon/<keyName>.conf
    static wxString DefaultPath(const wxString& keyName);

    explicit SettingsFile(const wxString& path);
    ~SettingsFile();

    // Reads the file. A missing file is a fresh start and succeeds; a file
    // that exists but cannot be read, or a folder that cannot be created,
    // fails, and the object then refuses every write.
    bool Open();

    // False when the section or the value is missing.
    bool Read(const wxString& section, const wxString& name, wxString* value) const;
    // Sets a value in memory; Flush puts it on disk.
    void Write(const wxString& section, const wxString& name, const wxString& value);
    // Writes the whole file when something changed since the last flush,
    // unless it is locked. Returns false when the file could not be written;
    // the old file is then left as it was, and LastError() says why (the log
    // has it too).
    bool Flush();
    // "Settings could not be saved to <path>: <reason>."
    const wxString& LastError() const { return m_lastError; }

    bool Writable() const { return m_writable; }
    // The file's owner may not write it (mode 0444, 0400): a locked
    // configuration. It is read, never replaced, and that is no failure.
    bool Locked() const { return m_locked; }
    const wxString& Path() const { return m_path; }
    // The file held lines it could not read; they are kept in <path>.bad
    // before the first write replaces the file.
    bool NeedsBackup() const { return m_needsBackup; }

private:
    void Lock(const std::string& target);
    bool Failed(const std::string& target, int error);

    wxString m_path;
    wxString m_lastError;
    std::unique_ptr<wxFileConfig> m_config;
    bool m_writable = false;
    bool m_dirty = false;
    bool m_locked = false;
    bool m_needsBackup = false;
};

}  // namespace platform
