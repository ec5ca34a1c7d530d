// Fuzz target: the number reader never fails on any text; every whole
// number written in decimal or with a $ or 0x prefix reads back as itself;
// a text with anything after the digits reads as the default.
#include "settings/CommaText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    const int a = settings::StrToIntDef(text, 7), b = settings::StrToIntDef(text, -7);
    // A text that is a number reads the same whatever the default.
    if (a != b && !(a == 7 && b == -7)) abort();

    if (size >= 4) {
        int32_t value;
        std::memcpy(&value, data, 4);
        if (settings::StrToIntDef(wxString::Format("%d", value), value ^ 1) != value) abort();
        if (settings::StrToIntDef(wxString::Format("$%X", uint32_t(value)), value ^ 1) != value) abort();
        if (settings::StrToIntDef(wxString::Format("0x%x", uint32_t(value)), value ^ 1) != value) abort();
        if (settings::StrToIntDef(wxString::Format("%d.", value), 12345) != 12345) abort();
    }
    return 0;
}
