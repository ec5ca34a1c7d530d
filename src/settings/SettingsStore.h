// The settings store: reads the program's settings file (named after the
// application title) into one Settings value at start, and writes the value
// back, with the place and size of any window, when asked and at the end.
// Comma text and number reading happen here and nowhere else. Knows nothing
// of windows: a window reaches it through the small FormGeometry interface.
#pragma once

#include "settings/CommaText.h"
#include "settings/FormGeometry.h"
#include "settings/Settings.h"
#include "settings/SiteGroup.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace settings {

class SettingsFile;

class SettingsStore {
public:
    using ErrorReporter = std::function<void(const wxString&)>;

    // Opens the file of the current application title; when that fails,
    // reports "Error reading settings file." once and goes on with defaults.
    explicit SettingsStore(const ErrorReporter& report);
    // Opens the file at `path` (tests, and callers that choose the file).
    SettingsStore(const wxString& path, const ErrorReporter& report);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The settings as read, with every change made since.
    const Settings& Values() const { return m_values; }
    Settings& Values() { return m_values; }

    // What a write came to, for the log: written, not written because the
    // file is locked, or because it could not be read at start, so writing
    // would lose what it holds.
    enum class SaveResult { Written, Locked, NotRead };
    // Writes every value now and keeps the file open (a change made on
    // screen is on disk at once). Raises UserError ("Settings could not be
    // saved to <path>: <reason>.") when the file cannot be written; the old
    // file is then intact. Nothing is written when the file could not be
    // read or is locked (its owner may not write it).
    SaveResult Save();
    // Save, once: the end of the store's life.
    SaveResult Close();
    // Why the file could not be read at start (empty when it was).
    wxString OpenError() const;

    // Keys the administrator's file or a fetched site list decide: the
    // user's file is never written with them. "Sites" stands for the site list.
    bool Enforced(const wxString& key) const;
    // Whether such a layer decides screen `screen`'s site list (0: [Sites]).
    bool ScreenEnforced(size_t screen) const;
    // Reads the files again (they changed on disk) into the values; false,
    // with the values as they were, when the user's file cannot be read now.
    // When no file names SitesUrl any more, the fetched list is let go. A
    // file that does not read whole (half-written, perhaps) is refused as
    // the watcher refuses it; `why` then says which and why, for people.
    bool Reload(wxString* why = nullptr);
    // The site list (and settings) fetched from `source`, as key-file text,
    // enforced above the administrator's file; read into the values.
    void SetSiteList(const wxString& source, const std::string& keyFileText);
    // The file a key's value is read from: the administrator's when it sets
    // the key, else the user's; empty when neither does.
    wxString SourceOf(const wxString& section, const wxString& key) const;
    // The files the settings come from: the user's, then the administrator's
    // where there is one.
    std::vector<std::string> Files() const;
    // Told of every write with the bytes the user's file holds then.
    void OnWritten(std::function<void(const std::string& path, const std::string& bytes)> listener);

    void FormLoad(FormGeometry& form);
    void FormSave(FormGeometry& form);

    static wxString DefaultPath();  // the settings file of the current title

private:
    void Load();
    void OpenAdministrator();
    void ReleaseDroppedSiteList();
    bool ReadsWhole(wxString* why) const;
    void Write();
    template <typename T>
    T Read(const SettingKey<T>& key) const;
    template <typename T>
    void Write(const SettingKey<T>& key);
    void Flush();
    SaveResult Result() const;
    int ReadInteger(const wxString& section, const wxString& name, int fallback) const;
    bool ReadBool(const wxString& section, const wxString& name, bool fallback) const;
    wxString ReadString(const wxString& section, const wxString& name, const wxString& fallback) const;
    void WriteInteger(const wxString& section, const wxString& name, int value);
    void WriteBool(const wxString& section, const wxString& name, bool value);
    void WriteString(const wxString& section, const wxString& name, const wxString& value);
    GroupReader GroupReaderOf(const wxString& group) const;
    // The screens (ScreenGroups.cpp).
    size_t ScreenCountOnFile() const;
    void LoadScreens(std::vector<wxString>* warnings);
    void WriteScreens();

    std::unique_ptr<SettingsFile> m_file;
    wxString m_path;
    wxString m_adminPath;
    Settings m_values;
    bool m_closed = false;
    size_t m_screensOnFile = 1;  // the screens read or last written
};

// How the file's site lists become sites: a title without an address gets
// "about:blank", an address without a title gets "New", and no sites at all
// give the single new site. A per-site number that is not a whole number is
// not set; entries beyond the sites go.
std::vector<Site> SitesFromLists(const StringList& titles, const StringList& addresses, const StringList& showSeconds,
                                 const StringList& reloadSeconds, const StringList& zoom);
// A per-site number as the file holds it: a whole number, spaces around
// allowed; -1 for anything else.
int SiteNumber(const wxString& text);
// Entry `i` of a per-site number list: not set when missing or not a number.
std::optional<int> SiteNumberAt(const StringList& list, size_t i);
// What SitesFromLists leaves out of the per-site list `name`, in words for
// the log (empty: nothing).
wxString DroppedSiteNumbers(const wxString& name, const StringList& numbers, size_t count);

}  // namespace settings
