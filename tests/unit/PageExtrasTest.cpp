// A site's headers and the proxy read from the settings' words, and the
// per-site lists of a site group read and written.
#include "settings/PageExtras.h"
#include "settings/SiteGroup.h"

#include <gtest/gtest.h>

#include <map>

using settings::Header;
using settings::ProxySetting;

TEST(Headers, ReadAsTheSettingsSayThem) {
    struct Case {
        const char* text;
        std::vector<Header> sent;
        std::vector<const char*> refusedWords;  // one per pair refused, a word of the reason
    };
    const std::vector<Case> cases = {
        {"", {}, {}},
        {"   ", {}, {}},
        {"Authorization: Bearer abc.def", {{"Authorization", "Bearer abc.def"}}, {}},
        {"X-Team: red | X-Floor:  3 ", {{"X-Team", "red"}, {"X-Floor", "3"}}, {}},
        // A bar inside a value without spaces around it is part of the value.
        {"X-List: a|b | X-B: c", {{"X-List", "a|b"}, {"X-B", "c"}}, {}},
        {"X-Colon: a:b:c", {{"X-Colon", "a:b:c"}}, {}},
        {"X-Empty:", {{"X-Empty", ""}}, {}},
        {"X-Tab: a\tb", {{"X-Tab", "a\tb"}}, {}},
        {"Bad Name: x | X-Ok: y", {{"X-Ok", "y"}}, {"not a name"}},
        {"NoColon | X-Ok: y", {{"X-Ok", "y"}}, {"without a colon"}},
        {": value", {}, {"not a name"}},
        {"X-Split: a\nInjected: b", {}, {"line break"}},
        {"X-Split: a\r\nInjected: b | X-Ok: 1", {{"X-Ok", "1"}}, {"line break"}},
        {"X-Nul: a\x01"
         "b",
         {},
         {"control character"}},
        {"Host: evil.example | content-length: 5", {}, {"engine's own", "engine's own"}},
        {"X-Gr\xc3\xbc\xc3\x9f"
         "e: 1",
         {},
         {"not a name"}},
        {"X-Utf: gr\xc3\xbc\xc3\x9f"
         "e",
         {{"X-Utf", "gr\xc3\xbc\xc3\x9f"
                    "e"}},
         {}},
    };
    for (const Case& c : cases) {
        const settings::HeaderList list = settings::ReadHeaders(wxString::FromUTF8(c.text));
        EXPECT_EQ(list.headers, c.sent) << c.text;
        ASSERT_EQ(list.refused.size(), c.refusedWords.size()) << c.text;
        for (size_t i = 0; i < list.refused.size(); ++i) {
            EXPECT_TRUE(list.refused[i].Contains(c.refusedWords[i])) << c.text << ": " << list.refused[i];
            // The reason never carries the value.
            for (const char* secret : {"Injected", "evil", "x\x01"})
                EXPECT_FALSE(list.refused[i].Contains(secret)) << list.refused[i];
        }
    }
}

TEST(Headers, NamesAloneForPeople) {
    EXPECT_EQ(settings::HeaderNames("Authorization: Bearer s3cret | X-Team: red | Bad: a\nb"), "Authorization, X-Team");
    EXPECT_EQ(settings::HeaderNames(""), "");
}

TEST(Proxy, ReadAsTheSettingsSayIt) {
    using Mode = ProxySetting::Mode;
    struct Case {
        const char* proxy;
        const char* ignore;
        Mode mode;
        const char* host;
        int port;
        const char* user;
        const char* password;
        std::vector<std::string> ignored;
        const char* errorWord;  // empty: taken
        const char* forPeople;
    };
    const std::vector<Case> cases = {
        {"", "", Mode::System, "", 0, "", "", {}, "", "the desktop's proxy"},
        {"system", "", Mode::System, "", 0, "", "", {}, "", "the desktop's proxy"},
        {" System ", "", Mode::System, "", 0, "", "", {}, "", "the desktop's proxy"},
        {"none", "localhost", Mode::None, "", 0, "", "", {"localhost"}, "", "no proxy"},
        {"http://proxy.corp:3128", "", Mode::Custom, "proxy.corp", 3128, "", "", {}, "", "http://proxy.corp:3128"},
        {"socks5://127.0.0.1:1080",
         " localhost , 10.0.0.0/8,, .corp.example ",
         Mode::Custom,
         "127.0.0.1",
         1080,
         "",
         "",
         {"localhost", "10.0.0.0/8", ".corp.example"},
         "",
         "socks5://127.0.0.1:1080"},
        {"http://alice:s3cr%40t@proxy:8080",
         "",
         Mode::Custom,
         "proxy",
         8080,
         "alice",
         "s3cr@t",
         {},
         "",
         "http://proxy:8080 as alice"},
        {"http://alice:s3cr3t-of-the-proxy@127.0.0.1:36993",
         "",
         Mode::Custom,
         "127.0.0.1",
         36993,
         "alice",
         "s3cr3t-of-the-proxy",
         {},
         "",
         "http://127.0.0.1:36993 as alice"},
        {"http://bob@proxy:8080/", "", Mode::Custom, "proxy", 8080, "bob", "", {}, "", "http://proxy:8080 as bob"},
        {"http://[::1]:3128", "", Mode::Custom, "::1", 3128, "", "", {}, "", "http://[::1]:3128"},
        {"http://proxy", "", Mode::System, "", 0, "", "", {}, "no port", "the desktop's proxy"},
        {"ftp://proxy:21", "", Mode::System, "", 0, "", "", {}, "begins with", "the desktop's proxy"},
        {"proxy:3128", "", Mode::System, "", 0, "", "", {}, "begins with", "the desktop's proxy"},
        {"http://alice:pw@proxy:3128/path", "", Mode::System, "", 0, "", "", {}, "alone", "the desktop's proxy"},
        {"not an address at all", "", Mode::System, "", 0, "", "", {}, "address", "the desktop's proxy"},
    };
    for (const Case& c : cases) {
        const ProxySetting proxy = settings::ReadProxy(c.proxy, c.ignore);
        EXPECT_EQ(proxy.mode, c.mode) << c.proxy;
        EXPECT_EQ(proxy.ignore, c.ignored) << c.proxy;
        EXPECT_EQ(settings::ProxyForPeople(proxy), c.forPeople) << c.proxy;
        EXPECT_EQ(proxy.error.empty(), std::string(c.errorWord).empty()) << c.proxy << ": " << proxy.error;
        if (*c.errorWord) {
            EXPECT_TRUE(proxy.error.Contains(c.errorWord)) << c.proxy << ": " << proxy.error;
            EXPECT_FALSE(proxy.error.Contains("pw")) << proxy.error;
            continue;
        }
        if (c.mode != Mode::Custom) continue;
        EXPECT_EQ(proxy.address, c.proxy);
        EXPECT_EQ(proxy.host, c.host) << c.proxy;
        EXPECT_EQ(proxy.port, c.port) << c.proxy;
        EXPECT_EQ(proxy.user, c.user) << c.proxy;
        EXPECT_EQ(proxy.password, c.password) << c.proxy;
    }
}

namespace {

// A group held in a map, as a settings file's group would be.
struct Group {
    std::map<wxString, wxString> keys;
    settings::GroupReader Reader() const {
        return [this](const wxString& name, wxString* value) {
            const auto found = keys.find(name);
            if (found == keys.end()) return false;
            *value = found->second;
            return true;
        };
    }
    settings::GroupWriter Writer() {
        return [this](const wxString& name, const wxString& value) { keys[name] = value; };
    }
};

}  // namespace

TEST(SiteGroup, ExtrasReadBesideTheSites) {
    Group group;
    group.keys = {{"Titles", "A,B,C"},
                  {"Urls", "http://a/,http://b/,http://c/"},
                  {"Style", "/etc/a.css,,\"/srv/c d.css\",/extra.css"},
                  {"Scroll", "200,fast,0"},
                  {"Headers", "\"Authorization: Bearer t0ken | X-Team: red\",,\"Bad: x\ny\""},
                  {"Certificate", ",/etc/b.pem"}};
    std::vector<wxString> warnings;
    const std::vector<settings::Site> sites = settings::ReadSiteGroup(group.Reader(), &warnings);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].style, "/etc/a.css");
    EXPECT_EQ(sites[2].style, "/srv/c d.css");
    EXPECT_EQ(sites[0].scroll, 200);
    EXPECT_EQ(sites[1].scroll, std::nullopt);
    EXPECT_EQ(sites[2].scroll, 0);
    EXPECT_EQ(sites[0].headers, "Authorization: Bearer t0ken | X-Team: red");
    EXPECT_EQ(sites[1].certificate, "/etc/b.pem");
    EXPECT_EQ(sites[2].certificate, "");
    wxString said;
    for (const wxString& line : warnings) said += line + "\n";
    EXPECT_TRUE(said.Contains("[Sites] Style: 1 entries beyond the 3 sites left out.")) << said;
    EXPECT_TRUE(said.Contains("[Sites] Scroll: Not a whole number, left empty: site 2 (\"fast\").")) << said;
    EXPECT_TRUE(said.Contains("[Sites] Headers: site 3: the value of Bad holds a line break")) << said;
    EXPECT_FALSE(said.Contains("t0ken")) << said;
    EXPECT_FALSE(said.Contains("x\ny")) << said;
}

TEST(SiteGroup, ExtrasWrittenWhenSetOrAlreadyThere) {
    Group none;
    none.keys = {{"Titles", "A"}, {"Urls", "http://a/"}};
    std::vector<settings::Site> sites = settings::ReadSiteGroup(none.Reader(), nullptr);
    Group written = none;
    settings::WriteSiteGroup(sites, written.Reader(), written.Writer());
    for (const wxString& key : settings::kSiteExtraKeys) EXPECT_EQ(written.keys.count(key), 0u) << key;

    sites[0].scroll = 150;
    sites[0].headers = "X-A: 1, 2";
    settings::WriteSiteGroup(sites, written.Reader(), written.Writer());
    EXPECT_EQ(written.keys["Scroll"], "150");
    EXPECT_EQ(written.keys["Headers"], "\"X-A: 1, 2\"");
    EXPECT_EQ(written.keys.count("Style"), 0u);
    // Emptied again, a list once written stays, empty.
    sites[0].scroll.reset();
    settings::WriteSiteGroup(sites, written.Reader(), written.Writer());
    EXPECT_EQ(written.keys["Scroll"], "");
    EXPECT_EQ(settings::ReadSiteGroup(written.Reader(), nullptr), sites);
}

TEST(SiteGroup, HoursAlignedWithTitles) {
    Group group;
    group.keys = {{"Titles", "Sales,Night,Always"},
                  {"Urls", "http://a/,http://b/,http://c/"},
                  {"Hours", "\"Mon-Fri 08:00-18:00; Sat 10:00-14:00\",22:00-06:00,,\"Sun 10:00-11:00\""}};
    std::vector<wxString> warnings;
    std::vector<settings::Site> sites = settings::ReadSiteGroup(group.Reader(), &warnings);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].hours, "Mon-Fri 08:00-18:00; Sat 10:00-14:00");
    EXPECT_EQ(sites[1].hours, "22:00-06:00");
    EXPECT_EQ(sites[2].hours, "");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].Contains("[Sites] Hours: 1 entries beyond the 3 sites left out.")) << warnings[0];
    Group written;
    settings::WriteSiteGroup(sites, written.Reader(), written.Writer());
    EXPECT_EQ(written.keys["Hours"], "\"Mon-Fri 08:00-18:00; Sat 10:00-14:00\",22:00-06:00,");
    EXPECT_EQ(settings::ReadSiteGroup(written.Reader(), nullptr), sites);
}
