// The per-site lists of a site group: read into sites, written back as a
// person would have written them.
#include "settings/SiteGroup.h"

#include "settings/PageExtras.h"
#include "settings/SettingsStore.h"

namespace settings {

// Turns the comma-text lists of one settings group into sites and turns sites back into those
// lists, reaching the keys only through the reader and writer it is handed. A site has no key of
// its own: entry i of each list belongs to site i, so both directions keep positions aligned, with
// empty entries standing for values not set. Reading settles the number of sites from titles and
// addresses first, then fills the remaining fields and gathers log lines about surplus or refused
// entries. Writing uses the reader as well, to find out whether an optional key is already held.
const std::vector<wxString> kSiteExtraKeys = {"Style", "Scroll", "Headers", "Certificate", "Hours"};

namespace {

using NumberField = std::optional<int> Site::*;
using TextField = wxString Site::*;

// The order matters: ReadSiteGroup hands these lists to SitesFromLists by position.
const std::vector<std::pair<const char*, NumberField>> kNumberLists = {
    {"ShowSeconds", &Site::showSeconds}, {"ReloadSeconds", &Site::reloadSeconds}, {"Zoom", &Site::zoom}};
// Drives reading only; WriteSiteGroup names these keys itself, so a new one needs a line there
// too.
const std::vector<std::pair<const char*, TextField>> kTextLists = {
    {"Style", &Site::style}, {"Headers", &Site::headers}, {"Certificate", &Site::certificate}, {"Hours", &Site::hours}};

StringList ReadList(const GroupReader& read, const wxString& name, const wxString& fallback) {
    // The fallback serves only a key that is not set; a key set to empty text is parsed as it
    // stands.
    wxString text;
    return CommaTextRead(read(name, &text) ? text : fallback);
}

// Entries beyond the sites are counted, never quoted: a Headers entry is a secret.
wxString DroppedTexts(const wxString& name, const StringList& texts, size_t count) {
    if (texts.size() <= count) return wxString();
    return wxString::Format("Settings, [Sites] %s: %zu entries beyond the %zu sites left out.", name,
                            texts.size() - count, count);
}

void ReadHeaderWarnings(const std::vector<Site>& sites, std::vector<wxString>* warnings) {
    for (size_t i = 0; i < sites.size(); ++i) {
        for (const wxString& why : ReadHeaders(sites[i].headers).refused)
            warnings->push_back(wxString::Format("Settings, [Sites] Headers: site %zu: %s; never sent.", i + 1, why));
    }
}

void ReadExtras(const GroupReader& read, std::vector<Site>& sites, std::vector<wxString>* warnings) {
    for (const auto& [name, field] : kTextLists) {
        const StringList list = ReadList(read, name, "");
        // A short list leaves the later sites empty: two entries for three sites give the third an
        // empty string.
        for (size_t i = 0; i < sites.size(); ++i) sites[i].*field = i < list.size() ? list[i] : wxString();
        warnings->push_back(DroppedTexts(name, list, sites.size()));
    }
    const StringList scroll = ReadList(read, "Scroll", "");
    for (size_t i = 0; i < sites.size(); ++i) sites[i].scroll = SiteNumberAt(scroll, i);
    warnings->push_back(DroppedSiteNumbers("Scroll", scroll, sites.size()));
    ReadHeaderWarnings(sites, warnings);
}

// One entry per site, and a list of empty entries written empty.
wxString ListText(const StringList& entries) {
    // One filled entry keeps the whole list, empties included, because dropping one would shift
    // later values to the wrong site.
    for (const wxString& entry : entries)
        if (!entry.empty()) return CommaTextWrite(entries);
    return wxString();
}

wxString NumberText(const std::vector<Site>& sites, NumberField field) {
    StringList list;
    // Zero is a value and not the same as unset: 30, unset, 0 become the entries "30", "" and "0".
    for (const Site& site : sites) list.push_back((site.*field) ? wxString::Format("%d", *(site.*field)) : wxString());
    return ListText(list);
}

wxString Text(const std::vector<Site>& sites, TextField field) {
    StringList list;
    for (const Site& site : sites) list.push_back(site.*field);
    return ListText(list);
}

void WriteWhenSet(const GroupReader& read, const GroupWriter& write, const wxString& name, const wxString& text) {
    wxString onDisk;
    // Empty text still goes out when the key is held, otherwise a value cleared from the last site
    // would come back at the next read.
    if (!text.empty() || read(name, &onDisk)) write(name, text);
}

}  // namespace

std::vector<Site> ReadSiteGroup(const GroupReader& read, std::vector<wxString>* warnings) {
    const StringList titles = ReadList(read, "Titles", kNewSiteTitle);
    const StringList addresses = ReadList(read, "Urls", kBlankAddress);
    std::vector<StringList> numbers;
    for (const auto& entry : kNumberLists) numbers.push_back(ReadList(read, entry.first, ""));
    std::vector<Site> sites = SitesFromLists(titles, addresses, numbers[0], numbers[1], numbers[2]);
    // Gathered here first, so the helpers can push freely, blank lines included, even when the
    // caller passes null for `warnings`.
    std::vector<wxString> said;
    for (size_t i = 0; i < kNumberLists.size(); ++i)
        said.push_back(DroppedSiteNumbers(kNumberLists[i].first, numbers[i], sites.size()));
    ReadExtras(read, sites, &said);
    for (const wxString& line : said)
        if (!line.empty() && warnings) warnings->push_back(line);
    return sites;
}

void WriteSiteGroup(const std::vector<Site>& sites, const GroupReader& read, const GroupWriter& write) {
    StringList titles, addresses;
    for (const Site& site : sites) {
        titles.push_back(site.title);
        addresses.push_back(site.address);
    }
    write("Titles", CommaTextWrite(titles));
    write("Urls", CommaTextWrite(addresses));
    // Unlike the lists below, these are written even when no site sets a number, as empty text.
    for (const auto& [name, field] : kNumberLists) write(name, NumberText(sites, field));
    WriteWhenSet(read, write, "Style", Text(sites, &Site::style));
    WriteWhenSet(read, write, "Scroll", NumberText(sites, &Site::scroll));
    WriteWhenSet(read, write, "Headers", Text(sites, &Site::headers));
    WriteWhenSet(read, write, "Certificate", Text(sites, &Site::certificate));
    WriteWhenSet(read, write, "Hours", Text(sites, &Site::hours));
}

}  // namespace settings
