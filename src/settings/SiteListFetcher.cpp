// Fetching the site list: libsoup for http and https (redirects followed by
// hand, to count them), GIO for files, both read as a stream that stops at
// the size limit.
#include "settings/SiteListFetcher.h"

#include "desktop/Log.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <utility>

namespace settings {

namespace {

// Declared apart from its definition because GCC takes the format attribute only on a declaration.
// With it the compiler checks the arguments against the format.
std::string Printf(const char* format, ...) G_GNUC_PRINTF(1, 2);
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    gchar* text = g_strdup_vprintf(format, args);
    va_end(args);
    std::string result = text;
    g_free(text);
    return result;
}

// An address as people may read it: no user name or password.
std::string ShownAddress(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return address;
    gchar* text = g_uri_to_string_partial(uri, G_URI_HIDE_USERINFO);
    std::string shown = text;
    g_free(text);
    g_uri_unref(uri);
    return shown;
}

std::string SchemeOf(const std::string& address) {
    const char* scheme = g_uri_peek_scheme(address.c_str());
    std::string result = scheme ? scheme : "";
    return result;
}

bool Web(const std::string& scheme) { return scheme == "https" || scheme == "http"; }

}  // namespace

// What a fetcher holds for its whole life: the main context on which its timers run and the
// libsoup session its attempts share. Each attempt takes its own reference to the session, so an
// abandoned one can still finish after this is gone.
struct SiteListFetcher::Session {
    GMainContext* context = nullptr;
    SoupSession* soup = nullptr;
    ~Session() {
        if (soup) g_object_unref(soup);
        if (context) g_main_context_unref(context);
    }
};

// One fetch, through its redirects to the end of the answer. It outlives its
// fetcher when that goes first: `owner` is then null and every callback only
// cleans up.
struct SiteListFetcher::Attempt {
    SiteListFetcher* owner = nullptr;
    SoupSession* soup = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    GList* authorities = nullptr;  // GTlsCertificate*, from SitesUrlCA
    int redirects = 0;
    std::string body;
    std::string etag, modified;
    bool notModified = false;
    GSocket* socket = nullptr;  // the connection the answer comes on, once made

    ~Attempt() {
        if (stream) g_object_unref(stream);
        if (socket) g_object_unref(socket);
        if (message) g_object_unref(message);
        g_list_free_full(authorities, g_object_unref);
        g_object_unref(cancellable);
        if (soup) g_object_unref(soup);
    }

    // Ends the attempt: tells the fetcher, if it is still there, and goes.
    void End(bool failed, const std::string& why) {
        // All that Finished needs is moved or copied out before `delete this`. Deleting first also
        // releases the stream and the connection before a listener, called from Finished, can
        // begin another fetch. The caller must not touch the attempt after End.
        SiteListFetcher* fetcher = owner;
        const std::string answer = std::move(body);
        const std::string tag = etag, date = modified;
        const bool same = notModified;
        delete this;
        if (fetcher) fetcher->Finished(failed, why, answer, tag, date, same);
    }

    // True means that the attempt has just been deleted, so the callback must release what its
    // operation gave and return. Callbacks ask this before using `owner`.
    bool Gone() {
        if (owner) return false;
        delete this;
        return true;
    }

    // Whether `opened`, the stream an operation gave, is the attempt's to
    // read: not when the fetcher went meanwhile, nor when the operation
    // failed, which ends the attempt.
    bool Took(GInputStream* opened, GError* error) {
        // Asked before the error is looked at: an abandoned attempt usually ends in the very
        // failure that Stop caused, and nobody is to be told of that.
        if (Gone()) {
            if (opened) g_object_unref(opened);
            if (error) g_error_free(error);
            return false;
        }
        if (!opened) {
            const std::string why = error->message;
            g_error_free(error);
            End(true, why);
            return false;
        }
        // The attempt owns the reference from here on. From now Stop cancels the read instead of
        // shutting the socket.
        stream = opened;
        return true;
    }

    void Begin(GUri* uri);
    void ReadMore();

    static void OnSent(GObject* source, GAsyncResult* result, gpointer data);
    static void OnFileOpened(GObject* source, GAsyncResult* result, gpointer data);
    static void OnRead(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean OnAcceptCertificate(SoupMessage* message, GTlsCertificate* peer, GTlsCertificateFlags,
                                        gpointer data);
    static gboolean OnAuthenticate(SoupMessage* message, SoupAuth* auth, gboolean retrying, gpointer data);
    static void OnNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data);

    // Given up: the answer's connection is shut while its headers are
    // awaited, and the read cancelled after. libsoup 3.6 frees twice a
    // send cancelled while it reads the headers; a connection closed under
    // it is an ordinary failure.
    void Stop() {
        // A file has no socket, nor has a web fetch still looking up its host; both are cancelled.
        // Either way the pending operation still calls back, and that callback deletes the attempt
        // through Gone.
        if (!stream && socket) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
        else g_cancellable_cancel(cancellable);
    }
};

void SiteListFetcher::Attempt::OnNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection,
                                              gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    // CONNECTED comes as soon as the socket is connected, before any TLS handshake, so Stop can
    // shut the connection from then on. A later connection, as after a redirect to another host,
    // replaces the one held.
    if (event != G_SOCKET_CLIENT_CONNECTED || !G_IS_SOCKET_CONNECTION(connection)) return;
    if (attempt->socket) g_object_unref(attempt->socket);
    attempt->socket = G_SOCKET(g_object_ref(g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection))));
}

// Only the proxy is given credentials, its own, and once: a refusal stands.
gboolean SiteListFetcher::Attempt::OnAuthenticate(SoupMessage*, SoupAuth* auth, gboolean retrying, gpointer data) {
    const SiteListFetcher* owner = static_cast<Attempt*>(data)->owner;
    if (!owner) return FALSE;  // the fetcher is gone; the attempt only ends
    const ProxySetting& proxy = owner->m_options.proxy;
    // `retrying` means that the credentials were already turned down. After FALSE the 401 or 407
    // stands as the answer, and OnSent ends the fetch because the status is not 200.
    if (retrying || !soup_auth_is_for_proxy(auth) || proxy.user.empty()) return FALSE;
    soup_auth_authenticate(auth, proxy.user.c_str(), proxy.password.c_str());
    return TRUE;
}

// Sends one request, the first or one after a redirect. It reads the validators from `owner`, so
// it may only be called while the fetcher is there: at the start, or after Took has said yes.
void SiteListFetcher::Attempt::Begin(GUri* uri) {
    if (message) g_object_unref(message);
    message = soup_message_new_from_uri("GET", uri);
    // Without this flag libsoup would follow redirects itself, and OnSent could neither count them
    // nor check the scheme of the next address.
    soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    // The validators of the last good answer make the request conditional: a server whose list is
    // unchanged can answer 304 without a body.
    if (!owner->m_etag.empty()) soup_message_headers_replace(headers, "If-None-Match", owner->m_etag.c_str());
    if (!owner->m_modified.empty())
        soup_message_headers_replace(headers, "If-Modified-Since", owner->m_modified.c_str());
    // Connected only when an authority was given; otherwise the system's verdict on the
    // certificate stands. The signals belong to the message, so each redirect's new message needs
    // them again.
    if (authorities) g_signal_connect(message, "accept-certificate", G_CALLBACK(OnAcceptCertificate), this);
    g_signal_connect(message, "authenticate", G_CALLBACK(OnAuthenticate), this);
    g_signal_connect(message, "network-event", G_CALLBACK(OnNetworkEvent), this);
    soup_session_send_async(soup, message, G_PRIORITY_DEFAULT, cancellable, OnSent, this);
}

// A certificate the system does not trust is accepted only when the
// authority given for this list signed it for this very host.
gboolean SiteListFetcher::Attempt::OnAcceptCertificate(SoupMessage* message, GTlsCertificate* peer,
                                                       GTlsCertificateFlags, gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    GUri* uri = soup_message_get_uri(message);
    // The identity carries the host the check is made for. The port is needed only to build it,
    // and 443 serves where the address yields none.
    GSocketConnectable* identity =
        g_network_address_new(g_uri_get_host(uri), guint16(g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443));
    bool trusted = false;
    for (GList* item = attempt->authorities; item && !trusted; item = item->next) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        trusted = g_tls_certificate_verify(peer, identity, G_TLS_CERTIFICATE(item->data)) == 0;
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    g_object_unref(identity);
    return trusted;
}

void SiteListFetcher::Attempt::OnSent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!attempt->Took(stream, error)) return;
    const guint status = soup_message_get_status(attempt->message);
    SoupMessageHeaders* headers = soup_message_get_response_headers(attempt->message);
    // 304 lies in the 3xx range too, but it is an answer and not a redirect, so it goes on to its
    // own branch below.
    if (SOUP_STATUS_IS_REDIRECTION(status) && status != SOUP_STATUS_NOT_MODIFIED) {
        const char* location = soup_message_headers_get_one(headers, "Location");
        if (!location) {
            attempt->End(true, Printf("HTTP %u without a Location", status));
            return;
        }
        // Counted before the comparison: with a limit of 5 the fifth redirect is still followed
        // and the sixth ends the fetch.
        if (++attempt->redirects > kMaxRedirects) {
            attempt->End(true, Printf("redirected more than %d times", kMaxRedirects));
            return;
        }
        GUri* next = g_uri_parse_relative(soup_message_get_uri(attempt->message), location,
                                          GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
        if (!next || !Web(g_uri_get_scheme(next))) {
            if (next) g_uri_unref(next);
            attempt->End(true, std::string("redirected to an address that is not http or https: ") + location);
            return;
        }
        // The redirect's own body is dropped unread. The pointer must be null again, because Stop
        // takes a set stream to mean that the headers have arrived.
        g_object_unref(attempt->stream);
        attempt->stream = nullptr;
        attempt->Begin(next);
        g_uri_unref(next);
        return;
    }
    if (status == SOUP_STATUS_NOT_MODIFIED) {
        attempt->notModified = true;
        attempt->End(false, "");
        return;
    }
    if (status != SOUP_STATUS_OK) {
        // Printf has copied the reason phrase into its result before End deletes the message that
        // owns it.
        attempt->End(true, Printf("HTTP %u %s", status, soup_message_get_reason_phrase(attempt->message)));
        return;
    }
    // Refused before reading, when the answer says its size.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > goffset(kSizeLimit)) {
        attempt->End(true, kTooLarge);
        return;
    }
    // The header strings belong to the message, so they are copied. They reach the fetcher only
    // through End, once the whole body has been read.
    const char* etag = soup_message_headers_get_one(headers, "ETag");
    const char* modified = soup_message_headers_get_one(headers, "Last-Modified");
    attempt->etag = etag ? etag : "";
    attempt->modified = modified ? modified : "";
    attempt->ReadMore();
}

void SiteListFetcher::Attempt::OnFileOpened(GObject* source, GAsyncResult* result, gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read_finish(G_FILE(source), result, &error);
    if (attempt->Took(stream ? G_INPUT_STREAM(stream) : nullptr, error)) attempt->ReadMore();
}

void SiteListFetcher::Attempt::ReadMore() {
    // One read is pending at a time; OnRead asks for the next. A read brings at most 65536 bytes,
    // so the body never grows past the limit by more than that.
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, OnRead, this);
}

void SiteListFetcher::Attempt::OnRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* attempt = static_cast<Attempt*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (attempt->Gone()) {
        if (bytes) g_bytes_unref(bytes);
        if (error) g_error_free(error);
        return;
    }
    if (!bytes) {
        const std::string why = error->message;
        g_error_free(error);
        attempt->End(true, why);
        return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size > 0) attempt->body.append(chunk, size);
    g_bytes_unref(bytes);
    // An empty read is the end of the stream. A body of exactly 1048576 bytes is still accepted,
    // since only a larger one meets the next test.
    if (size == 0) {
        attempt->End(false, "");
    } else if (attempt->body.size() > kSizeLimit) {
        // What is beyond the limit is never read: the connection goes with the stream.
        attempt->End(true, kTooLarge);
    } else {
        attempt->ReadMore();
    }
}

SiteListFetcher::SiteListFetcher(const Options& options, ListListener onList, ErrorListener onError, RetryPlan plan)
    : m_options(options),
      m_source(ShownAddress(options.address)),
      m_onList(std::move(onList)),
      m_onError(std::move(onError)),
      m_plan(std::move(plan)),
      m_session(std::make_unique<Session>()) {
    // Taken from the thread that constructs the fetcher. Begin makes it the default again while
    // starting operations, and Later attaches the timers to it, so callbacks and timers run on the
    // same context.
    m_session->context = g_main_context_ref_thread_default();
    // The options are variable arguments: the numbers must be unsigned, as the properties are, and
    // the list must end in null.
    m_session->soup =
        soup_session_new_with_options("timeout", 30u, "idle-timeout", 30u, "user-agent", "TabCarousel", nullptr);
    GProxyResolver* resolver = NewProxyResolver(options.proxy);
    // Set even when the resolver is null, because null tells libsoup to use no proxy, whereas
    // leaving it unset keeps the system's. The session holds its own reference.
    soup_session_set_proxy_resolver(m_session->soup, resolver);
    if (resolver) g_object_unref(resolver);
}

SiteListFetcher::~SiteListFetcher() {
    // The timers hold a bare pointer to this fetcher, so they must go before it does. The attempt
    // may live on, but without its owner.
    Cancel(m_timer);
    Cancel(m_deadline);
    Abandon();
}

bool SiteListFetcher::Fetchable() const {
    const std::string scheme = SchemeOf(m_options.address);
    return Web(scheme) || scheme == "file";
}

void SiteListFetcher::Start() {
    if (!Fetchable()) {
        m_lastError = "The site list address " + m_source +
                      " is refused: only https://, http:// and file:// addresses are fetched.";
        desktop::Log(desktop::LogLevel::Warning, wxString::FromUTF8(m_lastError));
        if (m_onError) m_onError(m_lastError);
        return;
    }
    std::string body;
    // Only the validators matter here, so that the first request can be conditional; the body is
    // dropped. Finished reads the cache again if the kept list is needed.
    ReadCache(&body, &m_etag, &m_modified);
    FetchNow();
}

void SiteListFetcher::FetchNow() {
    if (!Fetchable()) return;
    if (m_attempt) {
        // A server that has not answered yet may never: what was asked for
        // now is a fresh answer.
        desktop::Log(desktop::LogLevel::Info,
                     wxString::FromUTF8("The fetch of the site list from " + m_source + " under way is begun again."));
        Abandon();
    }
    // Leaves no older timer behind, so that one fetch leads to one next fetch, whether the timer
    // or a caller began this one.
    Cancel(m_timer);
    Cancel(m_deadline);
    // Armed first: an attempt may end before Begin returns.
    m_deadline = Later(DeadlineMs(), &SiteListFetcher::DeadlinePassed);
    Begin();
}

void SiteListFetcher::Begin() {
    // The attempt deletes itself, in End or Gone. m_attempt only points to it and does not own it.
    auto* attempt = new Attempt;
    attempt->owner = this;
    attempt->soup = SOUP_SESSION(g_object_ref(m_session->soup));
    m_attempt = attempt;
    // GIO calls back on the context that is the thread's default when an operation starts. Each
    // way out of this method must pop it again, and does so before End, so that listeners do not
    // run with it still pushed.
    g_main_context_push_thread_default(m_session->context);
    if (!m_options.caFile.empty()) {
        GError* error = nullptr;
        attempt->authorities = g_tls_certificate_list_new_from_file(m_options.caFile.c_str(), &error);
        if (!attempt->authorities) {
            const std::string why = "the authority " + m_options.caFile + " (SitesUrlCA) cannot be read: " +
                                    (error ? error->message : "it holds no certificate");
            if (error) g_error_free(error);
            g_main_context_pop_thread_default(m_session->context);
            attempt->End(true, why);
            return;
        }
    }
    if (SchemeOf(m_options.address) == "file") {
        GFile* file = g_file_new_for_uri(m_options.address.c_str());
        // The attempt itself is the callback's data and must live until OnFileOpened has run, even
        // if the fetch is abandoned before.
        g_file_read_async(file, G_PRIORITY_DEFAULT, attempt->cancellable, Attempt::OnFileOpened, attempt);
        g_object_unref(file);
    } else {
        GError* error = nullptr;
        GUri* uri = g_uri_parse(m_options.address.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), &error);
        if (!uri) {
            const std::string why = error->message;
            g_error_free(error);
            g_main_context_pop_thread_default(m_session->context);
            attempt->End(true, why);
            return;
        }
        attempt->Begin(uri);
        g_uri_unref(uri);
    }
    g_main_context_pop_thread_default(m_session->context);
}

// The attempt under way is left to end by itself; its callbacks only clean up.
void SiteListFetcher::Abandon() {
    Attempt* attempt = m_attempt;
    if (!attempt) return;
    // Detached before Stop, so that the failure Stop brings about is not reported to Finished as
    // that of a current fetch.
    m_attempt = nullptr;
    attempt->owner = nullptr;
    attempt->Stop();
}

int64_t SiteListFetcher::DeadlineMs() const {
    // With 300 seconds between fetches and a deadline of 60000 ms the limit is 60000; with 30
    // seconds it is 30000. So a fetch is given up no later than the usual time for the next one.
    return std::min<int64_t>(m_options.deadlineMs, int64_t(m_options.seconds) * 1000);
}

// libsoup's timeout limits each read, not the whole answer: a server that
// sends a byte now and then would hold the fetch, and every later one, for good.
void SiteListFetcher::DeadlinePassed() {
    // This timer is the one now running and ends by itself, so its id is forgotten and Finished
    // has nothing to cancel.
    m_deadline = 0;
    Abandon();
    const int64_t ms = DeadlineMs();
    // 60000 is shown as "60 s", 1500 as "1500 ms".
    const std::string limit =
        ms % 1000 == 0 ? Printf("%lld s", (long long)(ms / 1000)) : Printf("%lld ms", (long long)ms);
    Finished(true, "no whole answer within " + limit, "", "", "", false);
}

void SiteListFetcher::Finished(bool failed, const std::string& why, const std::string& body, const std::string& etag,
                               const std::string& modified, bool notModified) {
    // End has already deleted the attempt. The pointer is cleared before any listener runs, since
    // a FetchNow from there would otherwise abandon freed memory.
    m_attempt = nullptr;
    Cancel(m_deadline);
    std::string given, problem = why;
    bool fromCache = false;
    if (!failed && notModified) {
        // The kept answer is still the list; given once in this run.
        std::string kept, keptTag, keptDate;
        // With validators from the cache even the first fetch can bring a 304, before any list was
        // given. Only then is the kept text read and delivered.
        if (m_delivered) {
            Plan(false, "");
            return;
        }
        if (!ReadCache(&kept, &keptTag, &keptDate) || !ReadSiteList(kept, &given, &problem)) {
            failed = true;
            problem = "the server says the list is unchanged, but the kept copy cannot be read";
        }
        fromCache = true;
    } else if (!failed && !ReadSiteList(body, &given, &problem)) {
        failed = true;
        problem = "the answer is no site list: " + problem;
    }
    if (failed) {
        // Put together before the kept copy is tried, because ReadSiteList may write its own error
        // into `problem`.
        m_lastError = "The site list from " + m_source + " could not be fetched: " + problem + ".";
        desktop::Log(desktop::LogLevel::Warning, wxString::FromUTF8(m_lastError));
        std::string kept, keptTag, keptDate;
        // The kept list is offered only while none was given in this run; after that a failure
        // leaves the list in use alone.
        const bool offerKept =
            !m_delivered && ReadCache(&kept, &keptTag, &keptDate) && ReadSiteList(kept, &given, &problem);
        // Planned before the listeners are told: a listener that calls FetchNow then cancels this
        // timer. Planned afterwards, it would be set beside the fetch already begun.
        Plan(true, m_lastError);
        if (m_onError) m_onError(m_lastError);
        if (offerKept) {
            desktop::Log(desktop::LogLevel::Info,
                         wxString::FromUTF8("The site list kept from the last fetch of " + m_source + " is used."));
            m_delivered = true;
            m_lastGiven = given;
            if (m_onList) m_onList(given, m_source, true);
        }
        return;
    }
    m_lastError.clear();
    if (!fromCache) {
        // Reached only when ReadSiteList took the body, so the validators of a bad answer are
        // never sent back and cannot earn a 304 for it.
        m_etag = etag;
        m_modified = modified;
        WriteCache(body, etag, modified);
    }
    Plan(false, "");
    // `given` holds only the keys a list may set, so a change in the answer's comments or ignored
    // keys does not reach the listener.
    if (m_delivered && given == m_lastGiven) return;
    m_delivered = true;
    m_lastGiven = given;
    if (m_onList) m_onList(given, m_source, fromCache);
}

void SiteListFetcher::Plan(bool failed, const std::string& why) {
    const int64_t wait = m_plan(failed, why);
    // 0 fetches as soon as the loop comes round; a negative wait leaves the next fetch to a caller
    // of FetchNow.
    if (wait >= 0) m_timer = Later(wait, &SiteListFetcher::FetchNow);
}

unsigned SiteListFetcher::Later(int64_t ms, void (SiteListFetcher::*then)()) {
    struct Call {
        SiteListFetcher* fetcher;
        void (SiteListFetcher::*then)();
    };
    // The wait is brought into the range of guint: a negative one becomes 0, and one beyond
    // 4294967295 ms, about 49 days, is cut to that.
    GSource* source = g_timeout_source_new(guint(std::clamp<int64_t>(ms, 0, G_MAXUINT)));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            // Copied first, because the call may destroy this very source, as FetchNow does when
            // it cancels m_timer.
            const Call call = *static_cast<Call*>(data);
            (call.fetcher->*call.then)();
            return G_SOURCE_REMOVE;
        },
        new Call{this, then}, [](gpointer data) { delete static_cast<Call*>(data); });
    const unsigned id = g_source_attach(source, m_session->context);
    g_source_unref(source);
    return id;
}

void SiteListFetcher::Cancel(unsigned& timer) {
    if (!timer) return;
    // Looked up in the session's own context, since g_source_remove searches only the global
    // default one. A timer that has already fired is no longer found, which does no harm.
    if (GSource* source = g_main_context_find_source_by_id(m_session->context, timer)) g_source_destroy(source);
    timer = 0;
}

}  // namespace settings
