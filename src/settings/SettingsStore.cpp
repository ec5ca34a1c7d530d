// Reading and writing the settings file: the keys of the table in Settings.h
// and the site lists, their encodings (numbers, 0/1 flags, comma text), and
// the windows' places.
#include "settings/SettingsStore.h"

#include "desktop/Application.h"
#include "desktop/Log.h"
#include "settings/SettingsFile.h"
#include "settings/SiteGroup.h"

#include <algorithm>
#include <type_traits>

namespace settings {

namespace {
const char* const kSettings = "Settings";
const char* const kSites = "Sites";
const char* const kForms = "Forms";
const char* const kRemote = "Remote";
}  // namespace

SettingsStore::SettingsStore(const ErrorReporter& report) : SettingsStore(DefaultPath(), report) {}

// The order matters: Load reads through the layers, so both files must be open before it. A user's
// file that cannot be read is reported but does not stop the start; the values then come from the
// defaults and the enforced layers, and Save answers NotRead.
SettingsStore::SettingsStore(const wxString& path, const ErrorReporter& report)
    : m_file(std::make_unique<SettingsFile>(path)), m_path(path) {
    if (!m_file->Open() && report) report("Error reading settings file.");
    OpenAdministrator();
    Load();
}

// Looks the path up again on each call, since another file may be the first that exists by now.
// The site list is checked after the new layer is in place, because that layer may be the one
// naming SitesUrl, and before the log lines, so that they do not name a list just dropped.
// m_values is not touched here; both callers run Load next.
void SettingsStore::OpenAdministrator() {
    m_adminPath = SettingsFile::AdministratorPath(SettingsName(desktop::ApplicationTitle()));
    m_file->OpenAdministrator(m_adminPath);
    ReleaseDroppedSiteList();
    for (const wxString& line : m_file->EnforcedBy()) desktop::Log(desktop::LogLevel::Info, line);
}

// A list fetched from an address no file names any more is no one's to
// enforce: the sites of the files come back at once, not at the next start.
void SettingsStore::ReleaseDroppedSiteList() {
    // This has to be a copy: ClearSiteList empties the original, and the log line below still
    // needs the address.
    const wxString source = m_file->SiteListSource();
    if (source.empty() || !ReadString(kSettings, "SitesUrl", "").empty()) return;
    m_file->ClearSiteList();
    desktop::Log(desktop::LogLevel::Info, "The site list from " + source +
                                              " no longer applies: no settings file names SitesUrl now. The sites "
                                              "and settings of the files apply again.");
}

// Turns the flat name of a setting into a group and a key. "Sites" and the group name of a screen
// stand for a whole list, decided by its Urls; anything else is a key of [Settings].
bool SettingsStore::Enforced(const wxString& key) const {
    if (key == "Sites") return m_file->Enforced(kSites, "Urls");
    if (ScreenOfGroup(key) >= 0) return m_file->Enforced(key, "Urls");
    return m_file->Enforced(kSettings, key);
}

// Both files must read without a flaw before either is applied, so an editor caught halfway
// through saving changes nothing. On every false return m_values is as it was. `why` may be null.
bool SettingsStore::Reload(wxString* why) {
    if (!ReadsWhole(why)) return false;
    if (!m_file->Reload()) {
        if (why) *why = "The settings file " + m_path + " could not be read again; the log says why.";
        return false;
    }
    OpenAdministrator();
    Load();
    return true;
}

// Reading on (as a start does) would apply the readable half of a file that
// is still being written.
bool SettingsStore::ReadsWhole(wxString* why) const {
    const wxString admin = SettingsFile::AdministratorPath(SettingsName(desktop::ApplicationTitle()));
    for (const wxString& file : {m_path, admin}) {
        std::string reason;
        // An empty path means there is no administrator's file. A missing user's file passes, as
        // it does at a start.
        if (file.empty() || SettingsFile::FileReadsWhole(file.utf8_string(), &reason)) continue;
        const wxString text = "The settings file " + file + " cannot be read: " + wxString::FromUTF8(reason) +
                              ". The settings in use stay.";
        desktop::Log(desktop::LogLevel::Warning, text);
        if (why) *why = text;
        return false;
    }
    return true;
}

// Load refreshes every value, not the sites alone, because a new layer can change which file
// decides a key. Values changed in m_values but not yet passed to Write are overwritten by it.
void SettingsStore::SetSiteList(const wxString& source, const std::string& keyFileText) {
    m_file->SetSiteList(source, keyFileText);
    for (const wxString& line : m_file->EnforcedBy()) desktop::Log(desktop::LogLevel::Info, line);
    Load();
}

// Lists every place an administrator's file could be, existing or not: one that appears in an
// earlier folder would take over from the one in use.
std::vector<std::string> SettingsStore::Files() const {
    std::vector<std::string> files{m_path.utf8_string()};
    for (const wxString& admin : SettingsFile::AdministratorPaths(SettingsName(desktop::ApplicationTitle())))
        files.push_back(admin.utf8_string());
    return files;
}

void SettingsStore::OnWritten(std::function<void(const std::string& path, const std::string& bytes)> listener) {
    m_file->OnWritten(std::move(listener));
}

wxString SettingsStore::SourceOf(const wxString& section, const wxString& key) const {
    return m_file->SourceOf(section, key);
}

SettingsStore::~SettingsStore() = default;

wxString SettingsStore::DefaultPath() { return SettingsFile::DefaultPath(SettingsName(desktop::ApplicationTitle())); }

void SettingsStore::Load() {
    // The lambda is generic because the keys differ in type; each call picks the Read for its own
    // type and stores the result through the key's member pointer.
    ForEachSettingKey([this](const auto& key) { m_values.*key.field = Read(key); });
    std::vector<wxString> warnings;
    LoadScreens(&warnings);
    for (const wxString& line : warnings) desktop::Log(desktop::LogLevel::Warning, line);
    // Blanks are cut from both ends of the listen address only; the other three are kept exactly
    // as read.
    m_values.remote.listen = ReadString(kRemote, "Listen", "").Trim().Trim(false);
    m_values.remote.token = ReadString(kRemote, "Token", "");
    m_values.remote.certificate = ReadString(kRemote, "Certificate", "");
    m_values.remote.key = ReadString(kRemote, "Key", "");
}

// The key's type chooses the encoding. Plain numbers are raised to the key's least value, so with
// a least of 1 a stored 0 is read as 1; the fallback goes through the same limit. There is no
// upper limit here.
template <typename T>
T SettingsStore::Read(const SettingKey<T>& key) const {
    if constexpr (std::is_same_v<T, bool>) {
        return ReadBool(kSettings, key.name, key.fallback);
    } else if constexpr (std::is_same_v<T, wxString>) {
        return ReadString(kSettings, key.name, key.fallback);
    } else if constexpr (std::is_enum_v<T>) {
        // A number no value names is kept as it is, and changes nothing.
        return T(ReadInteger(kSettings, key.name, int(key.fallback)));
    } else {
        return std::max(ReadInteger(kSettings, key.name, key.fallback), key.least);
    }
}

// Passes one value to the file object according to the key's use flags. A kWrittenOnceSet key
// stays out of the file while it has its default and is not there yet. With a default of 0,
// setting 5 writes it, and going back to 0 writes 0, since the key is now present; skipping it
// would leave the 5 in force. A key with neither flag is only read. Enforced keys may come through
// here too, and SettingsFile::Write drops them.
template <typename T>
void SettingsStore::Write(const SettingKey<T>& key) {
    const T& value = m_values.*key.field;
    wxString onDisk;
    // onDisk serves only to ask whether the key is present; its text is not used.
    const bool once =
        (key.use & kWrittenOnceSet) && (value != key.fallback || m_file->Read(kSettings, key.name, &onDisk));
    if (!(key.use & kWritten) && !once) return;
    if constexpr (std::is_same_v<T, bool>) WriteBool(kSettings, key.name, value);
    else if constexpr (std::is_same_v<T, wxString>) WriteString(kSettings, key.name, value);
    else WriteInteger(kSettings, key.name, int(value));
}

// Only fills the file object in memory; nothing reaches the disk before Flush.
void SettingsStore::Write() {
    ForEachSettingKey([this](const auto& key) { Write(key); });
    WriteScreens();
}

// The flag is set before saving, so a second call does not write again even when the first one
// threw.
SettingsStore::SaveResult SettingsStore::Close() {
    if (m_closed) return Result();
    m_closed = true;
    return Save();
}

// The Writable test comes first because flushing a file that was never read succeeds without doing
// anything. The result is taken after the flush, which may itself find that the file has been
// locked meanwhile. A failed write leaves by the exception from Flush, not by a result.
SettingsStore::SaveResult SettingsStore::Save() {
    if (!m_file->Writable()) return SaveResult::NotRead;
    Write();
    Flush();
    return Result();
}

SettingsStore::SaveResult SettingsStore::Result() const {
    if (!m_file->Writable()) return SaveResult::NotRead;
    return m_file->Locked() ? SaveResult::Locked : SaveResult::Written;
}

wxString SettingsStore::OpenError() const { return m_file->OpenError(); }

// The settings file has logged the failure already; the error tells the
// caller, who decides whether a person is there to read it.
void SettingsStore::Flush() {
    if (!m_file->Flush()) throw desktop::UserError(m_file->LastError());
}

// The form's present place serves as the fallback, so a key missing from the file leaves that side
// where it is. Keys are the form's name plus the side: a form named Main uses MainTop and
// MainLeft.
void SettingsStore::FormLoad(FormGeometry& form) {
    const wxString name = form.Name();
    form.SetTop(ReadInteger(kForms, name + "Top", form.Top()));
    form.SetLeft(ReadInteger(kForms, name + "Left", form.Left()));
    if (form.Sizeable()) {
        form.SetWidth(ReadInteger(kForms, name + "Width", form.Width()));
        form.SetHeight(ReadInteger(kForms, name + "Height", form.Height()));
    }
}

// A form that is not in its normal state is left alone, so the place saved earlier stays. The
// flush at the end writes everything pending in the file object, not only this form, and may
// throw.
void SettingsStore::FormSave(FormGeometry& form) {
    if (!form.NormalState()) return;
    const wxString name = form.Name();
    WriteInteger(kForms, name + "Top", form.Top());
    WriteInteger(kForms, name + "Left", form.Left());
    if (form.Sizeable()) {
        WriteInteger(kForms, name + "Width", form.Width());
        WriteInteger(kForms, name + "Height", form.Height());
    }
    Flush();
}

// The fallback serves twice: for a key that is missing, and for text StrToIntDef cannot turn into
// a number.
int SettingsStore::ReadInteger(const wxString& section, const wxString& name, int fallback) const {
    wxString text;
    if (!m_file->Read(section, name, &text)) return fallback;
    return StrToIntDef(text, fallback);
}

// Any number but 0 counts as true, so a 2 typed by hand works like the 1 that WriteBool stores.
bool SettingsStore::ReadBool(const wxString& section, const wxString& name, bool fallback) const {
    return ReadInteger(section, name, fallback ? 1 : 0) != 0;
}

wxString SettingsStore::ReadString(const wxString& section, const wxString& name, const wxString& fallback) const {
    wxString text;
    if (!m_file->Read(section, name, &text)) return fallback;
    return text;
}

void SettingsStore::WriteInteger(const wxString& section, const wxString& name, int value) {
    m_file->Write(section, name, wxString::Format("%d", value));
}

void SettingsStore::WriteBool(const wxString& section, const wxString& name, bool value) {
    m_file->Write(section, name, value ? "1" : "0");
}

void SettingsStore::WriteString(const wxString& section, const wxString& name, const wxString& value) {
    m_file->Write(section, name, value);
}

// Builds as many sites as the longer of titles and addresses: three titles and two addresses give
// three sites, the last with the blank address. The number lists never add a site; entries past
// the end are ignored here, and DroppedSiteNumbers can name them. With neither titles nor
// addresses the result is one new site, so it is never empty.
std::vector<Site> SitesFromLists(const StringList& titles, const StringList& addresses, const StringList& showSeconds,
                                 const StringList& reloadSeconds, const StringList& zoom) {
    if (titles.empty() && addresses.empty()) return {NewSite()};
    std::vector<Site> sites(std::max(titles.size(), addresses.size()));
    for (size_t i = 0; i < sites.size(); ++i) {
        Site& site = sites[i];
        site.title = i < titles.size() ? titles[i] : kNewSiteTitle;
        site.address = i < addresses.size() ? addresses[i] : kBlankAddress;
        site.showSeconds = SiteNumberAt(showSeconds, i);
        site.reloadSeconds = SiteNumberAt(reloadSeconds, i);
        site.zoom = SiteNumberAt(zoom, i);
    }
    return sites;
}

// Returns -1 for anything but plain digits, which is unambiguous because no negative number gets
// through: " 30 " gives 30, while "-5", "+5", "1.5" and an empty text give -1.
int SiteNumber(const wxString& text) {
    wxString trimmed = text;
    trimmed.Trim().Trim(false);
    // Nine digits make at most 999999999, which fits an int, so the cast at the end cannot
    // overflow.
    if (trimmed.empty() || trimmed.length() > 9) return -1;
    for (wxUniChar c : trimmed) {
        if (c < '0' || c > '9') return -1;
    }
    long value = 0;
    if (!trimmed.ToLong(&value)) return -1;
    return int(value);
}

// A list that is too short and an entry that cannot be read both give no value. A 0 is a value of
// its own and is kept.
std::optional<int> SiteNumberAt(const StringList& list, size_t i) {
    const int value = i < list.size() ? SiteNumber(list[i]) : -1;
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

// Describes the entries SitesFromLists passes over, or returns an empty text when there are none.
// For Zoom with "100", "abc" and "50" and two sites, it names site 2 ("abc") as not a number and
// 50 as one entry too many. An empty entry within the sites is the ordinary way to leave a number
// unset and is not mentioned.
wxString DroppedSiteNumbers(const wxString& name, const StringList& numbers, size_t count) {
    wxString unreadable, extra;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i >= count) {
            extra += (extra.empty() ? "" : ",") + numbers[i];
        } else if (!numbers[i].empty() && SiteNumber(numbers[i]) < 0) {
            unreadable += wxString::Format("%s%zu (\"%s\")", unreadable.empty() ? "" : ", ", i + 1, numbers[i]);
        }
    }
    wxString text;
    if (!unreadable.empty()) text += " Not a whole number, left empty: site " + unreadable + ".";
    // Compares the counts instead of testing `extra`, which can be empty although an entry was
    // left out, when that entry is itself empty.
    if (numbers.size() > count)
        text +=
            wxString::Format(" %zu entries beyond the %zu sites left out: %s.", numbers.size() - count, count, extra);
    return text.empty() ? text : "Settings, [Sites] " + name + ":" + text;
}

}  // namespace settings
