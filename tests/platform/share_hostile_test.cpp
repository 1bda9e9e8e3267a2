// The live show's server against hostile clients, on loopback: each case
// is the smallest attack that used to lock people out, run against the
// real server, with a real page load or remote beside it. Attackers come
// from addresses of their own in 127.0.0.0/8, as another machine would.
// Plain sockets and poll throughout, so that every wait has an end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "keys.h"
#include "share/guard.h"
#include "share/share.h"
#include "share/stream.h"

using namespace con::share;
using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

namespace {

// ---- plain sockets ------------------------------------------------------------

// A connection to ip:port from the address from (port 0: any); -1 when
// it cannot be made.
int dial(const char *from, const char *ip, uint16_t port) {
    bool v6 = strchr(ip, ':') != nullptr;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (from) {
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, from, &me.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&me), sizeof me) != 0) {
            close(fd);
            return -1;
        }
    }
    int rc;
    if (v6) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        inet_pton(AF_INET6, ip, &to.sin6_addr);
        rc = connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, ip, &to.sin_addr);
        rc = connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int dial(const char *from) { return dial(from, "127.0.0.1", port()); }

bool sendall(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t k = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (k <= 0) return false;
        s.remove_prefix(static_cast<size_t>(k));
    }
    return true;
}

// What a peer sent until it closed, reset, or the time ran out.
struct ending {
    std::string bytes;
    bool closed = false, reset = false;
};

// Reads what arrives within the time; until stop has been read, when given.
ending readfor(int fd, milliseconds limit, std::string_view stop = {}) {
    ending e;
    auto end = steady::now() + limit;
    while (steady::now() < end) {
        if (!stop.empty() && e.bytes.find(stop) != std::string::npos) break;
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<milliseconds>(end - steady::now()).count());
        if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
        char b[8192];
        ssize_t k = recv(fd, b, sizeof b, 0);
        if (k > 0) {
            e.bytes.append(b, static_cast<size_t>(k));
            continue;
        }
        if (k == 0) e.closed = true;
        else e.reset = errno == ECONNRESET;
        if (k < 0 && !e.reset) e.closed = true;
        break;
    }
    return e;
}

std::string statusof(const std::string &answer) {
    return answer.substr(0, answer.find("\r\n"));
}

std::string host() { return "127.0.0.1:" + std::to_string(port()); }

// An HTTP request's first line of answer ("" for none).
std::string get(const char *from, const std::string &path = "/", const std::string &hostname = host()) {
    int fd = dial(from);
    if (fd < 0) return "";
    sendall(fd, "GET " + path + " HTTP/1.1\r\nHost: " + hostname + "\r\n\r\n");
    ending e = readfor(fd, milliseconds(10000), "\r\n");
    close(fd);
    return statusof(e.bytes);
}

const char WSHEAD[] = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

// A client's WebSocket frame, masked with zeros.
std::string frame(int opcode, bool fin, std::string_view payload) {
    std::string f;
    f += static_cast<char>((fin ? 0x80 : 0) | opcode);
    size_t n = payload.size();
    if (n < 126) {
        f += static_cast<char>(0x80 | n);
    } else {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    }
    f.append(4, '\0');
    f.append(payload);
    return f;
}

struct rawws {
    int fd = -1;
    std::string status, rest;
    rawws() = default;
    rawws(const rawws &) = delete;
    rawws(rawws &&o) noexcept : fd(o.fd), status(std::move(o.status)), rest(std::move(o.rest)) { o.fd = -1; }
    ~rawws() {
        if (fd >= 0) close(fd);
    }
    // the upgrade's answer: "101" when open
    bool open(const char *from, const std::string &path, const std::string &hostname = host(),
              const std::string &origin = "") {
        fd = dial(from);
        if (fd < 0) return false;
        std::string req = "GET " + path + " HTTP/1.1\r\nHost: " + hostname + "\r\n" + WSHEAD;
        if (!origin.empty()) req += "Origin: " + origin + "\r\n";
        sendall(fd, req + "\r\n");
        ending e = readfor(fd, milliseconds(10000), "\r\n\r\n");
        std::string line = statusof(e.bytes);
        status = line.size() >= 12 ? line.substr(9, 3) : "none";
        rest = e.bytes.substr(std::min(e.bytes.size(), e.bytes.find("\r\n\r\n") + 4));
        return status == "101";
    }
    bool send(std::string_view text) { return sendall(fd, frame(1, true, text)); }
    // until the server closes: true when it did within the time
    bool closedwithin(milliseconds limit) {
        ending e = readfor(fd, limit);
        return e.closed || e.reset;
    }
    // until the server's close frame or its close, when nothing else comes
    bool answeredwithin(milliseconds limit) {
        ending e = readfor(fd, limit, "\x88");
        return e.closed || e.reset || e.bytes.find('\x88') != std::string::npos;
    }
};

struct hostile : ::testing::Test {
    unsigned char cells[con::VIDBYTES] = {};

    void begin(std::vector<std::string> hosts = {}) {
        settings s;
        s.token = "secret-token-of-the-tests";
        s.hosts = std::move(hosts);
        std::string error;
        ASSERT_TRUE(start(s, error)) << error;
        for (int i = 0; i < con::VIDBYTES; i += 2) {
            cells[i] = 'A';
            cells[i + 1] = 0x1E;
        }
        con::frame f{cells, 1, 1, false, true, false, 0};
        f.name = "/show/INTRO.DEB";
        publish(f);
    }
    void TearDown() override { stop(); }

    // the remote, as the real page: in, the token, a key
    void remoteworks(const char *from) {
        rawws r;
        ASSERT_TRUE(r.open(from, "/live/remote")) << r.status;
        ASSERT_TRUE(r.send("secret-token-of-the-tests"));
        ending e = readfor(r.fd, milliseconds(10000), "{\"ok\":true}");
        EXPECT_NE(e.bytes.find("{\"ok\":true}"), std::string::npos) << "the remote was not let in";
        ASSERT_TRUE(r.send("next"));
        std::vector<uint16_t> got;
        for (int i = 0; i < 500 && got.empty(); i++) {
            takekeys(got);
            usleep(10000);
        }
        EXPECT_EQ(got, std::vector<uint16_t>{KF6});
    }
};

// As many connections as the test makes at once.
void enoughdescriptors() {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
}

} // namespace

// 256 half-sent requests from one client: the server used to reset every
// new connection while they waited.
TEST_F(hostile, HalfRequestsLeavePagesToOthers) {
    begin();
    std::vector<int> half;
    for (int i = 0; i < 256; i++) {
        int fd = dial("127.0.0.2");
        ASSERT_GE(fd, 0);
        sendall(fd, "GET / HT");
        half.push_back(fd);
    }
    // while they hang, pages load
    for (int i = 0; i < 8; i++) EXPECT_EQ(get("127.0.0.1"), "HTTP/1.1 200 OK") << "load " << i;
    // and the half requests are each answered 503 or let go soon, none reset
    int refused = 0, dropped = 0;
    for (int fd : half) {
        ending e = readfor(fd, milliseconds(10000));
        EXPECT_FALSE(e.reset);
        if (statusof(e.bytes) == "HTTP/1.1 503 Service Unavailable") refused++;
        else if (e.bytes.empty() && e.closed) dropped++;
        close(fd);
    }
    EXPECT_EQ(dropped, UNFINISHEDPERADDRESS);
    EXPECT_EQ(refused, 256 - UNFINISHEDPERADDRESS);
    // the address itself is not shut out afterwards
    EXPECT_EQ(get("127.0.0.2"), "HTTP/1.1 200 OK");
}

// 32 sockets on /live/remote that never send the token: they used to hold
// every control place, so that the real remote was answered 503.
TEST_F(hostile, TokenlessSocketsLeaveTheControlsToTheToken) {
    begin();
    std::vector<rawws> silent;
    for (int a = 1; a <= 8; a++) {
        std::string from = "127.0.1." + std::to_string(a);
        for (int i = 0; i < TOKENWAITPERADDRESS; i++) {
            silent.emplace_back();
            EXPECT_TRUE(silent.back().open(from.c_str(), "/live/remote")) << from << ": " << silent.back().status;
        }
    }
    // one more from the same address waits with none: 503, not a reset
    rawws extra;
    EXPECT_FALSE(extra.open("127.0.1.1", "/live/remote"));
    EXPECT_EQ(extra.status, "503");
    remoteworks("127.0.0.1");
    // and the silent ones are let go in a moment
    for (rawws &s : silent) EXPECT_TRUE(s.closedwithin(milliseconds(10000)));
}

// 1,500 connections at once from one client: 1,244 used to be reset.
TEST_F(hostile, ACrowdAtOnceIsAnswered503NotReset) {
    enoughdescriptors();
    begin();
    constexpr int CROWD = 1500;
    std::vector<int> fds;
    for (int i = 0; i < CROWD; i++) {
        int fd = dial("127.0.0.4");
        ASSERT_GE(fd, 0) << "connection " << i << ": " << strerror(errno);
        fds.push_back(fd);
    }
    for (int fd : fds) sendall(fd, "GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    // a page loads from elsewhere while they are answered
    EXPECT_EQ(get("127.0.0.1"), "HTTP/1.1 200 OK");
    int ok = 0, busy = 0, resets = 0, other = 0;
    for (int fd : fds) {
        ending e = readfor(fd, milliseconds(10000));
        std::string s = statusof(e.bytes);
        if (e.reset) resets++;
        else if (s == "HTTP/1.1 200 OK") ok++;
        else if (s == "HTTP/1.1 503 Service Unavailable") busy++;
        else other++;
        close(fd);
    }
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(ok + busy, CROWD);
    EXPECT_GT(busy, 0);
    EXPECT_GT(ok, 0);
}

// An audience socket that sends and sends: it used to be read for ever,
// a core busy with each.
TEST_F(hostile, FloodsAreClosed) {
    begin();
    const struct {
        const char *label;
        std::string first, again;
    } floods[] = {
        {"1 KB messages", "", frame(1, true, std::string(1024, 'x'))},
        {"empty continuation frames", frame(1, false, ""), frame(0, false, "")},
        {"pings", "", frame(9, true, "")},
        {"short messages", "", frame(1, true, "next")},
    };
    int n = 0;
    for (const auto &f : floods) {
        std::string from = "127.0.2." + std::to_string(++n);
        rawws w;
        ASSERT_TRUE(w.open(from.c_str(), "/live")) << f.label;
        if (!f.first.empty()) sendall(w.fd, f.first);
        // a million at most, for 20 s at most: sent while the server takes them
        bool closed = false;
        auto end = steady::now() + std::chrono::seconds(20);
        for (int i = 0; i < 1000000 && !closed && steady::now() < end; i++) {
            pollfd p{w.fd, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                char b[65536];
                ssize_t k = recv(w.fd, b, sizeof b, MSG_DONTWAIT);
                if (k == 0 || (k < 0 && errno != EAGAIN)) closed = true;
            }
            if (!closed && (p.revents & POLLOUT) && send(w.fd, f.again.data(), f.again.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN)
                closed = true;
        }
        EXPECT_TRUE(closed) << f.label << " were taken for 20 s";
    }
    // a page that sends as pages do stays, and the server serves on
    rawws calm;
    ASSERT_TRUE(calm.open("127.0.0.1", "/live"));
    EXPECT_EQ(get("127.0.0.1"), "HTTP/1.1 200 OK");
    EXPECT_FALSE(calm.closedwithin(milliseconds(300)));
}

// Wrong tokens: 32 guesses at once from one address used to be answered
// together; and guesses from many addresses were not slowed at all.
TEST_F(hostile, WrongTokensAreSlowedForAnAddressAndForAll) {
    begin();
    auto guess = [](const char *from, std::vector<rawws> &into) {
        into.emplace_back();
        bool in = into.back().open(from, "/live/remote");
        if (in) into.back().send("a-wrong-guess-at-it");
        return in;
    };
    auto lastanswer = [](std::vector<rawws> &ws) {
        auto start = steady::now();
        for (rawws &w : ws) EXPECT_TRUE(w.answeredwithin(milliseconds(20000)));
        return std::chrono::duration_cast<milliseconds>(steady::now() - start);
    };
    // at once from one address: a few are taken, one after another
    std::vector<rawws> one;
    int taken = 0;
    for (int i = 0; i < 32; i++) taken += guess("127.0.3.1", one);
    // (the first is looked at at once, and its place freed)
    EXPECT_GE(taken, TOKENWAITPERADDRESS);
    EXPECT_LE(taken, TOKENWAITPERADDRESS + 2);
    for (rawws &w : one) {
        if (w.status != "101") {
            EXPECT_EQ(w.status, "503");
        }
    }
    milliseconds spread = lastanswer(one);
    EXPECT_GE(spread.count(), 900) << "four guesses at once were all answered at once";

    // one guess from each of many addresses: once there have been a few,
    // the guesses of all of them wait their turn
    for (int a = 1; a <= 8; a++) {
        std::vector<rawws> single;
        std::string from = "127.0.4." + std::to_string(a);
        ASSERT_TRUE(guess(from.c_str(), single));
        lastanswer(single);
    }
    std::vector<rawws> many;
    for (int a = 1; a <= 10; a++) {
        std::string from = "127.0.5." + std::to_string(a);
        ASSERT_TRUE(guess(from.c_str(), many));
    }
    spread = lastanswer(many);
    EXPECT_GE(spread.count(), 800) << "ten addresses' guesses were answered together";
    // the right token still gets in
    remoteworks("127.0.6.1");
}

// Which Host and Origin a page may come with, on the wire: a name another
// site points at the server (DNS rebinding) is refused, a TLS proxy's
// https origin is taken.
TEST_F(hostile, HostsAndOrigins) {
    begin({"show.example"});
    std::string p = std::to_string(port());
    const struct {
        const char *path;
        std::string hostname, origin;
        const char *status;
    } cases[] = {
        {"/live", "127.0.0.1:" + p, "http://127.0.0.1:" + p, "101"},
        {"/live", "localhost:" + p, "http://localhost:" + p, "101"},
        {"/live", "127.0.0.1:" + p, "https://127.0.0.1:" + p, "101"},
        {"/live", "show.example", "https://show.example", "101"},
        {"/live/remote", "show.example", "https://show.example", "101"},
        {"/live", "evil.example:" + p, "http://evil.example:" + p, "403"},
        {"/live/presenter", "evil.example:" + p, "http://evil.example:" + p, "403"},
        {"/live", "evil.example:" + p, "", "403"},
        {"/live", "show.example", "https://evil.example", "403"},
        {"/live", "[2001:db8::7]:" + p, "http://[2001:db8::7]:" + p, "403"},
    };
    for (const auto &c : cases) {
        rawws w;
        w.open("127.0.0.1", c.path, c.hostname, c.origin);
        EXPECT_EQ(w.status, c.status) << c.path << " Host " << c.hostname << " Origin " << c.origin;
    }
    EXPECT_EQ(get("127.0.0.1", "/", "evil.example:" + p), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(get("127.0.0.1", "/presenter", "evil.example:" + p), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(get("127.0.0.1", "/", "show.example"), "HTTP/1.1 200 OK");
    EXPECT_EQ(get("127.0.0.1", "/", "localhost:" + p), "HTTP/1.1 200 OK");
}

// The show's end closes every page's socket with the reason to show.
TEST_F(hostile, TheEndIsSaid) {
    begin();
    rawws a;
    ASSERT_TRUE(a.open("127.0.0.1", "/live"));
    readfor(a.fd, milliseconds(200));
    stop();
    ending e = readfor(a.fd, milliseconds(5000));
    EXPECT_TRUE(e.closed || e.reset);
    // the close frame: 1001 and the words
    std::string close = std::string("\x88", 1);
    size_t at = e.bytes.rfind(close);
    ASSERT_NE(at, std::string::npos) << "no close frame";
    EXPECT_EQ(e.bytes.substr(at + 2, 2), std::string("\x03\xE9", 2));
    EXPECT_EQ(e.bytes.substr(at + 4), "the show has ended");
}

// 0.0.0.0 and [::] are printed as the addresses people can use, loopback
// last; [::] takes IPv4 clients too, and the names it prints are names it
// answers to.
TEST(ShareStart, EveryAddressIsPrinted) {
    for (const char *any : {"0.0.0.0", "::"}) {
        settings s;
        s.address = any;
        s.token = "secret-token-of-the-tests";
        std::string error;
        if (!start(s, error)) {
            ADD_FAILURE() << any << ": " << error;
            continue;
        }
        std::string p = ":" + std::to_string(port());
        std::vector<std::string> audience, all = urls();
        for (const std::string &u : all)
            if (u.rfind("audience: http://", 0) == 0) audience.push_back(u.substr(17, u.size() - 18));
        ASSERT_FALSE(audience.empty());
        EXPECT_EQ(all.size(), 3 * audience.size());
        EXPECT_EQ(audience.back(), (strcmp(any, "::") ? "127.0.0.1" : "[::1]") + p) << any;
        for (const std::string &h : audience) {
            EXPECT_EQ(h.find("0.0.0.0"), std::string::npos) << h;
            EXPECT_EQ(h.find("[::]"), std::string::npos) << h;
            EXPECT_EQ(h.find("[fe80"), std::string::npos) << h;
            if (strcmp(any, "0.0.0.0") == 0) {
                EXPECT_EQ(h.find('['), std::string::npos) << h;
            }
            // asked through loopback with the printed name as its Host
            EXPECT_EQ(get(nullptr, "/", h), "HTTP/1.1 200 OK") << any << ": " << h;
        }
        if (strcmp(any, "::") == 0) {
            int fd = dial(nullptr, "::1", port());
            EXPECT_GE(fd, 0);
            if (fd >= 0) close(fd);
        }
        EXPECT_EQ(get(nullptr, "/", "evil.example" + p), "HTTP/1.1 403 Forbidden");
        stop();
    }
}
