// What a page that was not made for a wall may need, as the settings file
// says it: headers sent to the site's own origin, and the proxy every page
// and the site-list fetch go through. Reading only: the values are secrets,
// so nothing here ever puts one into a text meant for people.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

typedef struct _GProxyResolver GProxyResolver;

namespace settings {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header& other) const { return name == other.name && value == other.value; }
};

// A site's Headers entry read: the headers that may be sent, and for each
// pair refused a sentence that names the header and never its value.
struct HeaderList {
    std::vector<Header> headers;
    std::vector<wxString> refused;
};
// "Name: value | Name: value". A name holds token characters only and is not
// one the engine writes itself (Host, Content-Length and the like); a value
// is trimmed and may hold no line break or other control character but a tab.
HeaderList ReadHeaders(const wxString& text);
// The names of the headers that would be sent, for --status and the health
// window: "Authorization, X-Team".
wxString HeaderNames(const wxString& text);

// The proxy as [Settings] Proxy and ProxyIgnore give it.
struct ProxySetting {
    enum class Mode { System, None, Custom };
    Mode mode = Mode::System;
    std::string address;  // Custom: scheme://[user:password@]host:port, as given
    std::string scheme;   // in lower case
    std::string user;     // from the address, when it holds one
    std::string password;
    std::string host;
    int port = 0;
    std::vector<std::string> ignore;  // hosts and networks reached directly
    wxString error;                   // why the setting was not taken (then System)
};
// "system" or empty, "none", or http://, https://, socks://, socks4://,
// socks4a:// or socks5:// with a host and a port. Anything else is an error,
// and the desktop's proxy stays.
ProxySetting ReadProxy(const wxString& proxy, const wxString& ignore);
// The proxy for the log, without its password: "http://proxy:3128 as alice".
wxString ProxyForPeople(const ProxySetting& proxy);
// The proxy's address without a user or password ("http://proxy:3128"), the
// form handed to the engine and libsoup, which are given the credentials
// only when the proxy asks for them; empty unless Custom.
std::string ProxyWithoutUser(const ProxySetting& proxy);
// A resolver for libsoup (a new reference): the desktop's, none at all
// (null), or the proxy without its credentials and the hosts ignored.
GProxyResolver* NewProxyResolver(const ProxySetting& proxy);

}  // namespace settings
