// A group of the settings file that holds a site list: Titles and Urls, and
// beside them the per-site lists, one comma-text entry per site. [Sites] is
// one; any group of the same shape reads and writes through the same two
// functions, given how to read and write a key of that group.
#pragma once

#include "settings/CommaText.h"
#include "settings/Settings.h"

#include <functional>
#include <vector>

namespace settings {

// Reads a key of the group: false when no layer sets it.
using GroupReader = std::function<bool(const wxString& name, wxString* value)>;
using GroupWriter = std::function<void(const wxString& name, const wxString& value)>;

// The group's sites (SitesFromLists, then the lists beyond it), and for the
// log what was left out or refused; a header's value is never in it.
std::vector<Site> ReadSiteGroup(const GroupReader& read, std::vector<wxString>* warnings);
// Writes the group's lists. A list only the newer keys have (Style, Scroll,
// Headers, Certificate, Hours) is written when a site sets it or the group already
// holds it, so a file without them is written as before.
void WriteSiteGroup(const std::vector<Site>& sites, const GroupReader& read, const GroupWriter& write);

// The per-site lists beyond the site numbers, as their keys name them.
extern const std::vector<wxString> kSiteExtraKeys;

}  // namespace settings
