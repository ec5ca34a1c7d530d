// What a site-list server answers, read: text, a key file, a [Sites] Urls,
// and of it only the keys a list may set.
#include "settings/SiteListFetcher.h"

#include "settings/Settings.h"

#include <glib.h>

namespace settings {

const char kTooLarge[] = "larger than 1 MB";

const std::vector<std::string> kSiteListSettings = [] {
    std::vector<std::string> keys;
    ForEachSettingKey([&keys](const auto& key) {
        if (key.use & kFromSiteList) keys.push_back(key.name);
    });
    return keys;
}();
// Certificate is left out: which certificate a screen trusts is the
// machine's own decision, as SitesUrlCA is.
// Monitor: a fleet's list may say which monitor shows which screen.
const std::vector<std::string> kSiteListSites = {"Titles", "Urls",   "ShowSeconds", "ReloadSeconds", "Zoom",
                                                 "Style",  "Scroll", "Headers",     "Monitor"};

namespace {

void CopyKeys(GKeyFile* from, GKeyFile* to, const char* group, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        gchar* raw = g_key_file_get_value(from, group, key.c_str(), nullptr);
        if (raw) g_key_file_set_value(to, group, key.c_str(), raw);
        g_free(raw);
    }
}

}  // namespace

bool ReadSiteList(const std::string& body, std::string* given, std::string* error) {
    if (body.size() > SiteListFetcher::kSizeLimit) {
        *error = kTooLarge;
        return false;
    }
    if (body.find('\0') != std::string::npos || !g_utf8_validate(body.data(), gssize(body.size()), nullptr)) {
        *error = "it is not text";
        return false;
    }
    GKeyFile* answer = g_key_file_new();
    GError* failure = nullptr;
    if (!g_key_file_load_from_data(answer, body.data(), body.size(), G_KEY_FILE_NONE, &failure)) {
        *error = "it is not a key file (" + std::string(failure->message) + ")";
        g_error_free(failure);
        g_key_file_free(answer);
        return false;
    }
    if (!g_key_file_has_key(answer, "Sites", "Urls", nullptr)) {
        *error = "it holds no [Sites] Urls";
        g_key_file_free(answer);
        return false;
    }
    GKeyFile* kept = g_key_file_new();
    gchar** groups = g_key_file_get_groups(answer, nullptr);
    for (gchar** group = groups; group && *group; ++group)
        if (ScreenOfGroup(wxString::FromUTF8(*group)) >= 0) CopyKeys(answer, kept, *group, kSiteListSites);
    g_strfreev(groups);
    CopyKeys(answer, kept, "Settings", kSiteListSettings);
    gsize length = 0;
    gchar* text = g_key_file_to_data(kept, &length, nullptr);
    *given = std::string(text, length);
    g_free(text);
    g_key_file_free(kept);
    g_key_file_free(answer);
    return true;
}

}  // namespace settings
