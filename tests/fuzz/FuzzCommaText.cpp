// Fuzz target: the comma-text reader never fails on any text, and every list
// written as comma text reads back as the same list.
#include "settings/CommaText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    // Any text at all, as the settings file may hold it.
    settings::CommaTextRead(wxString::FromUTF8(bytes, size));

    // The same bytes as a list: items separated by 0x1F. A NUL ends comma
    // text by design, so items carry none.
    settings::StringList items;
    size_t begin = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0x1F) continue;
        wxString item = wxString::FromUTF8(bytes + begin, i - begin);
        item.Replace(wxString(wxUniChar(0)), "");
        items.push_back(item);
        begin = i + 1;
    }
    if (size == 0) items.clear();
    const settings::StringList back = settings::CommaTextRead(settings::CommaTextWrite(items));
    if (back != items) abort();
    return 0;
}
