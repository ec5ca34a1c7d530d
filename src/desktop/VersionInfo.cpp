// Parses the version texts the build compiles in.
#include "desktop/VersionInfo.h"

#include "desktop/Application.h"

#include <wx/tokenzr.h>

#ifndef TC_FILE_VERSION
#error "TC_FILE_VERSION comes from the build"
#endif

namespace desktop {

namespace {

wxString g_fileVersion = TC_FILE_VERSION;
wxString g_productVersion = TC_PRODUCT_VERSION;

// Four numbers of 0..65535 separated by dots, packed two to 32 bits.
bool ParseVersion(const wxString& text, uint32_t& high, uint32_t& low) {
    wxArrayString parts = wxStringTokenize(text, ".", wxTOKEN_RET_EMPTY_ALL);
    if (parts.size() != 4) return false;
    uint32_t n[4];
    for (int i = 0; i < 4; ++i) {
        unsigned long v = 0;
        if (parts[i].empty() || !parts[i].IsNumber() || !parts[i].ToULong(&v) || v > 0xFFFF) return false;
        n[i] = uint32_t(v);
    }
    high = (n[0] << 16) | n[1];
    low = (n[2] << 16) | n[3];
    return true;
}

}  // namespace

VersionInfo::VersionInfo() : VersionInfo(g_fileVersion, g_productVersion) {}

VersionInfo::VersionInfo(const wxString& fileVersion, const wxString& productVersion) {
    if (!ParseVersion(fileVersion, m_info.fileVersionHigh, m_info.fileVersionLow))
        throw UserError("File contains no version information");
    ParseVersion(productVersion, m_info.productVersionHigh, m_info.productVersionLow);
}

void SetProgramVersionTexts(const wxString& fileVersion, const wxString& productVersion) {
    g_fileVersion = fileVersion;
    g_productVersion = productVersion;
}

}  // namespace desktop
