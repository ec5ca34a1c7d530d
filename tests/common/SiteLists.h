// The sites of a settings value as the settings file's lists: one text per
// site, empty where a number is not set. Tests compare them with a glance.
#pragma once

#include "settings/CommaText.h"
#include "settings/Settings.h"

namespace testlists {

inline settings::StringList Texts(const settings::Settings& v, wxString settings::Site::*field) {
    settings::StringList out;
    for (const auto& site : v.sites) out.push_back(site.*field);
    return out;
}
inline settings::StringList Numbers(const settings::Settings& v, std::optional<int> settings::Site::*field) {
    settings::StringList out;
    for (const auto& site : v.sites) out.push_back(site.*field ? wxString::Format("%d", *(site.*field)) : wxString());
    return out;
}
inline settings::StringList Titles(const settings::Settings& v) { return Texts(v, &settings::Site::title); }
inline settings::StringList Urls(const settings::Settings& v) { return Texts(v, &settings::Site::address); }
inline settings::StringList ShowSeconds(const settings::Settings& v) {
    return Numbers(v, &settings::Site::showSeconds);
}
inline settings::StringList ReloadSeconds(const settings::Settings& v) {
    return Numbers(v, &settings::Site::reloadSeconds);
}
inline settings::StringList Zoom(const settings::Settings& v) { return Numbers(v, &settings::Site::zoom); }
// Sites with these titles and addresses (the longer list decides how many).
inline void SetSites(settings::Settings& v, const settings::StringList& titles, const settings::StringList& urls) {
    v.sites.clear();
    for (size_t i = 0; i < std::max(titles.size(), urls.size()); ++i)
        v.sites.push_back(
            {i < titles.size() ? titles[i] : wxString(), i < urls.size() ? urls[i] : wxString(), {}, {}, {}});
}

}  // namespace testlists
