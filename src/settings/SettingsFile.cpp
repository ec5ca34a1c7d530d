// The settings file as a GLib key file, values stored as written (GLib
// escapes only line breaks, backslashes and blanks at the start), written
// atomically with mode 0600, under enforced layers read alongside it.
#include "settings/SettingsFile.h"

#include "desktop/Log.h"
#include "settings/DiskFile.h"
#include "settings/KeyFileLayout.h"
#include "settings/KeyFileText.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <unistd.h>

namespace settings {

using disk::FolderOf;
using disk::LockedMode;
using disk::ReadWholeFile;
using disk::ResolveLinks;

// XDG_CONFIG_HOME counts only when it is set, not empty and absolute. A relative value such as
// "conf" is passed over and the path is built from HOME, so the file never depends on the folder
// the program was started in.
wxString SettingsFile::DefaultPath(const wxString& keyName) {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxIsAbsolutePath(base)) {
        // Without HOME (a service started bare) the home folder is the
        // account's own, as GLib finds it.
        wxString home;
        if (!wxGetEnv("HOME", &home) || home.empty()) home = wxString::FromUTF8(g_get_home_dir());
        base = home + "/.config";
    }
    return base + "/Quillon/" + keyName + ".conf";
}

void SettingsFile::KeyFileFree::operator()(GKeyFile* keys) const { g_key_file_free(keys); }

// The user's layer starts as an empty key file, never null, so reading before Open finds no value
// instead of failing. m_writable is still false then, so writes are dropped until Open succeeds.
SettingsFile::SettingsFile(const wxString& path) : m_path(path), m_keys(g_key_file_new()) {}

SettingsFile::~SettingsFile() = default;

// Follows the links, makes the folder, reads the file and hands its bytes to Load. A step that
// fails leaves its errno in file.error for the message below. Load runs either way, so m_keys,
// m_text and the baseline are always replaced together. It sets m_locked through Lock but never
// clears it; Reload does that before calling here.
bool SettingsFile::Open() {
    m_writable = false;
    disk::FileRead file;
    std::string target;
    if (ResolveLinks(m_path.utf8_string(), &target, &file.error) && disk::MakeFolders(FolderOf(target), &file.error))
        file = ReadWholeFile(target);
    // A locked file still counts as writable in the sense of m_writable: Write goes on changing
    // values in memory, and only Flush holds back. A missing file has no mode to test.
    if (file.read && file.exists && LockedMode(file.mode)) Lock(target);
    Load(file.bytes);
    m_writable = file.read;
    if (!m_writable) {
        m_openError =
            wxString::Format("Error reading settings file %s: %s.", m_path, wxString::FromUTF8(g_strerror(file.error)));
        desktop::Log(desktop::LogLevel::Warning,
                     m_openError + " The program runs with the default settings and writes none.");
    }
    return m_writable;
}

// Keeps the parsed keys, then takes both records of them that a later Flush needs: m_text for when
// the file has gone, the baseline for telling which keys the program changed. m_text is laid out
// from the keys, not copied from the bytes, so lines that could not be read are not in it. m_keys
// must be replaced before either is taken.
void SettingsFile::Load(const std::string& bytes) {
    bool damaged = false;
    m_keys.reset(ParseSettings(bytes, &damaged, nullptr));
    if (damaged) m_needsBackup = true;
    m_text = LaidOut(m_keys.get());
    TakeBaseline();
}

// Asks the layers from the highest down, and the first that decides the key has the last word,
// even when it holds no value for it. If the administrator's file sets only Urls in [Sites],
// reading Titles there returns false and the caller's default applies; the Titles in the user's
// file are not mixed with someone else's Urls.
bool SettingsFile::Read(const wxString& section, const wxString& name, wxString* value) const {
    const std::string group = section.utf8_string(), key = name.utf8_string();
    if (!UsableGroupName(group) || !UsableKeyName(key)) return false;
    for (GKeyFile* layer : {m_siteList.get(), m_admin.get()}) {
        if (Decides(layer, group, key)) return ValueOf(layer, group, key, value);
    }
    return ValueOf(m_keys.get(), group, key, value);
}

// Changes the user's layer in memory, and drops the value without a word when the file was not
// read, a name is unusable or the key is enforced. m_dirty is set even when the value is the same
// as before; Changes compares with the baseline later, so rewriting an equal value does not by
// itself cause a write.
void SettingsFile::Write(const wxString& section, const wxString& name, const wxString& value) {
    const std::string group = section.utf8_string(), key = name.utf8_string();
    if (!m_writable || !UsableGroupName(group) || !UsableKeyName(key)) return;
    // The user's file keeps what it holds for a key an administrator decides.
    if (Decides(m_siteList.get(), group, key) || Decides(m_admin.get(), group, key)) return;
    g_key_file_set_string(m_keys.get(), group.c_str(), key.c_str(), value.utf8_string().c_str());
    m_dirty = true;
}

// Taking the group out of m_keys is not enough: Changes walks the keys that are present, so a
// missing one leaves no trace there. m_removed carries the name to Merged, which takes the group
// out of the file's current text.
void SettingsFile::RemoveGroup(const wxString& section) {
    const std::string group = section.utf8_string();
    if (!m_writable || !UsableGroupName(group) || !g_key_file_has_group(m_keys.get(), group.c_str())) return;
    // Urls stands for the whole group here: a layer that decides it decides the group's site list.
    if (Decides(m_siteList.get(), group, "Urls") || Decides(m_admin.get(), group, "Urls")) return;
    g_key_file_remove_group(m_keys.get(), group.c_str(), nullptr);
    m_removed.push_back(group);
    m_dirty = true;
}

std::vector<wxString> SettingsFile::Groups() const {
    std::vector<wxString> groups;
    // The user's groups come first, which is the reverse of the order Read uses. Only names are
    // gathered, so precedence does not matter. The two upper layers may be null.
    for (GKeyFile* layer : {m_keys.get(), m_admin.get(), m_siteList.get()}) {
        if (!layer) continue;
        gchar** names = g_key_file_get_groups(layer, nullptr);
        for (gchar** name = names; name && *name; ++name) {
            const wxString group = wxString::FromUTF8(*name);
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        }
        g_strfreev(names);
    }
    return groups;
}

// Merges the changes into the file as it is on disk, writes the result to a temporary file beside
// it and renames that into place. True means only that nothing failed: it is also the answer when
// the file was never read, is locked or has no changes, so callers that must tell these apart ask
// Writable and Locked. After a failure m_dirty and m_removed stay set, and the next call tries
// again.
bool SettingsFile::Flush() {
    if (!m_writable || !m_dirty || m_locked) return true;
    // Where the link leads now: it may have been moved while the program ran.
    std::string target;
    int error = 0;
    if (!ResolveLinks(m_path.utf8_string(), &target, &error)) return Failed(m_path.utf8_string(), error);
    // What is written is the file as it is now, with the values the program
    // changed since it last read or wrote them: an edit made to the file while
    // the program runs stays, unless the program changed that same key.
    std::string bytes;
    if (!Merged(target, &bytes)) {
        m_dirty = false;
        m_removed.clear();
        return true;
    }

    // The file may have been locked while the program ran.
    struct stat st {};
    // No file at the target is fine, since the rename creates it. Any other stat error ends the
    // attempt before a temporary file is made.
    if (::stat(target.c_str(), &st) == 0) {
        if (LockedMode(st.st_mode)) {
            // From here on m_locked stops every Flush at its first line until Reload clears it.
            // The values in memory stay as they are.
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
    // The template is filled in place, so temp holds the real name afterwards for the rename or
    // the unlink. It lies in the target's own folder because a rename cannot cross file systems.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failed(target, errno);
    // The steps stop at the first that fails, so errno belongs to that one. The fsync has to come
    // before the rename; otherwise a power cut could leave the new name on a file whose data never
    // reached the disk.
    if (::fchmod(fd, 0600) != 0 || !disk::WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) error = errno;
    // The descriptor is closed in every case, but an earlier error is the real cause and is not
    // overwritten.
    if (::close(fd) != 0 && error == 0) error = errno;
    // The copy is made once the new text is complete and before the rename, while the target still
    // holds the old bytes. Failing to keep it is logged and does not stop the save.
    if (error == 0 && m_needsBackup) {
        const int kept = disk::KeepBadCopy(target);
        const wxString file = wxString::FromUTF8(target);
        if (kept == 0) {
            desktop::Log(desktop::LogLevel::Warning,
                         wxString::Format("The settings file %s held lines that could not be read; "
                                          "it is kept as it was in %s.bad.",
                                          file, file));
        } else {
            desktop::Log(desktop::LogLevel::Warning,
                         wxString::Format("The settings file %s held lines that could not be read, "
                                          "and could not be kept as %s.bad: %s.",
                                          file, file, wxString::FromUTF8(g_strerror(kept))));
        }
        m_needsBackup = false;
    }
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Failed(target, error);
    }
    disk::SyncFolder(FolderOf(target));
    // State changes only after the rename has succeeded. The baseline comes from m_keys, not from
    // the bytes written, and the two can differ. If the file held 100, a person made it 120 and
    // the program still has 100, the baseline stays 100, the key does not count as changed, and
    // 120 survives the next flush too. Read goes on giving 100 until Reload.
    m_dirty = false;
    m_removed.clear();
    m_text = bytes;
    TakeBaseline();
    // Called last, so a listener that asks this object anything finds it already settled.
    if (m_written) m_written(target, bytes);
    return true;
}

// The strict counterpart of Load: where Load leaves bad lines out and goes on, this refuses the
// whole text at the first problem and keeps nothing. `why` must not be null, and is set only on
// failure.
bool SettingsFile::ReadsWhole(const std::string& bytes, std::string* why) {
    // Tested before the UTF-8 check, which also rejects NUL bytes when given a length and would
    // hide the plainer reason.
    if (bytes.find('\0') != std::string::npos) {
        *why = "it holds NUL bytes";
        return false;
    }
    if (!g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr)) {
        *why = "it is not UTF-8 text";
        return false;
    }
    const std::string text = AsKeyFileText(bytes);
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    const bool whole = g_key_file_load_from_data(keys, text.data(), text.size(), kLoadFlags, &error);
    if (!whole) {
        *why = error->message;
        g_error_free(error);
    }
    g_key_file_free(keys);
    return whole;
}

bool SettingsFile::FileReadsWhole(const std::string& path, std::string* why) {
    const disk::FileRead file = ReadWholeFile(path);
    if (!file.read) {
        *why = g_strerror(file.error);
        return false;
    }
    return !file.exists || ReadsWhole(file.bytes, why);
}

// Records each value in its raw, escaped form, the same form Changes compares. The old entries are
// cleared first, so that a key no longer in the file does not stay known and hide its return with
// the same value.
void SettingsFile::TakeBaseline() {
    m_baseline.clear();
    for (const auto& [where, raw] : RawValues(m_keys.get())) m_baseline[where] = raw;
}

// A key counts as changed when the baseline lacks it or holds another raw value. One set from 5 to
// 7 and back to 5 between two flushes is not listed. Removed keys do not appear; m_removed covers
// them.
std::vector<RawValue> SettingsFile::Changes() const {
    // In the order the program keeps them: new keys go in that order.
    std::vector<RawValue> changed;
    for (const auto& [where, raw] : RawValues(m_keys.get())) {
        const auto known = m_baseline.find(where);
        if (known == m_baseline.end() || known->second != raw) changed.push_back({where, raw});
    }
    return changed;
}

// Starts from the file's present text, takes out the removed groups and lays the changed values
// over it. It may also set m_needsBackup, which Flush looks at afterwards, when someone has
// damaged the file since it was read.
bool SettingsFile::Merged(const std::string& target, std::string* bytes) {
    const std::vector<RawValue> changes = Changes();
    const disk::FileRead onDisk = ReadWholeFile(target);
    // This path always returns true, even without changes, so a first run or a deleted file ends
    // with a file on disk.
    if (!onDisk.read || !onDisk.exists) {
        // Gone, or unreadable now: the file as the program last saw it.
        std::unique_ptr<GKeyFile, KeyFileFree> last(g_key_file_new());
        g_key_file_load_from_data(last.get(), m_text.data(), m_text.size(), kLoadFlags, nullptr);
        for (const std::string& group : m_removed) g_key_file_remove_group(last.get(), group.c_str(), nullptr);
        *bytes = WithValues(last.get(), changes);
        return true;
    }
    bool damaged = false;
    std::unique_ptr<GKeyFile, KeyFileFree> merged(ParseSettings(onDisk.bytes, &damaged, nullptr));
    if (damaged) m_needsBackup = true;
    bool removed = false;
    for (const std::string& group : m_removed)
        removed = g_key_file_remove_group(merged.get(), group.c_str(), nullptr) || removed;
    // A damaged file is rewritten even when no value changed.
    if (changes.empty() && !removed && !m_needsBackup) return false;
    *bytes = WithValues(merged.get(), changes);
    return true;
}

// Reads the file once as a trial, so that a failure returns before anything in use is touched.
// Only then are the flags cleared and Open run. Changes not yet flushed are lost, since Load
// replaces m_keys.
bool SettingsFile::Reload() {
    std::string target;
    disk::FileRead file;
    if (ResolveLinks(m_path.utf8_string(), &target, &file.error)) file = ReadWholeFile(target);
    if (!file.read) {
        desktop::Log(desktop::LogLevel::Warning,
                     wxString::Format("Settings file %s not read again: %s. The settings in use stay.", m_path,
                                      wxString::FromUTF8(g_strerror(file.error))));
        return false;
    }
    m_locked = false;
    m_needsBackup = false;
    m_dirty = false;
    m_removed.clear();
    const bool opened = Open();
    // While the file stays locked, rereading it does not repeat the warning. Once it is found
    // unlocked, a later lock is news again and is logged.
    if (!m_locked) m_lockTold = false;
    return opened;
}

std::vector<wxString> SettingsFile::AdministratorPaths(const wxString& keyName) {
    // Read from the environment each time, as the XDG rules say (GLib's own
    // list is fixed at its first use).
    const char* value = g_getenv("XDG_CONFIG_DIRS");
    gchar** dirs = g_strsplit(value && *value ? value : "/etc/xdg", ":", -1);
    std::vector<wxString> paths;
    for (gchar** dir = dirs; dir && *dir; ++dir) {
        if (g_path_is_absolute(*dir)) paths.push_back(wxString::FromUTF8(*dir) + "/Quillon/" + keyName + ".conf");
    }
    g_strfreev(dirs);
    return paths;
}

// The first existing file wins alone; files in later folders are not merged into it.
wxString SettingsFile::AdministratorPath(const wxString& keyName) {
    for (const wxString& path : AdministratorPaths(keyName)) {
        if (g_file_test(path.utf8_str(), G_FILE_TEST_EXISTS)) return path;
    }
    return wxString();
}

// The old layer is dropped before the read, so a file that has gone or become unreadable stops
// enforcing at once. Unlike the user's file it takes no part in locking, backup or the baseline.
bool SettingsFile::OpenAdministrator(const wxString& path) {
    m_adminPath = path;
    m_admin.reset();
    if (path.empty()) return true;
    const disk::FileRead file = ReadWholeFile(path.utf8_string());
    if (!file.read) {
        desktop::Log(desktop::LogLevel::Warning,
                     wxString::Format("Error reading the administrator's settings file %s: %s. "
                                      "None of its settings apply.",
                                      path, wxString::FromUTF8(g_strerror(file.error))));
        return false;
    }
    if (!file.exists) return true;
    bool damaged = false;
    std::vector<std::string> dropped;
    m_admin.reset(ParseSettings(file.bytes, &damaged, &dropped));
    if (damaged) {
        std::string list;
        for (const std::string& line : dropped) list += (list.empty() ? "" : ", ") + line;
        desktop::Log(
            desktop::LogLevel::Warning,
            wxString::Format("The administrator's settings file %s held lines that could not be read; %s", path,
                             list.empty() ? wxString("bytes that are not UTF-8 text were read as Latin-1.")
                                          : "left out: " + wxString::FromUTF8(list) + "."));
    }
    return true;
}

// All or nothing: one line GLib cannot parse clears the layer and its source together. The
// previous list is gone in that case too.
void SettingsFile::SetSiteList(const wxString& source, const std::string& keyFileText) {
    m_siteListSource = source;
    m_siteList.reset(g_key_file_new());
    if (!g_key_file_load_from_data(m_siteList.get(), keyFileText.data(), keyFileText.size(), G_KEY_FILE_NONE, nullptr))
        ClearSiteList();
}

void SettingsFile::ClearSiteList() {
    m_siteList.reset();
    m_siteListSource.clear();
}

bool SettingsFile::Enforced(const wxString& section, const wxString& name) const {
    const std::string group = section.utf8_string(), key = name.utf8_string();
    return Decides(m_siteList.get(), group, key) || Decides(m_admin.get(), group, key);
}

// Asks in the same order as Read, so the answer names the layer whose value is in use. For the
// user's file it is the path as given, not the file a link leads to.
wxString SettingsFile::SourceOf(const wxString& section, const wxString& name) const {
    const std::string group = section.utf8_string(), key = name.utf8_string();
    if (Decides(m_siteList.get(), group, key)) return m_siteListSource;
    if (Decides(m_admin.get(), group, key)) return m_adminPath;
    return g_key_file_has_key(m_keys.get(), group.c_str(), key.c_str(), nullptr) ? m_path : wxString();
}

std::vector<wxString> SettingsFile::EnforcedBy() const {
    std::vector<wxString> lines;
    const std::pair<GKeyFile*, wxString> layers[] = {{m_siteList.get(), m_siteListSource},
                                                     {m_admin.get(), m_adminPath}};
    // The layers may be null, and one that sets nothing gets no line. The site list's line comes
    // before the administrator's.
    for (const auto& [layer, source] : layers) {
        if (!layer) continue;
        const std::vector<std::string> names = EnforcedNames(layer);
        if (names.empty()) continue;
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        lines.push_back("Settings enforced by " + source + ": " + wxString::FromUTF8(list));
    }
    return lines;
}

void SettingsFile::Lock(const std::string& target) {
    m_locked = true;
    if (m_lockTold) return;  // a file read again says it once
    m_lockTold = true;
    desktop::Log(desktop::LogLevel::Warning,
                 wxString::Format("The settings file %s is read-only; changes made in this run are not saved.",
                                  wxString::FromUTF8(target)));
}

// Always returns false, so that Flush can end with it in one statement. The error is passed as a
// number because the calls made here may change errno. m_lastError is not cleared by a later
// success, so it means something only right after a Flush that returned false.
bool SettingsFile::Failed(const std::string& target, int error) {
    m_lastError = wxString::Format("Settings could not be saved to %s: %s.", wxString::FromUTF8(target),
                                   wxString::FromUTF8(g_strerror(error)));
    desktop::Log(desktop::LogLevel::Warning, m_lastError);
    return false;
}

}  // namespace settings
