// Reading and watching the sites' style files, and a site's page extras.
#include "sites/PageStyles.h"

#include "desktop/Log.h"
#include "settings/PageExtras.h"
#include "settings/SettingsWatcher.h"

#include <glib.h>

namespace sites {

namespace {

// The file's text, or false with the reason.
bool ReadSheet(const wxString& path, std::string* text, wxString* why) {
    gchar* bytes = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    // On failure GLib hands back only `error`, so that is all there is to free; on success `bytes`
    // belongs to this function and is freed once copied.
    if (!g_file_get_contents(path.utf8_str(), &bytes, &length, &error)) {
        *why = wxString::FromUTF8(error->message);
        g_error_free(error);
        return false;
    }
    text->assign(bytes, length);
    g_free(bytes);
    // The limit itself still passes: 1,048,576 bytes are accepted, one more is not. The UTF-8
    // check gets the length, so a zero byte inside the file makes it fail instead of ending the
    // text early.
    if (length > PageStyles::kSizeLimit) *why = "it is larger than 1 MB";
    else if (!g_utf8_validate(text->data(), gssize(text->size()), nullptr)) *why = "it is not UTF-8 text";
    // Success is read off `why`, so the caller has to pass it in empty.
    return why->empty();
}

}  // namespace

PageStyles::PageStyles(std::function<void()> changed) : m_changed(std::move(changed)) {}

// Defined here because the header only declares SettingsWatcher, and the unique_ptr needs the
// complete type to delete it.
PageStyles::~PageStyles() = default;

// Keeps only text that was read well, an empty file included. A path that failed is tried again at
// each call, so a file that turns up later is found even without a change event, while m_told
// holds the log to one line until the file reads again.
std::string PageStyles::Sheet(const wxString& path) {
    const auto known = m_sheets.find(path);
    if (known != m_sheets.end()) return known->second;
    std::string text;
    wxString why;
    if (!ReadSheet(path, &text, &why)) {
        if (m_told.insert(path).second)
            desktop::Log(desktop::LogLevel::Warning,
                         "The style sheet " + path + " cannot be read: " + why + ". Its site loads without it.");
        return std::string();
    }
    m_told.erase(path);
    return m_sheets[path] = text;
}

void PageStyles::Watch(const std::vector<wxString>& paths) {
    // An equal list, order included, keeps the running watcher.
    if (paths == m_watched) return;
    m_watched = paths;
    m_watcher.reset();
    if (paths.empty()) return;
    std::vector<std::string> files;
    for (const wxString& path : paths) files.push_back(path.utf8_string());
    // The callback captures `this`: the object owns the watcher and cannot be copied, so the
    // pointer holds as long as the watcher lives.
    m_watcher = std::make_unique<settings::SettingsWatcher>(
        files, [this](const std::vector<std::string>& changed) { Changed(changed); }, nullptr);
    // Any content counts, a missing or unreadable file too: Sheet says why.
    m_watcher->CheckWith([](const settings::SettingsWatcher::Content&) { return true; });
}

// Drops the cached texts and leaves the reading to the next Sheet call. m_changed is called after
// the loop, so a handler that asks for any of these sheets gets it from disk.
void PageStyles::Changed(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const wxString path = wxString::FromUTF8(file);
        m_sheets.erase(path);
        desktop::Log(desktop::LogLevel::Info,
                     "The style sheet " + path + " changed; its site has it from its next load.");
    }
    if (m_changed) m_changed();
}

wxString ExtrasText(const settings::Site& site) {
    wxString text;
    auto add = [&text](const wxString& part) { text += (text.empty() ? "" : "; ") + part; };
    if (!site.style.empty()) add("Style " + site.style);
    // A value above 0 also shows that `scroll` is set, so it can be dereferenced.
    if (site.scroll.value_or(0) > 0) add(wxString::Format("Scroll %d px/s", *site.scroll));
    const wxString names = settings::HeaderNames(site.headers);
    if (!names.empty()) add("Headers " + names);
    if (!site.certificate.empty()) add("Certificate " + site.certificate);
    return text;
}

// `index` must be in range, or at() throws. An unreadable style leaves the style sheet empty and
// the other extras are still filled in.
web::PageExtras PageExtrasFor(const settings::Settings& settings, size_t index, const wxString& home,
                              PageStyles& styles) {
    const settings::Site& site = settings.sites.at(index);
    web::PageExtras extras;
    extras.address = home;
    if (!site.style.empty()) extras.styleSheet = styles.Sheet(site.style);
    extras.scrollSpeed = site.scroll.value_or(0);
    extras.pauseSeconds = settings.pauseSeconds;
    for (const settings::Header& header : settings::ReadHeaders(site.headers).headers)
        extras.headers.emplace_back(header.name, header.value);
    extras.certificateFile = site.certificate;
    return extras;
}

}  // namespace sites
