// The settings file: a GLib key file of string values in groups, stored as a
// person would write them, read once and written whole through a temporary
// file and a rename, so a failed write never leaves a half-written file
// behind; a file its owner may not write is a locked configuration and is
// never replaced; a file linked into place stays a link, the file it leads to
// being written. Stands in for the per-user registry key.
#pragma once

#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // Takes a group of the user's file out, in memory; Flush takes it out on
    // disk. A group an enforced layer decides stays.
    void RemoveGroup(const wxString& section);
    // The groups of every layer, each once, in the order first met.
    std::vector<wxString> Groups() const;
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

    // Enforced settings, above the user's file: an administrator's file, and
    // above it a site list fetched from an address. Read gives the value of
    // the highest layer that sets a key (site list > administrator's file >
    // user's file; the caller's default below them all); a layer that sets
    // the site list ([Sites] Urls or Titles) decides every key of [Sites].
    // Write of an enforced key is dropped: the user's file keeps what it has.
    //
    // Every ${XDG_CONFIG_DIRS:-/etc/xdg}/Quillon/<keyName>.conf in order, and
    // the first of them that exists (empty: none).
    static std::vector<wxString> AdministratorPaths(const wxString& keyName);
    static wxString AdministratorPath(const wxString& keyName);
    // Reads (or reads again) the administrator's file; empty `path` or a
    // missing file enforces nothing. Lines that cannot be read are left out
    // and logged; the file is never written. False, logged, when it exists
    // but cannot be read: nothing of it applies then.
    bool OpenAdministrator(const wxString& path);
    // The site list's layer: key-file text holding only what the list may
    // set; `source` names it in the log. Replaces the previous list.
    void SetSiteList(const wxString& source, const std::string& keyFileText);
    void ClearSiteList();
    // Where the list in force was fetched from (empty: there is none).
    const wxString& SiteListSource() const { return m_siteListSource; }
    // The file that decides the key: the administrator's or the user's (the
    // site list's source for a fetched list); empty when none sets it.
    wxString SourceOf(const wxString& section, const wxString& name) const;
    // Whether an enforced layer sets the key.
    bool Enforced(const wxString& section, const wxString& name) const;
    // For the log, one line per layer that sets anything: "Settings enforced
    // by /etc/xdg/Quillon/TabCarousel.conf: Sites, TimerCycleInterval"
    // (the site list is "Sites", a key of [Settings] its name).
    std::vector<wxString> EnforcedBy() const;

    // Whether `bytes` read as a settings file with nothing left out; `why`
    // says what is wrong when not (GLib's words, with the line).
    static bool ReadsWhole(const std::string& bytes, std::string* why);
    // The same of the file at `path` (followed through links; a missing file
    // reads whole): false, with why, when it cannot be read.
    static bool FileReadsWhole(const std::string& path, std::string* why);

    // Reads the user's file again (it changed on disk): false, logged, and
    // the values in use kept when it cannot be read now.
    bool Reload();
    // Told after each write with the file written and the bytes it holds
    // now, so that a watcher knows the program's own writes.
    using WrittenListener = std::function<void(const std::string& target, const std::string& bytes)>;
    void OnWritten(WrittenListener listener) { m_written = std::move(listener); }

private:
    struct KeyFileFree {
        void operator()(GKeyFile* keys) const;
    };

    void Load(const std::string& bytes);
    void TakeBaseline();
    // Every value the program changed since it last read or wrote the file.
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> Changes() const;
    // The bytes to write to `target`: the file as it is on disk, or as it was
    // last read or written when it is gone, with the changes; false when the
    // file on disk would not change.
    bool Merged(const std::string& target, std::string* bytes);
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
    bool m_lockTold = false;
    // The file's text and each key's value as last read from or written to it.
    std::string m_text;
    std::map<std::pair<std::string, std::string>, std::string> m_baseline;
    // Groups taken out since the last write (see RemoveGroup).
    std::vector<std::string> m_removed;
    std::unique_ptr<GKeyFile, KeyFileFree> m_admin;
    wxString m_adminPath;
    std::unique_ptr<GKeyFile, KeyFileFree> m_siteList;
    wxString m_siteListSource;
    WrittenListener m_written;
};

}  // namespace settings
