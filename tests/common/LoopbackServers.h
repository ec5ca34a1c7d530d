// Loopback servers for the tests that fetch over http and https: one with
// fixed pages that can go down and come back, one that answers as a test
// says (libsoup's SoupServer), and one that drips.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testservers {

// Fixed pages by path over plain sockets on a thread of its own, every
// request counted: for pages a browser loads. Stopped, its connections are
// refused, as by a server that is down; started again, it listens on the
// same port.
class LoopbackServer {
public:
    explicit LoopbackServer(std::map<std::string, std::string> pages) : m_pages(std::move(pages)) {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Must come before Url is used, since the port is known only once the socket is bound. A
    // second Start needs a Stop in between: it replaces the socket and the thread.
    void Start() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // m_port is 0 the first time, which asks the kernel for a free port. getsockname then
        // tells which one it gave, and keeping it makes addresses handed out earlier work again
        // after a restart.
        address.sin_port = htons(m_port);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind");
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listen, 16);
        m_thread = std::thread([this] { Serve(); });
    }
    // Shutting the socket down wakes the thread blocked in accept4, which then fails and lets
    // Serve return; without that the join would wait for another connection.
    void Stop() {
        if (m_listen < 0) return;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_listen = -1;
        m_thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int Requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[path];
    }

private:
    // Connections are served strictly one after another, so a client that connects and sends
    // nothing holds up those behind it. The count goes up before the response is sent, so a test
    // that has its page already finds the request counted.
    void Serve() {
        for (;;) {
            const int peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) return;
            const std::string response = Answer(ReadPath(peer));
            ::send(peer, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(peer);
        }
    }
    static std::string ReadPath(int peer) {
        std::string request;
        char buffer[4096];
        // The head may arrive in several pieces, so reading goes on until the blank line that ends
        // it. A closed or failed connection ends the loop early, and whatever came is parsed as it
        // is.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        const size_t start = request.find(' ') + 1, end = request.find(' ', start);
        // An incomplete request line gives an empty path, which is counted under "" and looked up
        // like other paths.
        return start > 0 && end != std::string::npos ? request.substr(start, end - start) : "";
    }
    // The path is matched exactly, query string included: "/a?x=1" does not find the page "/a".
    // Unknown paths are counted too and get a 404 with an empty body.
    std::string Answer(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[path];
        const auto page = m_pages.find(path);
        const std::string status = page != m_pages.end() ? "200 OK" : "404 Not Found";
        const std::string body = page != m_pages.end() ? page->second : "";
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    std::map<std::string, std::string> m_pages;
    std::map<std::string, int> m_counts;
    // Guards m_counts, which the serving thread writes and the test reads; m_pages stays as
    // constructed.
    std::mutex m_mutex;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// What a handler answers: a status, a body, headers.
struct Answer {
    guint status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sends the body in chunks instead of with a Content-Length; looked at only when the status is
    // 200.
    bool chunked = false;
};

// Answers every request through `answer` and notes what each asked with.
class Server {
public:
    // With a certificate the server speaks https, without one plain http. Requests are handled
    // while the main loop runs, so a test must keep it turning, and a blocking fetch belongs on
    // another thread.
    explicit Server(GTlsCertificate* certificate = nullptr) {
        m_server =
            certificate ? soup_server_new("tls-certificate", certificate, nullptr) : soup_server_new(nullptr, nullptr);
        // No path is given, so this handler takes them all. It keeps a pointer to this object,
        // which must therefore stay where it is while the server runs.
        soup_server_add_handler(m_server, nullptr, Handle, this, nullptr);
        GError* error = nullptr;
        const SoupServerListenOptions options =
            SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
        // Port 0 takes any free port. A failure marks the test as failed but goes on, leaving no
        // URIs and an empty m_base.
        EXPECT_TRUE(soup_server_listen_local(m_server, 0, options, &error)) << (error ? error->message : "");
        GSList* uris = soup_server_get_uris(m_server);
        if (uris) {
            gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
            m_base = text;
            g_free(text);
            // Paths bring their own leading slash, so a base ending in one would turn "/a" into
            // "//a".
            if (!m_base.empty() && m_base.back() == '/') m_base.pop_back();
        }
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~Server() { Stop(); }
    void Stop() {
        // Makes a second call harmless, as when the destructor follows an explicit Stop. m_base
        // stays, so Url still names the address that no longer answers.
        if (!m_server) return;
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
        m_server = nullptr;
    }
    std::string Url(const std::string& path) const { return m_base + path; }

    // Called on the main loop for each request, after the request has been noted, so it can look
    // at its own entry in the lists. Left unset, requests get a 404.
    std::function<Answer(const std::string& path)> answer;
    std::vector<std::string> paths;        // every request, in order
    // Grows in step with paths: the same index is the same request. An empty text stands for a
    // header that was not sent.
    std::vector<std::string> ifNoneMatch;  // what each asked with
    std::vector<std::string> ifModifiedSince;

private:
    static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* server = static_cast<Server*>(data);
        SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
        const char* etag = soup_message_headers_get_one(request, "If-None-Match");
        const char* since = soup_message_headers_get_one(request, "If-Modified-Since");
        server->paths.push_back(path);
        server->ifNoneMatch.push_back(etag ? etag : "");
        server->ifModifiedSince.push_back(since ? since : "");
        const Answer answer = server->answer ? server->answer(path) : Answer{404, "", {}, false};
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        for (const auto& [name, value] : answer.headers)
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        soup_server_message_set_status(message, answer.status, nullptr);
        // Other statuses go out without a body, even if the answer has one; their headers are
        // still sent.
        if (answer.status == 200) {
            // The bytes are copied because libsoup writes them after this handler has returned,
            // when the local answer is gone.
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, answer.body.data(),
                                             answer.body.size());
            if (answer.chunked) soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        }
    }

    SoupServer* m_server = nullptr;
    std::string m_base;
};

// Takes each connection and answers it as its turn says: headers that
// promise 100 KB and then a byte every 100 ms, the headers themselves a
// byte at a time, or `answer` whole at once. Runs on the test's main loop.
class DrippingServer {
public:
    enum class Turn { DripBody, DripHeaders, Answer };

    // There must be at least one turn, as the last one is repeated for further connections.
    DrippingServer(std::vector<Turn> turns, std::string answer)
        : m_turns(std::move(turns)), m_answer(std::move(answer)) {
        m_service = g_socket_service_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        EXPECT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address, G_SOCKET_TYPE_STREAM,
                                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr));
        m_port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
        if (bound) g_object_unref(bound);
        g_object_unref(address);
        g_object_unref(loopback);
        g_signal_connect(m_service, "incoming", G_CALLBACK(OnIncoming), this);
        g_socket_service_start(m_service);
        // One byte per connection every 100 ms, so ten bytes a second.
        m_drip = g_timeout_add(100, OnDrip, this);
    }
    ~DrippingServer() {
        // The timer goes first, since OnDrip walks the peers released below.
        g_source_remove(m_drip);
        g_socket_service_stop(m_service);
        g_socket_listener_close(G_SOCKET_LISTENER(m_service));
        for (Peer& peer : m_peers) g_object_unref(peer.connection);
        g_object_unref(m_service);
    }
    // The path is only for the client's use: the request is never read, and the turn alone decides
    // the answer.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/lobby.conf"; }
    // Counts connections ever taken, dropped ones included, because peers are not removed before
    // the destructor.
    size_t Connections() const { return m_peers.size(); }
    // Whether the fetcher has let connection `i` go (a write to it failed).
    bool Dropped(size_t i) const { return i < m_peers.size() && m_peers[i].dropped; }

private:
    struct Peer {
        // Holds one reference, released in the destructor; copying a Peer does not add another.
        GSocketConnection* connection;
        std::string script;  // what is still to be sent, a byte each drip
        bool dropped = false;
    };

    static gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
        auto* server = static_cast<DrippingServer*>(data);
        // The number of peers so far is this connection's index, capped at the last turn. With
        // {DripBody, Answer}, connection 0 drips and connections 1, 2 and later are answered
        // whole.
        const Turn turn = server->m_turns[std::min(server->m_peers.size(), server->m_turns.size() - 1)];
        const std::string promise = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 102400\r\n\r\n";
        // The signal only lends the connection; without a reference of our own it would be closed
        // once the handler returned.
        Peer peer{G_SOCKET_CONNECTION(g_object_ref(connection)), ""};
        GSocket* socket = g_socket_connection_get_socket(connection);
        // Writes happen on the main loop, which a blocking send to a slow reader would hold up.
        g_socket_set_blocking(socket, FALSE);
        // The script stays empty here, so OnDrip passes this peer by and it never counts as
        // dropped. The connection stays open on this side until the destructor; Content-Length
        // tells the client where the body ends.
        if (turn == Turn::Answer) {
            const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(server->m_answer.size()) +
                                      "\r\nConnection: close\r\n\r\n" + server->m_answer;
            g_socket_send(socket, whole.data(), whole.size(), nullptr, nullptr);
        } else if (turn == Turn::DripBody) {
            g_socket_send(socket, promise.data(), promise.size(), nullptr, nullptr);
            // These 227 bytes last about 23 seconds, far short of the promised 102400. After them
            // the connection stays open and silent, so the client never gets a complete body.
            peer.script = "[Sites]\nUrls=http://a.test/" + std::string(200, 'a');
        } else {
            // The 69 bytes of headers take about 7 seconds, and no body follows.
            peer.script = promise;
        }
        server->m_peers.push_back(peer);
        return TRUE;
    }

    static gboolean OnDrip(gpointer data) {
        for (Peer& peer : static_cast<DrippingServer*>(data)->m_peers) {
            // Once the script has run out nothing more is written, so a client leaving after that
            // goes unnoticed.
            if (peer.dropped || peer.script.empty()) continue;
            GSocket* socket = g_socket_connection_get_socket(peer.connection);
            // A closed connection may show only on a later write, as the first one after the close
            // can still succeed. A test should wait for Dropped, not read it once.
            peer.dropped = g_socket_send(socket, peer.script.data(), 1, nullptr, nullptr) != 1;
            peer.script.erase(0, 1);
        }
        return G_SOURCE_CONTINUE;
    }

    std::vector<Turn> m_turns;
    std::string m_answer;
    GSocketService* m_service = nullptr;
    guint16 m_port = 0;
    guint m_drip = 0;
    // In order of arrival and never shortened, as Dropped and the choice of turn both rely on the
    // index.
    std::vector<Peer> m_peers;
};

}  // namespace testservers
