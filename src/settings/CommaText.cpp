// Comma text, lenient number reading and title-derived names.
#include "settings/CommaText.h"

#include <cstdint>
#include <limits>

namespace settings {

namespace {

// Turns string lists into one comma-separated text and back, reads integers with a fallback, and
// reduces titles to names. The list writer and reader must agree on codes 1..32: the reader skips
// them between items and ends a bare item at them, so the writer puts quotes around an item that
// holds one. No function keeps state between calls, and the number reader and the name functions
// stand apart from the list code.
bool IsBlank(wxUniChar c) {  // codes 1..32: skipped between items, quoted on write
    return c.GetValue() >= 1 && c.GetValue() <= 32;
}

bool NeedsQuotes(const wxString& item) {
    for (wxUniChar c : item) {
        if (c == '"' || c == ',' || IsBlank(c)) return true;
    }
    return false;
}

wxString Quoted(const wxString& item) {
    wxString out = "\"";
    for (wxUniChar c : item) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

int HexDigit(wxUniChar c) {
    const auto v = c.GetValue();
    if (v >= '0' && v <= '9') return int(v - '0');
    if (v >= 'a' && v <= 'f') return int(v - 'a' + 10);
    if (v >= 'A' && v <= 'F') return int(v - 'A' + 10);
    return -1;
}

}  // namespace

wxString CommaTextWrite(const StringList& items) {
    if (items.empty()) return wxString();
    // Empty text already stands for an empty list, so one empty item needs its own spelling. Two
    // empty items need no quotes, since "," reads back as both.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    wxString out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
    }
    return out;
}

StringList CommaTextRead(const wxString& text) {
    // A NUL ends the text: the stored format is NUL-terminated, and treating it
    // as an item boundary would never advance.
    std::vector<wxUniChar> s;
    for (wxUniChar c : text) {
        if (c.GetValue() == 0) break;
        s.push_back(c);
    }
    const size_t n = s.size();
    StringList items;
    size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlank(s[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        wxString item;
        if (s[p] == '"') {
            ++p;
            while (p < n) {
                if (s[p] == '"') {
                    if (p + 1 < n && s[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += s[p++];
            }
        } else {
            while (p < n && s[p] != ',' && s[p].GetValue() > 32) item += s[p++];
        }
        items.push_back(item);
        skipBlanks();
        if (p < n && s[p] == ',') {
            // A comma as the very last character stands for one more empty item, which the loop
            // would miss because it ends here: "a," gives "a" and an empty item. Between two
            // commas the bare branch above adds the empty item itself.
            if (p + 1 == n) items.push_back(wxString());
            ++p;
            skipBlanks();
        }
    }
    return items;
}

int StrToIntDef(const wxString& text, int fallback) {
    size_t p = 0;
    const size_t n = text.length();
    while (p < n && text[p] == ' ') ++p;
    bool negative = false;
    if (p < n && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    bool hex = false;
    if (p < n && (text[p] == '$' || text[p] == 'x' || text[p] == 'X')) {
        hex = true;
        ++p;
    } else if (p + 1 < n && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        hex = true;
        p += 2;
    }
    if (p >= n) return fallback;
    if (hex) {
        if (n - p > 8) return fallback;
        uint32_t pattern = 0;
        for (; p < n; ++p) {
            const int d = HexDigit(text[p]);
            if (d < 0) return fallback;
            pattern = (pattern << 4) | uint32_t(d);
        }
        // Two's complement on the bit pattern: "-$1" becomes FFFFFFFF and returns -1, the same as
        // "$FFFFFFFF".
        if (negative) pattern = ~pattern + 1u;
        return int32_t(pattern);
    }
    int64_t value = 0;
    for (; p < n; ++p) {
        const auto v = text[p].GetValue();
        if (v < '0' || v > '9') return fallback;
        value = value * 10 + int64_t(v - '0');
        // Lets 2147483648 through for now because "-2147483648" is valid; the check after the sign
        // is applied turns down the positive one. Stopping here also keeps a long run of digits
        // from overflowing the 64-bit value.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return fallback;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return fallback;
    return int(value);
}

wxString TrimControls(const wxString& text) {
    size_t first = 0;
    size_t last = text.length();
    while (first < last && text[first].GetValue() <= 32) ++first;
    while (last > first && text[last - 1].GetValue() <= 32) --last;
    return text.Mid(first, last - first);
}

wxString SettingsName(const wxString& title) {
    wxString name = title;
    name.Replace(" ", "");
    name = TrimControls(name);
    // Apostrophes go after the trimming, so a control character behind a leading apostrophe stays
    // in the name. Another order would give some titles a different name.
    name.Replace("'", "");
    return name;
}

wxString UrlAppName(const wxString& title) { return SettingsName(title).Lower(); }

}  // namespace settings
