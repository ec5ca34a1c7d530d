// Comma text, number reading and title-derived names.
#include "settings/CommaText.h"

#include <gtest/gtest.h>

#include <random>

using settings::StringList;

namespace {

// Each item gets its own angle brackets, so an empty list prints as [] and a list holding one
// empty string as [<>]; joining the items plainly would make the two compare equal.
std::string Show(const StringList& items) {
    std::string out = "[";
    for (const auto& item : items) out += "<" + item.utf8_string() + ">";
    return out + "]";
}

}  // namespace

// Outside quotes, commas, blanks and control characters all separate items, but blanks around a
// comma add no item. Each comma leaves an item on both sides, so ",," gives three empty ones,
// while empty text gives none. Inside quotes a doubled quote stands for one, and an unclosed quote
// runs to the end.
TEST(CommaText, ReadsTheStoredForms) {
    struct Case {
        const char* text;
        StringList items;
    } cases[] = {
        {"", {}},
        {"\"\"", {""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a b", {"a", "b"}},
        {"\"My site\",\"a \"\"b\"\"\",x", {"My site", "a \"b\"", "x"}},
        {"  \t a , b ", {"a", "b"}},
        {"\"open quote", {"open quote"}},
        {"\"a\"b", {"a", "b"}},
        {",", {"", ""}},
        {",,", {"", "", ""}},
        {"a,\"\"", {"a", ""}},
        {"x\x01y", {"x", "y"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(settings::CommaTextRead(wxString::FromUTF8(c.text))), Show(c.items)) << c.text;
    }
}

TEST(CommaText, NulEndsTheText) {
    wxString text("a,b");
    // The NUL is appended as a character because a C string literal would end at it and lose the
    // "c,d" that must be ignored.
    text += wxUniChar(0);
    text += "c,d";
    EXPECT_EQ(Show(settings::CommaTextRead(text)), Show({"a", "b"}));
    EXPECT_EQ(Show(settings::CommaTextRead(wxString(wxUniChar(0)))), Show({}));
}

// A lone empty item is written as a quoted pair, since bare empty text would read back as no
// items; two empty items need only the comma between them.
TEST(CommaText, WritesQuotesOnlyWhereNeeded) {
    struct Case {
        StringList items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", "", "b"}, "a,,b"},
        {{"My \"best\" site"}, "\"My \"\"best\"\" site\""},
        {{"plain", "http://x/?a=1;b"}, "plain,http://x/?a=1;b"},
        {{"a,b", "tab\there", "line\nbreak"}, "\"a,b\",\"tab\there\",\"line\nbreak\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::CommaTextWrite(c.items), wxString::FromUTF8(c.text)) << Show(c.items);
    }
}

TEST(CommaText, ReadingWhatWasWrittenGivesTheListBack) {
    // The fixed seed gives the same lists on every run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    // NUL is left out because reading stops there, so such an item could not come back whole.
    const std::u32string alphabet = U"ab \"',\t\n\r\x01\x1f\x7f\u00e9\u4e2d\U0001F600";
    for (int round = 0; round < 3000; ++round) {
        StringList items(random() % 6);
        for (auto& item : items) {
            const int length = int(random() % 7);
            for (int i = 0; i < length; ++i) item += wxUniChar(alphabet[random() % alphabet.size()]);
        }
        const wxString text = settings::CommaTextWrite(items);
        ASSERT_EQ(Show(settings::CommaTextRead(text)), Show(items)) << text.utf8_string();
    }
}

// Hex is read as 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648 is out of range and
// gives the fallback.
TEST(NumberReading, AcceptsOnlyWholeNumbers) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"120", 120},
        {"-8", -8},
        {" 3", 3},
        {"+3", 3},
        {"$A", 10},
        {"0x0A", 10},
        {"x1f", 31},
        {"X1F", 31},
        {"0X10", 16},
        {"-1", -1},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"$123456789", 99},
        {"abc", 99},
        {"3.0", 99},
        {"3 ", 99},
        {"", 99},
        {"   ", 99},
        {"true", 99},
        {"$", 99},
        {"0x", 99},
        {"+", 99},
        {"--1", 99},
        {"\t3", 99},
        {"$G", 99},
        {"99999999999999999999", 99},
        {"-$1", -1},
        {"007", 7},
    };
    for (const auto& c : cases) {
        // No row holds a real 99, so that result can only mean the text was refused.
        EXPECT_EQ(settings::StrToIntDef(c.text, 99), c.expected) << "'" << c.text << "'";
    }
}

// Both drop blanks, apostrophes and control characters; only the URL form also lowers the case.
TEST(TitleNames, KeyAndUrlAppName) {
    EXPECT_EQ(settings::SettingsName("Tab Carousel"), "TabCarousel");
    EXPECT_EQ(settings::SettingsName("It's  Mine "), "ItsMine");
    EXPECT_EQ(settings::SettingsName("\t'Odd'\x01"), "Odd");
    EXPECT_EQ(settings::UrlAppName("Tab Carousel"), "tabcarousel");
    EXPECT_EQ(settings::UrlAppName("Quillon's Big  APP"), "quillonsbigapp");
}
