// How a settings file is laid out when the store writes it, the same bytes
// whichever GLib writes them.
#include "settings/KeyFileLayout.h"

#include <map>
#include <string>
#include <vector>

namespace settings {

namespace {

bool IsHeading(const std::string& text, size_t line) { return line < text.size() && text[line] == '['; }

// GLib writes a key as "key=value" at the start of its line, a comment as it
// was read (a "#", or blank space), a heading as "[name]".
bool IsKeyLine(const std::string& text, size_t line) {
    return line < text.size() && text[line] != '#' && text[line] != '[' && !g_ascii_isspace(text[line]);
}

// Whether the last line of `text` is an empty one (nothing yet counts as a line).
bool EndsBlank(const std::string& text) {
    const size_t n = text.size();
    return n == 0 || (text[n - 1] == '\n' && (n == 1 || text[n - 2] == '\n'));
}

size_t NextLine(const std::string& text, size_t line) {
    const size_t end = text.find('\n', line);
    return end == std::string::npos ? text.size() : end + 1;
}

// Where the lines of a new key of the group under the heading at `heading` go.
size_t AfterLastKey(const std::string& text, size_t heading) {
    size_t insert = NextLine(text, heading);
    for (size_t line = insert; line < text.size() && !IsHeading(text, line); line = NextLine(text, line)) {
        if (IsKeyLine(text, line)) insert = NextLine(text, line);
    }
    return insert;
}

size_t HeadingOf(const std::string& text, const std::string& group) {
    const std::string heading = "[" + group + "]\n";
    for (size_t line = 0; line < text.size(); line = NextLine(text, line)) {
        if (text.compare(line, heading.size(), heading) == 0) return line;
    }
    return std::string::npos;
}

void AddGroup(std::string* text, const std::string& group, const std::string& lines) {
    if (!EndsBlank(*text)) *text += '\n';
    *text += "[" + group + "]\n" + lines;
}

}  // namespace

std::string LaidOut(GKeyFile* keys) {
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys, &length, nullptr);
    const std::string text(data, length);
    g_free(data);
    std::string out;
    out.reserve(text.size() + 64);
    for (size_t line = 0; line < text.size(); line = NextLine(text, line)) {
        if (IsHeading(text, line) && !EndsBlank(out)) out += '\n';
        out.append(text, line, NextLine(text, line) - line);
    }
    return out;
}

std::string WithValues(GKeyFile* keys, const std::vector<RawValue>& values) {
    // The new keys by group, the groups in the order they come first.
    std::vector<std::pair<std::string, std::string>> added;
    for (const auto& [where, raw] : values) {
        const auto& [group, key] = where;
        if (g_key_file_has_key(keys, group.c_str(), key.c_str(), nullptr)) {
            g_key_file_set_value(keys, group.c_str(), key.c_str(), raw.c_str());
            continue;
        }
        auto it = added.begin();
        while (it != added.end() && it->first != group) ++it;
        if (it == added.end()) it = added.insert(added.end(), {group, std::string()});
        it->second += key + "=" + raw + "\n";
    }
    std::string text = LaidOut(keys);
    for (const auto& [group, lines] : added) {
        const size_t heading = HeadingOf(text, group);
        if (heading == std::string::npos) AddGroup(&text, group, lines);
        else text.insert(AfterLastKey(text, heading), lines);
    }
    return text;
}

}  // namespace settings
