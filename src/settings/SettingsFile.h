// The settings file: a GLib key file of string values in groups, stored as a
// person would write them, read once and written whole through a temporary
// file and a rename, so a failed write never leaves a half-written file
// behind; a file its owner may not write is a locked configuration and is
// never replaced; a file linked into place stays a link, the file it leads to
// being written. Stands in for the per-user registry key.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>

typedef struct _GKeyFile GKeyFile;

namespace settings {

class SettingsFile {
public:
    // ${XDG_CONFIG_HOME:-$HOME/.config}/Quillon/<keyName>.conf
    static wxString DefaultPath(const wxString& keyName);

    explicit SettingsFile(const wxString& path);
    ~SettingsFile();

    // Reads the file. A missing file is a fresh start and succeeds; a file
    // that exists but cannot be read, or a folder that cannot be created,
    // fails, and the object then refuses every write. Lines that cannot be
    // read are left out, and the file as it was is kept as <path>.bad before
    // the first write replaces it.
    bool Open();

    // False when the group or the value is missing.
    bool Read(const wxString& section, const wxString& name, wxString* value) const;
    // Sets a value in memory; Flush puts it on disk.
    void Write(const wxString& section, const wxString& name, const wxString& value);
    // Writes the whole file when something changed since the last flush,
    // unless it is locked (its owner may not write it: read, never
    // replaced, and that is no failure). Returns false when the file could
    // not be written; the old file is then left as it was, and LastError()
    // says why (the log has it too).
    bool Flush();
    // "Settings could not be saved to <path>: <reason>."
    const wxString& LastError() const { return m_lastError; }
    // Why Open failed: "Error reading settings file <path>: <reason>."
    const wxString& OpenError() const { return m_openError; }
    // Whether the file is a locked configuration (never written), and
    // whether it was read well enough to be written at all.
    bool Locked() const { return m_locked; }
    bool Writable() const { return m_writable; }

private:
    struct KeyFileFree {
        void operator()(GKeyFile* keys) const;
    };

    void Load(const std::string& bytes);
    void Lock(const std::string& target);
    bool Failed(const std::string& target, int error);

    wxString m_path;
    wxString m_lastError;
    wxString m_openError;
    std::unique_ptr<GKeyFile, KeyFileFree> m_keys;
    bool m_writable = false;
    bool m_dirty = false;
    bool m_locked = false;
    bool m_needsBackup = false;
};

}  // namespace settings
