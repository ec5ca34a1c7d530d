// Values fixed when the program is built: the maker's addresses, the version
// numbers and the sibling program's file name. CMake passes them in.
#pragma once

#include <wx/string.h>

#ifndef TC_SITE_BASE_ADDRESS
#error "TC_SITE_BASE_ADDRESS comes from the build"
#endif

namespace build {

inline wxString SiteBaseAddress() { return TC_SITE_BASE_ADDRESS; }  // ends in "/"
inline wxString SoftwareAddress() { return SiteBaseAddress() + "software"; }
inline wxString Mailbox() { return TC_MAILBOX; }
inline wxString MailDomain() { return TC_MAIL_DOMAIN; }
inline wxString FileVersion() { return TC_FILE_VERSION; }        // a.b.c.d
inline wxString ProductVersion() { return TC_PRODUCT_VERSION; }  // a.b.c.d
// The maker's sibling program, looked up in the current folder.
inline wxString HotlistFileName() { return "Hotlist"; }

}  // namespace build
