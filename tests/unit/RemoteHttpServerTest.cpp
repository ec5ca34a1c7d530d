// The HTTP control's server on loopback with a fake display: raw HTTP from a
// thread of the test's own while the main loop serves, as the program's
// does. The token, the endpoints, a picture that comes later, bodies over
// the limit, the failure limit with a clock the test moves, HTTPS with a
// certificate made for the test, and the log lines.
#include "common/FakeControlTarget.h"
#include "common/LogCapture.h"
#include "desktop/RemoteHttpServer.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

using desktop::HttpSettings;
using desktop::RemoteHttp;
using testcontrol::FakeTarget;
using testcontrol::WhileServing;

namespace {

const std::string kToken = "correct-horse-battery-staple";

class Display : public desktop::RemoteTarget {
public:
    FakeTarget screen;
    int ScreenCount() const override { return 1; }
    desktop::ControlTarget& Screen(int) override { return screen; }
    std::string MetricsText() const override { return "tabcarousel_paused 0\n"; }
};

struct Answer {
    int status = 0;
    std::string head;  // the status line and headers
    std::string body;
    bool reset = false;  // the server ended the connection before an answer
    std::string Header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const size_t at = head.find(key);
        if (at == std::string::npos) return std::string();
        const size_t start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

Answer Parse(const std::string& text) {
    Answer answer;
    const size_t end = text.find("\r\n\r\n");
    if (text.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) {
        answer.reset = true;
        return answer;
    }
    answer.status = std::stoi(text.substr(9, 3));
    answer.head = text.substr(0, end + 2);
    answer.body = text.substr(end + 4);
    return answer;
}

gboolean AcceptCertificate(GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags, gpointer) { return TRUE; }

// The certificate the test made: trusted by the test alone.
void TrustTestCertificate(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
                          gpointer) {
    if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING)
        g_signal_connect(connection, "accept-certificate", G_CALLBACK(AcceptCertificate), nullptr);
}

// One exchange on a connection of its own, from `from` (a loopback address),
// plain or over TLS; the request is sent as it is, then `extra` bytes of
// body (for bodies too large to hold), and the answer read to its end.
Answer Exchange(int port, const std::string& request, bool tls = false, const std::string& from = "127.0.0.1",
                size_t extra = 0) {
    GSocketClient* client = g_socket_client_new();
    GInetAddress* local = g_inet_address_new_from_string(from.c_str());
    GSocketAddress* bind = g_inet_socket_address_new(local, 0);
    g_socket_client_set_local_address(client, bind);
    g_socket_client_set_tls(client, tls);
    g_signal_connect(client, "event", G_CALLBACK(TrustTestCertificate), nullptr);
    GSocketConnection* connection =
        g_socket_client_connect_to_host(client, "127.0.0.1", guint16(port), nullptr, nullptr);
    Answer answer;
    if (connection) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        bool sent = g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, nullptr);
        const std::string chunk(16384, 'x');
        for (size_t done = 0; sent && done < extra; done += chunk.size())
            sent = g_output_stream_write_all(out, chunk.data(), chunk.size(), nullptr, nullptr, nullptr);
        std::string text;
        char buffer[16384];
        gssize n = 0;
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        while ((n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0)
            text.append(buffer, size_t(n));
        answer = Parse(text);
        g_object_unref(connection);
    } else {
        answer.reset = true;
    }
    g_object_unref(bind);
    g_object_unref(local);
    g_object_unref(client);
    return answer;
}

std::string Request(const std::string& method, const std::string& target, const std::string& token = kToken,
                    const std::string& more = "") {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) text += "Authorization: Bearer " + token + "\r\n";
    return text + more + "\r\n";
}

class RemoteHttpServer : public ::testing::Test {
protected:
    Display display;
    int64_t now = 1000000;
    RemoteHttp server{display, [this] { return now; }};
    int port = 0;

    void SetUp() override {
        ASSERT_TRUE(server.Start({"127.0.0.1:0", kToken, "", "", ""}));
        port = server.Port();
        ASSERT_GT(port, 0);
    }

    Answer Send(const std::string& request, const std::string& from = "127.0.0.1") {
        return WhileServing([&] { return Exchange(port, request, false, from); });
    }
};

}  // namespace

TEST_F(RemoteHttpServer, ThePageNeedsNoTokenAndLetsOnlyItsOwnScriptRun) {
    const Answer page = Send(Request("GET", "/", ""));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<title>Tab Carousel</title>"), std::string::npos);
    EXPECT_NE(page.body.find("sessionStorage"), std::string::npos);
    const std::string policy = page.Header("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'none'; script-src 'sha256-"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(page.Header("X-Frame-Options"), "DENY");
    // Nothing in the page comes from elsewhere.
    for (const char* outside : {"src=\"http", "href=\"http", "@import", "url("})
        EXPECT_EQ(page.body.find(outside), std::string::npos) << outside;
}

TEST_F(RemoteHttpServer, EveryEndpointAnswersAsTheRulesSay) {
    struct Case {
        std::string request;
        int status;
        const char* body;  // a part of it
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {Request("GET", "/api/status", ""), 401, "Authorization: Bearer TOKEN", {}},
        {Request("GET", "/api/status", "wrong-token-wrong-token"), 401, "not accepted", {}},
        {Request("GET", "/api/status"), 200, "\"screen\":1,\"shown\":true", {}},
        {Request("GET", "/metrics"), 200, "tabcarousel_paused 0", {}},
        {Request("POST", "/api/next"), 200, "{\"screen\":1,\"shown\":2}", {"Next"}},
        {Request("POST", "/api/previous?screen=1"), 200, "\"shown\":2", {"Previous"}},
        {Request("POST", "/api/select?site=3"), 200, "", {"Select 2"}},
        {Request("POST", "/api/home"), 200, "", {"Home 1"}},
        {Request("POST", "/api/reload?site=1"), 200, "", {"Reload 0"}},
        {Request("POST", "/api/pause?seconds=90"), 200, "", {"Pause 90"}},
        {Request("POST", "/api/resume"), 200, "", {"Resume"}},
        {Request("POST", "/api/reload-settings"), 200, "", {"ReloadSettings"}},
        {Request("POST", "/api/select?site=4"), 400, "there is no site 4: there are 3 sites\n", {}},
        {Request("POST", "/api/next?screen=2"), 400, "there is no screen 2: there is 1 screen\n", {}},
        {Request("GET", "/api/nothing"), 404, "nothing at /api/nothing", {}},
        {Request("GET", "/api/next"), 405, "does not take GET", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
        display.screen.calls.clear();
        const Answer answer = Send(c.request);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_NE(answer.body.find(c.body), std::string::npos) << answer.body;
        EXPECT_EQ(display.screen.calls, c.calls);
        EXPECT_EQ(answer.Header("Cache-Control"), "no-store");
        if (c.status == 401) {
            EXPECT_EQ(answer.Header("WWW-Authenticate"), "Bearer realm=\"Tab Carousel\"");
        }
        if (c.status == 405) {
            EXPECT_EQ(answer.Header("Allow"), "POST");
        }
    }
}

TEST_F(RemoteHttpServer, TheStatusIsTheCommandLinesJsonWithScreenAndShown) {
    const Answer answer = Send(Request("GET", "/api/status"));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "application/json");
    EXPECT_EQ(answer.body,
              "[{\"site\":1,\"title\":\"News\",\"address\":\"https://news.example/\",\"state\":\"loaded\","
              "\"lastGoodLoad\":1700000000,\"failures\":0,\"nextTry\":null,\"lastFailure\":null,\"screen\":1,"
              "\"shown\":false},{\"site\":2,\"title\":\"Caf\xe9 board\",\"address\":\"http://board.example:8080/\","
              "\"state\":\"waiting to retry\",\"lastGoodLoad\":null,\"failures\":4,\"nextTry\":1700000300,"
              "\"lastFailure\":\"unreachable: Connection refused\",\"screen\":1,\"shown\":true},{\"site\":3,"
              "\"title\":\"Weather\",\"address\":\"file:///srv/weather.html\",\"state\":\"crashed\","
              "\"lastGoodLoad\":1700000100,\"failures\":2,\"nextTry\":1700000160,\"lastFailure\":\"crashed\","
              "\"screen\":1,\"shown\":false}]\n");
}

TEST_F(RemoteHttpServer, AScreenshotIsAnsweredWhenThePictureComes) {
    const Answer picture = Send(Request("GET", "/api/screenshot.png?screen=1"));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.Header("Content-Type"), "image/png");
    EXPECT_EQ(picture.body, display.screen.picture.png);

    display.screen.picture = {"", "No picture came within 2 seconds."};
    const Answer late = Send(Request("GET", "/api/screenshot.png"));
    EXPECT_EQ(late.status, 503);
    EXPECT_EQ(late.body, "No picture came within 2 seconds.\n");
    EXPECT_EQ(display.screen.pictures, 2);
}

TEST_F(RemoteHttpServer, ABusyProgramSaysWhyInOneLine) {
    display.screen.busy = "Tab Carousel is busy (its setup dialog is open)\nsecond line";
    const Answer answer = Send(Request("POST", "/api/next"));
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.body, "Tab Carousel is busy (its setup dialog is open) second line\n");
}

TEST_F(RemoteHttpServer, ABodyOverTheLimitIsRefusedBeforeItIsRead) {
    // Declared: refused as soon as the headers are read.
    const Answer declared = Send(Request("POST", "/api/next", kToken, "Content-Length: 65537\r\n"));
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.body, "a request body may hold at most 64 KB\n");
    // Sent in chunks without end: the connection ends long before 64 MB.
    const Answer endless = WhileServing([&] {
        return Exchange(port, Request("POST", "/api/next", kToken, "Transfer-Encoding: chunked\r\n") + "4000000\r\n",
                        false, "127.0.0.1", 64 * 1024 * 1024);
    });
    EXPECT_TRUE(endless.reset || endless.status == 413);
    // A body that fits is read, and the server answers on.
    const std::string body(64 * 1024, 'x');
    const Answer fits =
        Send(Request("POST", "/api/next", kToken, "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(display.screen.calls, std::vector<std::string>{"Next"});
}

TEST_F(RemoteHttpServer, ElevenRefusedTokensInAMinuteShutOutThatAddressForAMinute) {
    for (int i = 0; i < 11; ++i) EXPECT_EQ(Send(Request("GET", "/api/status", "guess-guess-guess")).status, 401);
    const Answer blocked = Send(Request("GET", "/api/status"));
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.Header("Retry-After"), "60");
    // Another loopback address is another caller.
    EXPECT_EQ(Send(Request("GET", "/api/status"), "127.0.0.2").status, 200);
    now += 60 * 1000;
    EXPECT_EQ(Send(Request("GET", "/api/status")).status, 200);
    const std::string log = testlog::TextSince(0);
    EXPECT_NE(log.find("The HTTP control refuses 127.0.0.1 for a minute"), std::string::npos) << log;
    EXPECT_EQ(log.find(kToken), std::string::npos);
}

TEST(RemoteHttpSettings, WithoutALongEnoughTokenTheControlStaysOffAndTheLogSaysWhy) {
    Display display;
    RemoteHttp server(display);
    EXPECT_FALSE(server.Start({"127.0.0.1:0", "short-token", "", "", ""}));
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(server.Port(), 0);
    const std::string log = testlog::TextSince(0);
    EXPECT_NE(log.find("The HTTP control is off: its Token has 11 characters, fewer than 16."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("short-token"), std::string::npos);
    // Nothing set: off without a word.
    const size_t before = testlog::Mark();
    EXPECT_FALSE(server.Start({}));
    EXPECT_EQ(testlog::Mark(), before);
}

TEST(RemoteHttpSettings, ATokenFileOthersCanReadIsWarnedOf) {
    char folder[] = "/tmp/tc-http-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/TabCarousel.conf";
    ASSERT_TRUE(g_file_set_contents(file.c_str(), "[Remote]\n", -1, nullptr));
    Display display;
    RemoteHttp server(display);
    for (mode_t mode : {0600, 0640, 0644}) {
        SCOPED_TRACE(mode);
        chmod(file.c_str(), mode);
        const size_t before = testlog::Mark();
        ASSERT_TRUE(server.Start({"127.0.0.1:0", kToken, "", "", file}));
        const std::string said = testlog::TextSince(before);
        EXPECT_EQ(said.find("can be read by other users") != std::string::npos, mode == 0644) << said;
        EXPECT_NE(said.find("The HTTP control listens on http://127.0.0.1:"), std::string::npos) << said;
    }
    g_unlink(file.c_str());
    g_rmdir(folder);
}

TEST(RemoteHttpSettings, AnAddressBeyondThisMachineWithoutHttpsIsWarnedOf) {
    Display display;
    RemoteHttp server(display);
    const size_t before = testlog::Mark();
    ASSERT_TRUE(server.Start({"0.0.0.0:0", kToken, "", "", ""}));
    EXPECT_NE(testlog::TextSince(before).find("without HTTPS"), std::string::npos);
}

TEST(RemoteHttpSettings, AnAddressInUseLeavesTheControlOffAndSaysSo) {
    Display display;
    RemoteHttp first(display), second(display);
    ASSERT_TRUE(first.Start({"127.0.0.1:0", kToken, "", "", ""}));
    const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
    EXPECT_FALSE(second.Start({taken, kToken, "", "", ""}));
    EXPECT_NE(testlog::TextSince(0).find("The HTTP control is off: it cannot listen on " + taken), std::string::npos);
}

TEST(RemoteHttpSettings, WithACertificateItAnswersOverHttpsOnly) {
    char folder[] = "/tmp/tc-https-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string cert = std::string(folder) + "/cert.pem", key = std::string(folder) + "/key.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key +
                             "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Display display;
    RemoteHttp server(display);
    const size_t before = testlog::Mark();
    ASSERT_TRUE(server.Start({"127.0.0.1:0", kToken, cert, key, ""}));
    EXPECT_NE(testlog::TextSince(before).find("listens on https://127.0.0.1:"), std::string::npos);
    const int port = server.Port();
    const Answer secure = WhileServing([&] { return Exchange(port, Request("GET", "/api/status"), true); });
    EXPECT_EQ(secure.status, 200);
    EXPECT_NE(secure.body.find("\"title\":\"News\""), std::string::npos);
    const Answer plain = WhileServing([&] { return Exchange(port, Request("GET", "/api/status"), false); });
    EXPECT_NE(plain.status, 200);

    // A key that does not read: off, not plain HTTP.
    ASSERT_TRUE(g_file_set_contents(key.c_str(), "not a key", -1, nullptr));
    EXPECT_FALSE(server.Start({"127.0.0.1:0", kToken, cert, key, ""}));
    EXPECT_NE(testlog::TextSince(0).find("its Certificate and Key cannot be read"), std::string::npos);
    for (const std::string& file : {cert, key}) g_unlink(file.c_str());
    g_rmdir(folder);
}
