// The HTTP control on libsoup 3's SoupServer. Requests are decided by the
// rules and carried out on the main loop; a screenshot is answered when its
// picture comes, the main loop running meanwhile.
#include "desktop/RemoteHttpServer.h"

#include "desktop/Application.h"
#include "desktop/Log.h"
#include "desktop/RemoteHttpPage.h"
#include "desktop/StatusJson.h"

#include <libsoup/soup.h>
#include <sys/stat.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

// Runs an HTTP server inside the program and turns its requests into calls on the display's
// screens. Start builds a State, hooks two libsoup handlers to the server and keeps the State only
// once the port is open. OnHeaders sees a request first and cuts off an oversized body; OnRequest
// then collects what the rules need, asks Decide, and hands the outcome to Refuse or to Carry. The
// settings, the failure counts and the target live in State, which OnRequest reaches by a raw
// pointer, so the server has to be disconnected before State is freed.
struct RemoteHttp::State {
    SoupServer* server = nullptr;
    RemoteTarget* target = nullptr;
    std::function<int64_t()> clock;
    HttpSettings settings;
    FailureLimiter limiter;
    int port = 0;
    // Only its lifetime matters, not the number: a waiting screenshot keeps a weak_ptr to it,
    // which expires when this State is destroyed.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Runs before the members are destroyed, so whatever the disconnect sets off still finds a
    // whole State. The server is null when State goes before one was made.
    ~State() {
        if (!server) return;
        soup_server_disconnect(server);
        g_object_unref(server);
    }
};

namespace {

// ---------------------------------------------------------------------------
// Answers

void Reply(SoupServerMessage* msg, int status, const char* type, const std::string& body) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    // Replace, not append, so each header stands once in the answer. Headers a caller set
    // beforehand, such as Retry-After or the page's policy, are left in place.
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    soup_server_message_set_status(msg, guint(status), nullptr);
    // The body is copied because callers pass temporaries that end with the call, while libsoup
    // sends the answer later.
    soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void ReplyText(SoupServerMessage* msg, int status, const std::string& line) {
    Reply(msg, status, "text/plain; charset=utf-8", line + "\n");
}

// Adds the headers that go with particular refusals before ReplyText fills in the rest: a 401 has
// to name the scheme to use, and a 405 the method the path takes.
void Refuse(SoupServerMessage* msg, const HttpDecision& decision) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    if (decision.status == 401)
        soup_message_headers_replace(headers, "WWW-Authenticate", "Bearer realm=\"Tab Carousel\"");
    if (decision.retryAfter > 0)
        soup_message_headers_replace(headers, "Retry-After", std::to_string(decision.retryAfter).c_str());
    if (!decision.allow.empty()) soup_message_headers_replace(headers, "Allow", decision.allow.c_str());
    ReplyText(msg, decision.status, decision.reason);
}

void SendPage(SoupServerMessage* msg) {
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Security-Policy", RemotePagePolicy().c_str());
    // Keeps the page out of frames on other sites, where a click could be led onto its buttons
    // unseen.
    soup_message_headers_replace(headers, "X-Frame-Options", "DENY");
    Reply(msg, 200, "text/html; charset=utf-8", RemotePageHtml());
}

// ---------------------------------------------------------------------------
// A body over the limit: the connection is taken from the server, answered
// 413 and closed, so that no more of the body is read.

void OnRefusalWritten(GObject* source, GAsyncResult* result, gpointer data) {
    // The result is dropped: whether or not the caller got the answer, the connection is closed
    // next.
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    GIOStream* stream = G_IO_STREAM(data);
    g_io_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    // Gives up the reference that came with stealing the connection. The close under way holds its
    // own until it is done.
    g_object_unref(stream);
}

// Writes the answer by hand, since a stolen connection is no longer served by libsoup. From here
// on the message must not be answered through Reply.
void CloseTooLarge(SoupServerMessage* msg) {
    // Both strings are static because the asynchronous write does not copy its buffer, which has
    // to last until OnRefusalWritten. The limit reads as 65536 / 1024 = 64 KB.
    static const std::string body = "a request body may hold at most " + std::to_string(kMaximumBody / 1024) + " KB\n";
    static const std::string answer = "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                      "Content-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (!stream) return;
    g_output_stream_write_all_async(g_io_stream_get_output_stream(stream), answer.data(), answer.size(),
                                    G_PRIORITY_DEFAULT, nullptr, OnRefusalWritten, stream);
}

void OnChunk(SoupServerMessage* msg, GBytes*, gpointer) {
    // The length is the total gathered so far, not this chunk's. A body of exactly 65536 bytes
    // passes; one byte more ends it.
    if (soup_server_message_get_request_body(msg)->length > goffset(kMaximumBody)) CloseTooLarge(msg);
}

// Before the body is read: a declared length over the limit is refused at
// once, a body sent in chunks as soon as it goes over.
void OnHeaders(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    // A length can be trusted to exist only with this encoding; a chunked body declares none, so
    // it is left to OnChunk to count.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > goffset(kMaximumBody)) {
        CloseTooLarge(msg);
        return;
    }
    g_signal_connect(msg, "got-chunk", G_CALLBACK(OnChunk), nullptr);
}

// ---------------------------------------------------------------------------
// The endpoints

std::vector<ScreenStatus> ScreensOf(RemoteTarget& target, int only) {
    std::vector<ScreenStatus> screens;
    for (int i = 0; i < target.ScreenCount(); ++i) {
        // A negative `only` takes in every screen; otherwise the list holds that one screen, or
        // nothing if there is no such index.
        if (only >= 0 && i != only) continue;
        ControlTarget& screen = target.Screen(i);
        screens.push_back({i, screen.Sites(), screen.HealthDetails(), screen.Current()});
    }
    return screens;
}

// Built anew for each request, so that numbers are checked against the site lists as they are now.
DisplayShape ShapeOf(RemoteTarget& target) {
    DisplayShape shape;
    for (int i = 0; i < target.ScreenCount(); ++i) shape.sitesPerScreen.push_back(int(target.Screen(i).Sites().size()));
    return shape;
}

// Carries out an action on a screen; why not, when it could not.
std::string Act(ControlTarget& screen, const HttpDecision& decision) {
    // With no site named, the shown one is meant. Current() may be negative too, when nothing is
    // shown, which is why Home and Reload test `site` again below.
    const int site = decision.site >= 0 ? decision.site : screen.Current();
    switch (decision.endpoint) {
        case Endpoint::Next: screen.Next(); break;
        case Endpoint::Previous: screen.Previous(); break;
        case Endpoint::Pause: screen.Pause(decision.seconds); break;
        case Endpoint::Resume: screen.Resume(); break;
        case Endpoint::ReloadSettings: screen.ReloadSettings(); break;
        case Endpoint::Select: return screen.Select(site) ? "" : "the site list changed meanwhile";
        case Endpoint::Home: return site >= 0 && screen.Home(site) ? "" : "there is no site to send home";
        case Endpoint::Reload: return site >= 0 && screen.Reload(site) ? "" : "there is no site to reload";
        default: return "this is no action";
    }
    return std::string();
}

// Turns indexes from 0 into the numbers callers use, from 1: screen 0 showing site 2 gives
// {"screen":1,"shown":3}, and a negative `shown` gives null.
std::string ShownJson(int screen, int shown) {
    return "{\"screen\":" + std::to_string(screen + 1) +
           ",\"shown\":" + (shown < 0 ? std::string("null") : std::to_string(shown + 1)) + "}\n";
}

const char* ActionName(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::Next: return "next";
        case Endpoint::Previous: return "previous";
        case Endpoint::Home: return "home";
        case Endpoint::Reload: return "reload";
        case Endpoint::Pause: return "pause";
        case Endpoint::Resume: return "resume";
        case Endpoint::ReloadSettings: return "reload-settings";
        case Endpoint::Select: return "select";
        default: return "";
    }
}

void RunAction(RemoteTarget& target, SoupServerMessage* msg, const HttpDecision& decision, const std::string& peer) {
    ControlTarget& screen = target.Screen(decision.screen);
    // Logged before the action runs, so one that fails or throws leaves its trace as well.
    Log(LogLevel::Info, wxString::Format("The HTTP control from %s: %s on screen %d.", wxString::FromUTF8(peer),
                                         ActionName(decision.endpoint), decision.screen + 1));
    const std::string why = Act(screen, decision);
    if (!why.empty()) return ReplyText(msg, 409, why);
    // Current() is read after the action, so the answer tells what is shown as a result of it.
    Reply(msg, 200, "application/json", ShownJson(decision.screen, screen.Current()));
}

// A screenshot is answered when it comes: the message waits paused, and is
// only touched again while both it and the server are there.
struct PendingPicture {
    // Kept valid by the reference SendScreenshot takes, even after the caller has hung up.
    SoupServerMessage* msg;
    std::weak_ptr<int> serverAlive;
    bool gone = false;
    gulong watch = 0;
};

void OnPictureCallerGone(SoupServerMessage*, gpointer data) { static_cast<PendingPicture*>(data)->gone = true; }

// Holds the message back until the picture callback fills it in. The callback owns `pending`
// through a shared_ptr, and the signal handler borrows it as a raw pointer.
void SendScreenshot(RemoteHttp::State& state, SoupServerMessage* msg, int screen) {
    auto pending = std::make_shared<PendingPicture>(PendingPicture{msg, state.alive});
    g_object_ref(msg);
    // Watched before the picture is asked for, so a caller who leaves at any time during the wait
    // is noticed.
    pending->watch = g_signal_connect(msg, "disconnected", G_CALLBACK(OnPictureCallerGone), pending.get());
    soup_server_message_pause(msg);
    state.target->Screen(screen).TakeScreenshot(screen, [pending](const Screenshot& picture) {
        // With the server stopped or the caller gone there is nobody to answer, and unpausing such
        // a message would be wrong.
        if (!pending->serverAlive.expired() && !pending->gone) {
            if (picture.error.empty()) Reply(pending->msg, 200, "image/png", picture.png);
            else ReplyText(pending->msg, 503, picture.error);
            soup_server_message_unpause(pending->msg);
        }
        // Done in either case, and before the callback lets go of `pending`: the handler must not
        // outlive the memory it writes to. The reference from the start of the wait goes last.
        g_signal_handler_disconnect(pending->msg, pending->watch);
        g_object_unref(pending->msg);
    });
}

// Endpoints that only read are answered here; whatever is left counts as an action on one screen
// and goes to RunAction.
void Carry(RemoteHttp::State& state, SoupServerMessage* msg, const HttpDecision& decision, const std::string& peer) {
    RemoteTarget& target = *state.target;
    switch (decision.endpoint) {
        case Endpoint::Page: return SendPage(msg);
        case Endpoint::Status:
            return Reply(msg, 200, "application/json", StatusJson(ScreensOf(target, decision.screen), true));
        case Endpoint::Metrics:
            return Reply(msg, 200, "text/plain; version=0.0.4; charset=utf-8", target.MetricsText());
        case Endpoint::Screenshot: return SendScreenshot(state, msg, decision.screen);
        default: return RunAction(target, msg, decision, peer);
    }
}

// Copies what the rules look at into plain strings, with missing parts as empty ones, since
// libsoup gives null for an absent query, header or address. Of the body only its size is passed
// on.
HttpRequest RequestOf(SoupServerMessage* msg, const char* path) {
    HttpRequest request;
    request.method = soup_server_message_get_method(msg);
    request.path = path ? path : "/";
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    request.query = query ? query : "";
    const char* authorization =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
    request.authorization = authorization ? authorization : "";
    const char* peer = soup_server_message_get_remote_host(msg);
    request.peer = peer ? peer : "";
    request.bodySize = uint64_t(soup_server_message_get_request_body(msg)->length);
    return request;
}

void OnRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto& state = *static_cast<RemoteHttp::State*>(data);
    const HttpRequest request = RequestOf(msg, path);
    // Read once, so that Decide and the block check below judge by the same moment.
    const int64_t now = state.clock();
    const HttpDecision decision = Decide(request, state.settings.token, ShapeOf(*state.target), state.limiter, now);
    // Asked after Decide, so a block that this very refusal set off already counts and is logged.
    if (decision.status == 401 && state.limiter.Blocked(request.peer, now))
        Log(LogLevel::Warning, wxString::Format("The HTTP control refuses %s for a minute: more than %d refused tokens "
                                                "within a minute.",
                                                wxString::FromUTF8(request.peer), kFailuresAllowed));
    if (decision.status != 200) return Refuse(msg, decision);
    // OnRequest is called from libsoup's C code, which an exception must not unwind through.
    try {
        Carry(state, msg, decision, request.peer);
    } catch (const std::exception& e) {
        // A state of the program's own (its setup dialog open): the words it gives.
        std::string line = e.what();
        // Keeps the answer to one line, as the other refusals are: "a\nb" becomes "a b".
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        ReplyText(msg, 409, line);
    }
}

// ---------------------------------------------------------------------------
// Starting

void Off(const std::string& why) {
    Log(LogLevel::Warning, wxString::FromUTF8("The HTTP control is off: " + why + "."));
}

// Looks at the read bit for others alone: mode 0644 warns, 0640 and 0600 do not. It only warns,
// and a file that cannot be examined is passed over in silence.
void WarnReadableByOthers(const std::string& path, const char* holds) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || (st.st_mode & S_IROTH) == 0) return;
    Log(LogLevel::Warning, wxString::Format("The file %s holds the HTTP control's %s and can be read by other users "
                                            "of this machine; make it readable to its owner only (chmod o-r).",
                                            wxString::FromUTF8(path), holds));
}

// Null means either that no certificate is set or that it could not be read, which is logged here.
// Start tells the two apart by the setting. The caller owns what is returned.
GTlsCertificate* ReadCertificate(const HttpSettings& settings) {
    if (settings.certificate.empty()) return nullptr;
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_files(settings.certificate.c_str(), settings.key.c_str(), &error);
    if (!certificate) {
        Off("its Certificate and Key cannot be read (" + std::string(error->message) + ")");
        g_error_free(error);
    }
    return certificate;
}

// Asks the server rather than the settings, because with port 0 the system picks the number. Valid
// only after Listen has succeeded.
int ListeningPort(SoupServer* server) {
    GSList* uris = soup_server_get_uris(server);
    const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

bool Listen(SoupServer* server, const ListenAddress& address, bool https) {
    // Null when the host is not a numeric address. The listen call is then skipped and `error`
    // stays null, hence the "not an address" in the message.
    GSocketAddress* where = g_inet_socket_address_new_from_string(address.host.c_str(), guint(address.port));
    GError* error = nullptr;
    const bool listening =
        where &&
        soup_server_listen(server, where, https ? SOUP_SERVER_LISTEN_HTTPS : SoupServerListenOptions(0), &error);
    if (where) g_object_unref(where);
    if (!listening) {
        Off("it cannot listen on " + address.host + ":" + std::to_string(address.port) + " (" +
            (error ? error->message : "not an address") + ")");
        if (error) g_error_free(error);
    }
    return listening;
}

void TellListening(const ListenAddress& address, int port, bool https) {
    const std::string host = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    Log(LogLevel::Info, wxString::FromUTF8("The HTTP control listens on " + std::string(https ? "https" : "http") +
                                           "://" + host + ":" + std::to_string(port) + "/."));
    GInetAddress* inet = g_inet_address_new_from_string(address.host.c_str());
    const bool loopback = inet && g_inet_address_get_is_loopback(inet);
    if (inet) g_object_unref(inet);
    if (!loopback && !https)
        Log(LogLevel::Warning, "The HTTP control listens beyond this machine without HTTPS: its token crosses the "
                               "network readable to anyone on the way. Set Certificate and Key, or listen on "
                               "127.0.0.1 and reach it through an SSH tunnel.");
}

}  // namespace

RemoteHttp::RemoteHttp(RemoteTarget& target, std::function<int64_t()> clock)
    : m_target(target), m_clock(std::move(clock)) {
    // GLib's monotonic clock counts microseconds, so 5000000 becomes 5000 ms. It does not jump
    // when the system time is set, which would otherwise cut a block short or stretch it.
    if (!m_clock) m_clock = [] { return g_get_monotonic_time() / 1000; };
}

// Defined here, where State is complete, as the unique_ptr needs to delete it.
RemoteHttp::~RemoteHttp() = default;

// Frees the State, whose destructor closes the server; does nothing when there is none.
void RemoteHttp::Stop() { m_state.reset(); }

bool RemoteHttp::Running() const { return m_state != nullptr; }

int RemoteHttp::Port() const { return m_state ? m_state->port : 0; }

// Stops the old server first, which frees its port for the new one. If the new settings then fail,
// the control stays off rather than going back to the old ones. A restart also begins with an
// empty failure count, as the limiter lives in State.
bool RemoteHttp::Start(const HttpSettings& settings) {
    Stop();
    const std::string why = WhyOff(settings);
    if (!why.empty()) {
        // Nothing set is no news: the control is off by default.
        if (!settings.listen.empty() || !settings.token.empty()) Off(why);
        return false;
    }
    WarnReadableByOthers(settings.tokenFile, "token");
    WarnReadableByOthers(settings.key, "HTTPS key");
    GTlsCertificate* certificate = ReadCertificate(settings);
    // The certificate was asked for but could not be read: going on would serve plain HTTP in
    // place of HTTPS.
    if (!settings.certificate.empty() && !certificate) return false;
    auto state = std::make_unique<State>();
    state->target = &m_target;
    state->clock = m_clock;
    state->settings = settings;
    state->server = SOUP_SERVER(
        g_object_new(SOUP_TYPE_SERVER, "server-header", "TabCarousel", "tls-certificate", certificate, nullptr));
    // The server holds its own reference by now. The pointer is only compared with null further
    // down.
    if (certificate) g_object_unref(certificate);
    soup_server_add_early_handler(state->server, nullptr, OnHeaders, nullptr, nullptr);
    // The raw pointer stays right after the move into m_state, which hands over the State without
    // moving it in memory.
    soup_server_add_handler(state->server, nullptr, OnRequest, state.get(), nullptr);
    ListenAddress address;
    std::string unused;
    ParseListen(settings.listen, &address, &unused);
    // Returning here destroys the local State, and the server with it.
    if (!Listen(state->server, address, certificate != nullptr)) return false;
    state->port = ListeningPort(state->server);
    TellListening(address, state->port, certificate != nullptr);
    // Set last, so Running() and Port() report only a server that really listens.
    m_state = std::move(state);
    return true;
}

}  // namespace desktop
