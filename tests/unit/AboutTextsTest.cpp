// The About box's texts, the version reader and the typed-word rule.
#include "ui/AboutTexts.h"
#include "desktop/Application.h"
#include "settings/CommaText.h"
#include "desktop/VersionInfo.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>

TEST(AboutTexts, NoticeCarriesTheYearSpanAndThreeDisclaimerLines) {
    const wxString text = ui::NoticeText(2003, 2026);
    EXPECT_TRUE(text.StartsWith("Copyright 2003-2026. ")) << text;
    // The last argument switches off wxSplit's escape character, which is otherwise the backslash.
    wxArrayString lines = wxSplit(text, '\n', 0);
    ASSERT_EQ(lines.size(), 3u);
    // The lines are joined by "\r\n", so splitting at "\n" leaves a "\r" on each line but the
    // last.
    EXPECT_TRUE(lines[0].EndsWith("\r"));
    EXPECT_TRUE(lines[1].EndsWith("\r"));
    EXPECT_FALSE(lines[2].Contains("\r"));
}

// The size changes between 10 and 11 characters, so both sides of that step are checked, and the
// empty title as well.
TEST(AboutTexts, ProductNameSizeFollowsTheTitleLength) {
    EXPECT_EQ(ui::ProductNameFontSize("0123456789"), 18);
    EXPECT_EQ(ui::ProductNameFontSize("01234567890"), 14);
    EXPECT_EQ(ui::ProductNameFontSize(""), 18);
}

TEST(AboutTexts, VersionCaptionShowsFirstSecondAndFourthNumbers) {
    struct Case {
        const char* file;
        const char* caption;
    } cases[] = {
        {"1.1.0.350", "Version 1.1  Build 350"},
        {"1.0.0.1234", "Version 1.0  Build 1234"},
        {"2.3.9.0", "Version 2.3  Build 0"},
        {"65535.65535.65535.65535", "Version 65535.65535  Build 65535"},
    };
    for (const auto& c : cases) {
        // The product version differs from the file versions under test, so a mix-up of the two
        // would show in the caption.
        const desktop::VersionInfo info(c.file, "7.7.7.7");
        const auto& fixed = info.Fixed();
        EXPECT_EQ(ui::VersionCaption(fixed.fileVersionHigh, fixed.fileVersionLow), c.caption) << c.file;
        // Two numbers share one 32-bit value, the first in the upper 16 bits and the second in the
        // lower, so 7.7 is (7 << 16) | 7.
        EXPECT_EQ(fixed.productVersionHigh, (7u << 16) | 7u);
    }
}

TEST(AboutTexts, ProgramVersionIsTheBuiltOne) {
    const desktop::VersionInfo info;
    const auto& fixed = info.Fixed();
    EXPECT_EQ(ui::VersionCaption(fixed.fileVersionHigh, fixed.fileVersionLow), "Version 1.1  Build 350");
    // By the same packing, 1 << 16 is 1.0; with a low half of 0 the product version is 1.0.0.0.
    EXPECT_EQ(fixed.productVersionHigh, 1u << 16);
    EXPECT_EQ(fixed.productVersionLow, 0u);
}

TEST(AboutTexts, MissingOrMalformedVersionIsTheNoVersionError) {
    // In order: no text, too few numbers, too many, a letter, a number above 65535, an empty part
    // and a minus sign.
    for (const char* text : {"", "1.1.0", "1.1.0.350.1", "1.a.0.3", "1.1.0.70000", "1..0.3", "-1.0.0.1"}) {
        try {
            desktop::VersionInfo info(text, "1.0.0.0");
            // Construction itself has to throw, so the next line is reached only when a bad text
            // was accepted. The loop then still goes on to the remaining texts.
            ADD_FAILURE() << "accepted " << text;
        } catch (const desktop::UserError& e) {
            EXPECT_EQ(e.Message(), "File contains no version information");
        }
    }
}

TEST(AboutTexts, EmailTagsTheMailboxWithTheUrlAppName) {
    // The name is put in lower case and loses its spaces and the apostrophe, which makes it fit
    // for the part after the plus sign.
    const wxString name = settings::UrlAppName(" Tab Carousel's  Pro ");
    EXPECT_EQ(name, "tabcarouselspro");
    EXPECT_EQ(ui::EmailText("software", name, "quillon.example"), "software+tabcarouselspro@quillon.example");
}

TEST(EasterEggInfo, FillsNineLinesWithTheAddresses) {
    const wxString base = "https://www.quillon.example/";
    // Both spellings must give the same lower-case addresses.
    for (const char* name : {"tabcarousel", "TabCarousel"}) {
        const auto info = ui::EasterEggInfo(base, base + "software", name, "Tab Carousel");
        // Three groups of a blank line, a heading and an address; the download address is the last
        // line, index 8, and also the update address.
        const std::vector<wxString> expected = {
            "", "Information:", base + "software/tabcarousel.htm",
            "", "Screenshot:",  base + "images/software_tabcarousel.jpg",
            "", "Download:",    base + "software/download/tabcarousel.zip",
        };
        EXPECT_EQ(info.lines, expected) << name;
        EXPECT_EQ(info.updateUrl, info.lines[8]);
        EXPECT_EQ(info.downloadCaption, "Click here to download the latest version of Tab Carousel.");
    }
}

TEST(EasterEggInfo, OverridesReplaceThePageNameOrAllThree) {
    // The flag decides how far the replacement word reaches: with false it changes only the page's
    // address, with true the screenshot and the download too.
    const std::vector<ui::EasterEggOverride> table = {
        {"pageonly", "page", false},
        {"shared", "word", true},
    };
    // The table's entry is in lower case, so this also shows that the name is matched without
    // regard to case.
    const auto page = ui::EasterEggInfo("b/", "b/s", "PageOnly", "T", table);
    EXPECT_EQ(page.lines[2], "b/s/page.htm");
    EXPECT_EQ(page.lines[5], "b/images/software_pageonly.jpg");
    EXPECT_EQ(page.updateUrl, "b/s/download/pageonly.zip");
    const auto all = ui::EasterEggInfo("b/", "b/s", "shared", "T", table);
    EXPECT_EQ(all.lines[2], "b/s/word.htm");
    EXPECT_EQ(all.lines[5], "b/images/software_word.jpg");
    EXPECT_EQ(all.updateUrl, "b/s/download/word.zip");
    EXPECT_EQ(ui::EasterEggInfo("b/", "b/s", "tabcarousel", "T").lines[2], "b/s/tabcarousel.htm");
}

TEST(EasterEggKeys, LettersCollectAndOtherKeysReset) {
    struct Case {
        const char* keys;
        const char* typed;  // after the last key
        bool reset;         // the last key reset
        bool look;          // the last key asks for a panel
        wxUniChar passed;   // the last key as passed on
    } cases[] = {
        {"u", "U", false, false, 'U'},     {"ur", "UR", false, false, 'R'}, {"url", "URL", false, true, 'L'},
        {"URL", "URL", false, true, 'L'},  {"ur1", "", true, false, '1'},   {"up.", "", true, false, '.'},
        {"up\x1b", "", true, false, 0x1b}, {"up\b", "", true, false, '\b'}, {"x\r", "", true, false, '\r'},
    };
    for (const auto& c : cases) {
        // The letters collected so far live here between the calls, so each case starts from an
        // empty text.
        wxString typed;
        ui::EasterEggKeyResult result{};
        wxUniChar key;
        for (const char* p = c.keys; *p; ++p) {
            key = wxUniChar(*p);
            // The key is passed by reference and may come back changed, as 'u' does as 'U'. Only
            // the result of the last key is kept for the checks.
            result = ui::EasterEggKeyPress(key, typed);
        }
        EXPECT_EQ(typed, c.typed) << c.keys;
        EXPECT_EQ(result.reset, c.reset) << c.keys;
        EXPECT_EQ(result.lookForPanel, c.look) << c.keys;
        EXPECT_EQ(key, c.passed) << c.keys;
    }
    wxString typed = "AB";
    // This is a letter that has an upper-case form, yet it clears the collected text and is passed
    // on unchanged.
    wxUniChar accented(0xE9);
    EXPECT_TRUE(ui::EasterEggKeyPress(accented, typed).reset);
    EXPECT_EQ(accented, wxUniChar(0xE9));
}

// The whole panel name has to match the typed word followed by "PANEL": "URL" fits "UrlPanel", but
// a longer word, a shorter one or a name with something behind it does not.
TEST(EasterEggKeys, PanelNamesMatchInUpperCase) {
    EXPECT_TRUE(ui::PanelNameMatches("UrlPanel", "URL"));
    EXPECT_TRUE(ui::PanelNameMatches("UPDATEPANEL", "UPDATE"));
    EXPECT_FALSE(ui::PanelNameMatches("UrlPanel", "XURL"));
    EXPECT_FALSE(ui::PanelNameMatches("UrlPanel", "UR"));
    EXPECT_FALSE(ui::PanelNameMatches("UrlPanel2", "URL"));
}
