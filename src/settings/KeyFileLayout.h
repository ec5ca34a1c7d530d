// How a settings file is laid out when the store writes it: the same bytes
// whichever GLib writes them. GLib 2.78 changed where a new key goes (before,
// it went after the blank lines and comments that end its group, so a file
// gained a blank line at each write that added a key) and stopped adding a
// blank line before each group; the store lays the file out itself there.
#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace settings {

// A key of a group and its value as stored (GLib's escapes in place).
using RawValue = std::pair<std::pair<std::string, std::string>, std::string>;

// `keys` as text: GLib's own lines, with a blank line before each group
// heading that follows a line holding anything (a comment too), as GLib
// before 2.78 wrote them, and so every file this program wrote there.
std::string LaidOut(GKeyFile* keys);

// `keys` as text with `values` set. A key already there keeps its line; a
// new one goes after the last key of its group (before the blank lines and
// comments that lead into the next group), and a new group goes last, after
// a blank line.
std::string WithValues(GKeyFile* keys, const std::vector<RawValue>& values);

}  // namespace settings
