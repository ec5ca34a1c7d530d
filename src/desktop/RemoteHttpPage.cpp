// The policy names the page's one style and one script by their SHA-256, so
// that no other script runs in the page, should one ever find its way in.
#include "desktop/RemoteHttpPage.h"

#include "desktop/RemotePageSource.h"

#include <glib.h>

namespace desktop {

namespace {

// The text between the first `open` tag and its `close`.
std::string Between(const std::string& page, const std::string& open, const std::string& close) {
    const size_t start = page.find(open);
    if (start == std::string::npos) return std::string();
    const size_t end = page.find(close, start + open.size());
    return page.substr(start + open.size(), end == std::string::npos ? std::string::npos : end - start - open.size());
}

std::string HashSource(const std::string& text) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), gssize(text.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    const std::string source = "'sha256-" + std::string(encoded) + "'";
    g_free(encoded);
    return source;
}

}  // namespace

const std::string& RemotePageHtml() {
    static const std::string page = RemotePageSource();
    return page;
}

const std::string& RemotePagePolicy() {
    static const std::string policy =
        "default-src 'none'; script-src " + HashSource(Between(RemotePageHtml(), "<script>", "</script>")) +
        "; style-src " + HashSource(Between(RemotePageHtml(), "<style>", "</style>")) +
        "; img-src blob: data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    return policy;
}

}  // namespace desktop
