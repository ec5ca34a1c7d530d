// Reading a settings file's text as a key file, as a person or an earlier
// version wrote it: lines GLib cannot read are left out (and named), the
// quoting of the earlier versions is undone, and the names of groups and keys
// the store accepts are checked. Also what an enforced layer decides.
#pragma once

#include <wx/string.h>

#include <glib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace settings {

// Comments and translated keys are a person's own lines: kept as they are.
inline const GKeyFileFlags kLoadFlags = GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
inline const char kSitesGroup[] = "Sites";

// Whether GLib reads `text` as a key file with nothing left out.
bool ReadsWhole(GKeyFile* keys, const std::string& text);

// Whether `text` reads as a key file on its own.
bool ReadsAlone(const std::string& text);

// Makes a file written by hand, or on another system, one GLib reads: a byte
// order mark (editors on Windows put one first) is dropped, and a comment
// behind ";", as INI files have always had them and GLib does not know
// them, is kept behind a "#".
std::string AsKeyFileText(const std::string& text);

// The lines of `text` GLib can read, when it cannot read them all: each line
// is tried on its own. The values under a group heading that cannot be read
// are left out with it, as they belong to no group the program knows.
// `dropped`, when given, gets each line left out as "line N (\"text\")".
std::string ReadableLines(const std::string& text, std::vector<std::string>* dropped = nullptr);

// Reads the bytes of a settings file as GLib's key file, as much of it as can
// be read (see ReadableLines); `damaged` is set when anything was left out or
// had to be converted.
GKeyFile* ParseSettings(const std::string& bytes, bool* damaged, std::vector<std::string>* dropped);

// Earlier versions of the program stored values through wxFileConfig, which
// wrapped a value that began with a double quote or a space in one more pair
// of quotes and wrote \" \\ \n \r \t inside them: `Titles="\"My site\",Other"`.
// Such a value reads as those versions read it. GLib never writes \", so
// a value the program writes now is never taken for one; a value whose
// quotes or backslashes wxFileConfig could not have written is read as it
// stands.
bool UndoOldQuoting(const std::string& raw, std::string* plain);

// The key file's escapes, as GLib reads them. A backslash before anything
// else stays as written (`C:\Users`): GLib does the same, but calls the
// value one it cannot interpret.
std::string Unescaped(const std::string& raw);

// Whether a name holds a character of code 0 to 31.
bool HasControls(const std::string& name);

// Names GLib can write and read back as the same name: GLib refuses the
// others with a critical warning, or writes a line that reads otherwise.
bool UsableGroupName(const std::string& name);

bool UsableKeyName(const std::string& name);

// Whether an enforced layer decides a key: it sets the key, or it sets the
// site list, which brings all of [Sites] with it: another file's per-site
// lists (zoom, times) belong to other sites.
bool Decides(GKeyFile* layer, const std::string& group, const std::string& key);
// Whether a group holds a site list: [Sites] or a screen's [Screen N].
bool IsSiteGroup(const std::string& group);

// A value as the program reads it: the key file's escapes, or the quoting of
// the earlier versions undone.
bool ValueOf(GKeyFile* keys, const std::string& group, const std::string& key, wxString* value);

// Every key of a key file with its value as stored, in the file's order.
std::vector<std::pair<std::pair<std::string, std::string>, std::string>> RawValues(GKeyFile* keys);

// How the log names an enforced key: a setting by its name, the site list
// (every key of [Sites]) as "Sites", a screen's as "Screen 2", a key of another group as "[Group] Key".
std::vector<std::string> EnforcedNames(GKeyFile* layer);

}  // namespace settings
