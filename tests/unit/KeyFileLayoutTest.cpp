// How the store lays a settings file out: the same bytes whichever GLib
// writes them, and a file saved again and again that grows by what is added
// to it and nothing else.
#include "common/TempFolder.h"
#include "settings/KeyFileLayout.h"
#include "settings/KeyFileText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using settings::RawValue;

namespace {

// A temporary folder of this test's own, gone at the end of its scope.
struct Folder : testfolder::TempFolder {
    Folder() : TempFolder("tc-layout") {}
};

using testfolder::ReadFile;
using testfolder::WriteFile;

// `text` read by GLib and written with `values` set.
std::string Written(const std::string& text, const std::vector<RawValue>& values) {
    GKeyFile* keys = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_data(keys, text.data(), text.size(), settings::kLoadFlags, nullptr)) << text;
    const std::string out = settings::WithValues(keys, values);
    g_key_file_free(keys);
    return out;
}

size_t BlankLines(const std::string& text) {
    size_t count = text.compare(0, 1, "\n") == 0 ? 1 : 0;
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 1)) ++count;
    return count;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// GLib up to 2.76 and from 2.78 on write these differently; the store writes
// them one way.
TEST(KeyFileLayout, TheSameBytesWhicheverGLibWritesThem) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<RawValue> values;
        std::string expected;
    };
    const Case cases[] = {
        {"a new key goes after the last key of its group, above the blank line",
         "[A]\nx=1\n\n[B]\ny=2\n",
         {{{"A", "z"}, "3"}},
         "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        {"the comment above the next group stays above it",
         "[A]\nx=1\n\n# about B\n\n[B]\ny=2\n",
         {{{"A", "z"}, "3"}, {{"A", "w"}, "4"}},
         "[A]\nx=1\nz=3\nw=4\n\n# about B\n\n[B]\ny=2\n"},
        {"a comment above a key stays with it, one at the end stays last",
         "[A]\n# about x\nx=1\n# end\n",
         {{{"A", "z"}, "3"}},
         "[A]\n# about x\nx=1\nz=3\n# end\n"},
        {"a group without keys gets its first under its heading",
         "[A]\n\n[B]\ny=2\n",
         {{{"A", "z"}, "3"}},
         "[A]\nz=3\n\n[B]\ny=2\n"},
        {"a heading right under a key gets a blank line",
         "[A]\nx=1\n[B]\ny=2\n",
         {{{"B", "y"}, "5"}},
         "[A]\nx=1\n\n[B]\ny=5\n"},
        {"a heading right under a comment gets one too", "# top\n[A]\nx=1\n", {}, "# top\n\n[A]\nx=1\n"},
        {"a new group after a comment", "[A]\nx=1\n# end\n", {{{"B", "y"}, "2"}}, "[A]\nx=1\n# end\n\n[B]\ny=2\n"},
        {"new groups in an empty file, in the order they come",
         "",
         {{{"A", "x"}, "1"}, {{"B", "y"}, "2"}, {{"A", "z"}, "3"}},
         "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        {"a changed key keeps its line", "[A]\nx=1\ny=2\n", {{{"A", "x"}, "9"}}, "[A]\nx=9\ny=2\n"},
    };
    for (const Case& c : cases) {
        const std::string out = Written(c.file, c.values);
        EXPECT_EQ(out, c.expected) << c.what;
        // What the store wrote, read and written again, is the same bytes.
        EXPECT_EQ(Written(out, {}), out) << c.what;
    }
}

// Each save adds a key to a group that a blank line and a comment end, as a
// newer version of the program adds the settings it knows.
TEST(KeyFileLayout, TenSavesThatAddKeysGrowTheFileByThoseKeysAlone) {
    wxInitializer init;
    Folder folder;
    const std::string path = folder.path + "/TabCarousel.conf";
    WriteFile(path, "# mine\n\n[Settings]\nViewMode=1\n\n# the sites\n\n[Sites]\nUrls=a\n\n[Forms]\nfrmMainTop=0\n");
    std::string added;
    for (int save = 1; save <= 10; ++save) {
        settings::SettingsFile file(path);
        ASSERT_TRUE(file.Open());
        const std::string n = std::to_string(save);
        file.Write("Settings", "Added" + n, n);
        file.Write("Sites", "Zoom", n);
        file.Write("Forms", "frmMainTop", n);
        ASSERT_TRUE(file.Flush());
        added += "Added" + n + "=" + n + "\n";
        const std::string expected = "# mine\n\n[Settings]\nViewMode=1\n" + added +
                                     "\n# the sites\n\n[Sites]\nUrls=a\nZoom=" + n + "\n\n[Forms]\nfrmMainTop=" + n +
                                     "\n";
        ASSERT_EQ(ReadFile(path), expected) << "save " << save;
        EXPECT_EQ(BlankLines(ReadFile(path)), 4u) << "save " << save;
    }
}

// Ten runs of the program, each with one setting changed, on a person's file
// as this store saves it and as the store saved it while GLib put new keys
// below the blank line ending a group: each keeps its layout.
TEST(KeyFileLayout, TenSavesOfTheStoreKeepTheFileAsItWas) {
    wxInitializer init;
    const std::string fixtures = TC_FIXTURES_DIR;
    for (const char* seed : {"hand-written-saved.conf", "hand-written-saved-earlier.conf"}) {
        Folder folder;
        const std::string path = folder.path + "/TabCarousel.conf";
        const std::string original = ReadFile(fixtures + "/" + seed);
        WriteFile(path, original);
        for (int save = 1; save <= 10; ++save) {
            settings::SettingsStore store(wxString(path), nullptr);
            store.Values().refreshInterval = 200 + save;
            ASSERT_EQ(store.Close(), settings::SettingsStore::SaveResult::Written);
            const std::string now = "TimerRefreshInterval=" + std::to_string(200 + save) + "\n";
            ASSERT_EQ(ReadFile(path), Replaced(original, "TimerRefreshInterval=120\n", now))
                << seed << ", save " << save;
        }
    }
}
