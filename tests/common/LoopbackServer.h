// An HTTP server on 127.0.0.1 for the test's own pages: fixed pages by path,
// every request counted. Stopped, its connections are refused, as by a
// server that is down; started again, it listens on the same port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace testserver {

// Start opens the listening socket and hands it to one thread, which takes connections in turn,
// reads the request head, looks up the page and closes after a single response. The test thread
// shares only the request counts with it, under a mutex. Url holds a usable port only after the
// first Start; Stop ends the thread and may be followed by another Start.
class LoopbackServer {
public:
    explicit LoopbackServer(std::map<std::string, std::string> pages) : m_pages(std::move(pages)) {}
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void Start() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Lets a restart bind the old port while connections closed earlier still linger in
        // TIME_WAIT.
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Zero on the first Start, so the kernel picks a free port; later the port read back below
        // is asked for again.
        address.sin_port = htons(m_port);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listen, 16);
        m_thread = std::thread([this] { Serve(); });
    }
    void Stop() {
        if (m_listen < 0) return;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        // Marks the server as stopped, so the destructor's Stop after an explicit one returns at
        // once.
        m_listen = -1;
        m_thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int Requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A path not asked for yet is inserted with a count of 0, which is why this method is not
        // const.
        return m_counts[path];
    }

private:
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
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        // With no space found, npos + 1 wraps to 0, which the next line takes as failure. For "GET
        // /a HTTP/1.1" start is 4 and end is 6, giving "/a".
        const size_t start = request.find(' ') + 1, end = request.find(' ', start);
        return start > 0 && end != std::string::npos ? request.substr(start, end - start) : "";
    }
    std::string Answer(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[path];
        const auto page = m_pages.find(path);
        const std::string status = page != m_pages.end() ? "200 OK" : "404 Not Found";
        const std::string body = page != m_pages.end() ? page->second : "";
        // Serve sends one response per connection, hence "Connection: close".
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    std::map<std::string, std::string> m_pages;
    std::map<std::string, int> m_counts;
    std::mutex m_mutex;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

}  // namespace testserver
