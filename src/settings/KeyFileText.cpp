// Reading a settings file's text as a key file, as a person or an earlier
// version wrote it, and the names and values the store accepts.
#include "settings/KeyFileText.h"

#include "settings/Settings.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace settings {

// Whether GLib reads `text` as a key file with nothing left out.
bool ReadsWhole(GKeyFile* keys, const std::string& text) {
    return g_key_file_load_from_data(keys, text.data(), text.size(), kLoadFlags, nullptr);
}

bool ReadsAlone(const std::string& text) {
    GKeyFile* scratch = g_key_file_new();
    const bool whole = ReadsWhole(scratch, text);
    g_key_file_free(scratch);
    return whole;
}

// Makes a file written by hand, or on another system, one GLib reads: a byte
// order mark (editors on Windows put one first) is dropped, and a comment
// behind ";", as INI files have always had them and GLib does not know
// them, is kept behind a "#".
std::string AsKeyFileText(const std::string& text) {
    static const char bom[] = "\xEF\xBB\xBF";
    std::string out;
    out.reserve(text.size() + 16);
    size_t begin = text.compare(0, 3, bom) == 0 ? 3 : 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const size_t first = text.find_first_not_of(" \t", begin);
        if (first < end && text[first] == ';') out += '#';
        out.append(text, begin, end - begin);
        out += '\n';
        begin = end + 1;
    }
    return out;
}

// The lines of `text` GLib can read, when it cannot read them all: each line
// is tried on its own. The values under a group heading that cannot be read
// are left out with it, as they belong to no group the program knows.
// `dropped`, when given, gets each line left out as "line N (\"text\")".
std::string ReadableLines(const std::string& text, std::vector<std::string>* dropped) {
    std::string kept;
    bool inGroup = false;
    size_t begin = 0;
    int number = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin) + "\n";
        begin = end + 1;
        ++number;
        const size_t before = kept.size();
        const size_t first = line.find_first_not_of(" \t\r\n");
        const bool comment = first == std::string::npos || line[first] == '#';
        if (comment) {
            kept += line;
        } else if (line[first] == '[') {
            // A heading reads alone; anything else that starts like one is
            // neither a heading nor a value.
            inGroup = ReadsAlone(line);
            if (inGroup) kept += line;
        } else if (inGroup && ReadsAlone("[g]\n" + line)) {
            kept += line;
        }
        if (dropped && kept.size() == before) {
            std::string shown = line.substr(0, line.size() - 1);
            if (g_utf8_strlen(shown.c_str(), -1) > 60) {
                shown.resize(size_t(g_utf8_offset_to_pointer(shown.c_str(), 60) - shown.c_str()));
                shown += "...";
            }
            dropped->push_back("line " + std::to_string(number) + " (\"" + shown + "\")");
        }
    }
    return kept;
}

// Reads the bytes of a settings file as GLib's key file, as much of it as can
// be read (see ReadableLines); `damaged` is set when anything was left out or
// had to be converted.
GKeyFile* ParseSettings(const std::string& bytes, bool* damaged, std::vector<std::string>* dropped) {
    std::string text = bytes;
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.erase(std::remove(text.begin() + long(nul), text.end(), '\0'), text.end());
        *damaged = true;
    }
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        // Not UTF-8: read what can be read, and keep the original bytes.
        gchar* converted =
            g_convert(text.data(), gssize(text.size()), "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
        text = converted ? converted : "";
        g_free(converted);
        *damaged = true;
    }
    text = AsKeyFileText(text);
    GKeyFile* keys = g_key_file_new();
    if (ReadsWhole(keys, text)) return keys;
    *damaged = true;
    g_key_file_free(keys);
    keys = g_key_file_new();
    if (!ReadsWhole(keys, ReadableLines(text, dropped))) {
        g_key_file_free(keys);
        keys = g_key_file_new();
    }
    return keys;
}

// Earlier versions of the program stored values through wxFileConfig, which
// wrapped a value that began with a double quote or a space in one more pair
// of quotes and wrote \" \\ \n \r \t inside them: `Titles="\"My site\",Other"`.
// Such a value reads as those versions read it. GLib never writes \", so
// a value the program writes now is never taken for one; a value whose
// quotes or backslashes wxFileConfig could not have written is read as it
// stands.
bool UndoOldQuoting(const std::string& raw, std::string* plain) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return false;
    const size_t closing = raw.size() - 1;
    std::string out;
    bool escapedQuote = false;
    for (size_t i = 1; i < closing; ++i) {
        const char c = raw[i];
        if (c == '"') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 == closing) return false;  // would escape the closing quote
        switch (raw[++i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"':
                out += '"';
                escapedQuote = true;
                break;
            default: return false;
        }
    }
    if (!escapedQuote) return false;
    *plain = out;
    return true;
}

// The key file's escapes, as GLib reads them. A backslash before anything
// else stays as written (`C:\Users`): GLib does the same, but calls the
// value one it cannot interpret.
std::string Unescaped(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            switch (raw[i + 1]) {
                case 's':
                    out += ' ';
                    ++i;
                    continue;
                case 'n':
                    out += '\n';
                    ++i;
                    continue;
                case 't':
                    out += '\t';
                    ++i;
                    continue;
                case 'r':
                    out += '\r';
                    ++i;
                    continue;
                case '\\':
                    out += '\\';
                    ++i;
                    continue;
                default: break;
            }
        }
        out += raw[i];
    }
    return out;
}

bool HasControls(const std::string& name) {
    for (unsigned char c : name) {
        if (c < 32 || c == 127) return true;
    }
    return false;
}

// Names GLib can write and read back as the same name: GLib refuses the
// others with a critical warning, or writes a line that reads otherwise.
bool UsableGroupName(const std::string& name) {
    return !name.empty() && !HasControls(name) && name.find_first_of("[]") == std::string::npos;
}

bool UsableKeyName(const std::string& name) {
    return !name.empty() && !HasControls(name) && name.find_first_of("=[]") == std::string::npos &&
           name.front() != ' ' && name.back() != ' ' && name.front() != '#';
}

// Whether an enforced layer decides a key: it sets the key, or it sets the
// site list of the key's group ([Sites] or a screen's), which brings all of
// the group with it: another file's per-site lists (zoom, times) belong to
// other sites.
bool Decides(GKeyFile* layer, const std::string& group, const std::string& key) {
    if (!layer) return false;
    if (g_key_file_has_key(layer, group.c_str(), key.c_str(), nullptr)) return true;
    return IsSiteGroup(group) && (g_key_file_has_key(layer, group.c_str(), "Urls", nullptr) ||
                                  g_key_file_has_key(layer, group.c_str(), "Titles", nullptr));
}

bool IsSiteGroup(const std::string& group) { return ScreenOfGroup(wxString::FromUTF8(group)) >= 0; }

// A value as the program reads it: the key file's escapes, or the quoting of
// the earlier versions undone.
bool ValueOf(GKeyFile* keys, const std::string& group, const std::string& key, wxString* value) {
    gchar* stored = g_key_file_get_value(keys, group.c_str(), key.c_str(), nullptr);
    if (!stored) return false;
    const std::string raw = stored;
    g_free(stored);
    std::string plain;
    if (!UndoOldQuoting(raw, &plain)) plain = Unescaped(raw);
    *value = wxString::FromUTF8(plain);
    return true;
}

// Every key of a key file with its value as stored, in the file's order.
std::vector<std::pair<std::pair<std::string, std::string>, std::string>> RawValues(GKeyFile* keys) {
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> values;
    gchar** groups = g_key_file_get_groups(keys, nullptr);
    for (gchar** group = groups; group && *group; ++group) {
        gchar** names = g_key_file_get_keys(keys, *group, nullptr, nullptr);
        for (gchar** name = names; name && *name; ++name) {
            gchar* raw = g_key_file_get_value(keys, *group, *name, nullptr);
            if (raw) values.push_back({{*group, *name}, raw});
            g_free(raw);
        }
        g_strfreev(names);
    }
    g_strfreev(groups);
    return values;
}

// How the log names an enforced key: a setting by its name, the site list
// (every key of [Sites]) as "Sites", a key of another group as "[Group] Key".
std::vector<std::string> EnforcedNames(GKeyFile* layer) {
    std::vector<std::string> names;
    if (g_key_file_has_group(layer, kSitesGroup)) names.push_back(kSitesGroup);
    gchar** groups = g_key_file_get_groups(layer, nullptr);
    for (gchar** group = groups; group && *group; ++group) {
        if (std::string(*group) == kSitesGroup) continue;
        if (IsSiteGroup(*group)) {
            names.push_back(*group);
            continue;
        }
        gchar** keys = g_key_file_get_keys(layer, *group, nullptr, nullptr);
        for (gchar** key = keys; key && *key; ++key)
            names.push_back(std::string(*group) == "Settings" ? *key : "[" + std::string(*group) + "] " + *key);
        g_strfreev(keys);
    }
    g_strfreev(groups);
    return names;
}

}  // namespace settings
