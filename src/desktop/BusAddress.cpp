// Which socket a D-Bus address names, and whether it is still there.
#include "desktop/BusAddress.h"

#include <glib.h>
#include <sys/stat.h>

namespace desktop {

// Splits the address into entries at ";" and each unix entry into keys at ",", then takes the
// first path value that unescapes to something; BusSocketGone asks the file system about that
// path.
std::string BusSocketPath(const std::string& address) {
    gchar** entries = g_strsplit(address.c_str(), ";", -1);
    std::string path;
    for (gchar** entry = entries; *entry && path.empty(); ++entry) {
        if (!g_str_has_prefix(*entry, "unix:")) continue;
        gchar** keys = g_strsplit(*entry + 5, ",", -1);
        for (gchar** key = keys; *key && path.empty(); ++key) {
            if (!g_str_has_prefix(*key, "path=")) continue;
            gchar* value = g_uri_unescape_string(*key + 5, nullptr);
            // An invalid percent escape yields null, so the search goes on to the next key.
            if (value) path = value;
            g_free(value);
        }
        g_strfreev(keys);
    }
    g_strfreev(entries);
    return path;
}

bool BusSocketGone(const std::string& address) {
    const std::string path = BusSocketPath(address);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) != 0;
}

}  // namespace desktop
