// The program's version block, compiled in from the build: file and product
// versions a.b.c.d, each held as two 32-bit halves (a.b and c.d) the way the
// About box reads them.
#pragma once

#include <wx/string.h>

#include <cstdint>

namespace desktop {

struct FixedVersion {
    uint32_t fileVersionHigh = 0, fileVersionLow = 0;
    uint32_t productVersionHigh = 0, productVersionLow = 0;
};

class VersionInfo {
public:
    // Reads the version block of the running program. Throws UserError
    // "File contains no version information" when it has none.
    VersionInfo();
    // The same from given texts (a.b.c.d each), as another program would carry
    // them; an empty or malformed file version means no version block.
    VersionInfo(const wxString& fileVersion, const wxString& productVersion);

    const FixedVersion& Fixed() const { return m_info; }

private:
    FixedVersion m_info;
};

// The version texts of the running program; tests may replace them.
void SetProgramVersionTexts(const wxString& fileVersion, const wxString& productVersion);

}  // namespace desktop
