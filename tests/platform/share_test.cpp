// The live show's server pieces: the stream's messages, the token and
// origin rules, the address, and the server itself on a loopback port of
// the system's choosing, fed frames as the terminal host feeds them.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "keys.h"
#include "share/guard.h"
#include "share/share.h"
#include "share/stream.h"

using namespace con::share;

namespace {

// Draws on the caller's generator, so a fixed seed gives the same screens on each run. Names run
// from PAIR0 to PAIR99 and so differ in length too.
screenstate randomscreen(std::mt19937 &rng) {
    screenstate s;
    for (unsigned char &c : s.cells) c = static_cast<unsigned char>(rng());
    s.blink = rng() & 1;
    s.mono = rng() & 1;
    s.top = static_cast<int>(rng() % 4000);
    s.name = "PAIR" + std::to_string(rng() % 100);
    return s;
}

bool same(const screenstate &a, const screenstate &b) {
    return memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.blink == b.blink && a.mono == b.mono &&
           a.top == b.top && a.name == b.name;
}

} // namespace

TEST(ShareStream, FullAndDeltasRoundTrip) {
    std::mt19937 rng(21);
    // sent is the sender's last screen; got, seq and have are the receiver's state, which apply
    // updates. The two sides must stay in step, since a delta describes only the difference
    // between them.
    screenstate sent = randomscreen(rng), got;
    uint32_t seq = 0;
    bool have = false;
    ASSERT_TRUE(apply(encodefull(7, sent), got, seq, have));
    EXPECT_TRUE(same(sent, got));
    EXPECT_EQ(seq, 7u);
    // changes of every size: none, one byte, scattered, runs, all of it
    for (int round = 0; round < 200; round++) {
        screenstate next = sent;
        int kind = round % 5;
        // XOR with 0xFF changes the byte whatever it held, where a random value could equal the
        // old one.
        if (kind == 1) next.cells[rng() % con::VIDBYTES] ^= 0xFF;
        if (kind == 2)
            for (int i = 0; i < 50; i++) next.cells[rng() % con::VIDBYTES] = static_cast<unsigned char>(rng());
        // The start is at most 2999, so the last byte written is 2999 + 899 = 3898.
        if (kind == 3) memset(next.cells + rng() % 3000, static_cast<int>(rng() & 0xFF), 900);
        if (kind == 4) next = randomscreen(rng);
        // top is redrawn in the unchanged round too, and the size check for kind 0 then shows that
        // it travels in the header and not as a run of cells.
        next.top = static_cast<int>(rng() % 100);
        std::string m = encodedelta(seq + 1, sent, next);
        ASSERT_TRUE(apply(m, got, seq, have)) << "round " << round;
        ASSERT_TRUE(same(next, got)) << "round " << round;
        if (kind == 0) {
            EXPECT_EQ(m.size(), HEADER + next.name.size());
        }
        // One changed byte may cost at most 5 bytes beyond the header and the name: with the name
        // PAIR42 the limit is HEADER + 6 + 5.
        if (kind == 1) {
            EXPECT_LE(m.size(), HEADER + next.name.size() + 5);
        }
        sent = next;
    }
}

TEST(ShareStream, DeltaAfterAGapWaitsForAFullFrame) {
    std::mt19937 rng(5);
    screenstate a = randomscreen(rng), b = randomscreen(rng), got;
    // seq 0 makes delta 1 look like the next in line, so have is what tells apply that there is no
    // screen to build on.
    uint32_t seq = 0;
    bool have = false;
    // nothing to apply a delta to yet
    EXPECT_FALSE(apply(encodedelta(1, a, b), got, seq, have));
    EXPECT_FALSE(have);
    ASSERT_TRUE(apply(encodefull(1, a), got, seq, have));
    // one skipped: the screen stays as it was
    EXPECT_FALSE(apply(encodedelta(3, a, b), got, seq, have));
    EXPECT_TRUE(same(got, a));
    // A full frame needs no predecessor: number 3 is taken straight after 1, which is how a
    // receiver recovers from a gap.
    EXPECT_TRUE(apply(encodefull(3, b), got, seq, have));
    EXPECT_TRUE(same(got, b));
}

TEST(ShareStream, MalformedMessagesChangeNothing) {
    std::mt19937 rng(9);
    screenstate a = randomscreen(rng), b = randomscreen(rng), got;
    uint32_t seq = 0;
    bool have = false;
    ASSERT_TRUE(apply(encodefull(1, a), got, seq, have));
    // Both are numbered 2, the next after 1, so a refusal comes from the damage and not from a
    // gap.
    std::string full = encodefull(2, b), delta = encodedelta(2, a, b);
    std::string badversion = full;
    badversion[1] = 2;
    std::string badkind = full;
    badkind[0] = 'X';
    // Keeps the delta's header and name and puts a hand-made run in place of its own. The length 4
    // is given because the string holds a zero byte, where the constructor would otherwise stop.
    std::string runpast = delta.substr(0, HEADER + b.name.size()) + std::string("\xA0\x0F\x20\x00", 4) + "x";
    const std::string cases[] = {"", "F", full.substr(0, full.size() - 1), full + "x", badversion, badkind,
                                 delta.substr(0, delta.size() - 1), runpast};
    for (const std::string &m : cases) {
        EXPECT_FALSE(apply(m, got, seq, have)) << m.size() << " bytes";
        EXPECT_TRUE(same(got, a));
        EXPECT_EQ(seq, 1u);
    }
}

TEST(ShareRules, TokensCompareWhole) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false}, {"ab", "abc", false},
                 {"", "", true},       {"", "a", false},      {"abc", "ABC", false}};
    for (const auto &c : cases) EXPECT_EQ(sametoken(c.a, c.b), c.same) << c.a << " / " << c.b;
    std::string t = newtoken(), u = newtoken();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(t, u);
    EXPECT_TRUE(validtoken(t));
    for (const char *bad : {"", "a b", "a#b", "a/b", "\xC3\xA9"}) EXPECT_FALSE(validtoken(bad)) << bad;
    EXPECT_FALSE(validtoken(std::string(129, 'a')));
    EXPECT_TRUE(validtoken(std::string(128, 'a')));
    EXPECT_TRUE(validtoken("Az09-._~Az09-._~"));
    // too short to be out of reach of guessing
    EXPECT_FALSE(validtoken("Az09-._~Az09-._"));
    EXPECT_FALSE(validtoken("x"));
}

// The Origin of a page is the request's own Host, over http or (behind a
// TLS proxy) https, the port the scheme's default where not written.
TEST(ShareRules, OriginIsTheRequestsOwnHost) {
    const struct {
        const char *origin, *host;
        bool ok;
    } cases[] = {
        {"", "127.0.0.1:8080", true}, // not a browser
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"http://LOCALHOST:8080", "localhost:8080", true}, // host names are case-blind
        {"https://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"https://show.example", "show.example", true}, // a TLS proxy in front
        {"https://show.example", "show.example:443", true},
        {"http://show.example", "show.example:80", true},
        {"http://[::1]:8080", "[::1]:8080", true},
        {"http://127.0.0.1:8081", "127.0.0.1:8080", false}, // another port is another origin
        {"http://show.example", "show.example:443", false},
        {"https://show.example:8443", "show.example", false},
        {"ftp://127.0.0.1:8080", "127.0.0.1:8080", false},
        {"http://evil.example", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080", false},
        {"http://me@127.0.0.1:8080", "127.0.0.1:8080", false},
        {"null", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080", "", false},
        {"http://[::1]:8080", "::1:8080", false},
    };
    for (const auto &c : cases) EXPECT_EQ(sameorigin(c.origin, c.host), c.ok) << c.origin << " on " << c.host;
}

// The Host names a server answers to: a name another site could point at
// the server (DNS rebinding) is refused.
TEST(ShareRules, HostNames) {
    hostrules onloopback = makehostrules("127.0.0.1", {"Show.Example"});
    EXPECT_TRUE(onloopback.loopbackonly);
    hostrules elsewhere{false, {"show.example"}, {"2001:db8::7"}};
    const struct {
        const char *host;
        bool loopback, other;
    } cases[] = {
        {"127.0.0.1:8080", true, true},
        {"127.0.0.2:8080", true, true},
        {"localhost:8080", true, true},
        {"LOCALHOST.", true, true},
        {"[::1]:8080", true, true},
        {"show.example:8080", true, true}, // --share-host
        {"SHOW.EXAMPLE", true, true},
        {"[2001:db8::7]:8080", false, true}, // the machine's own, off loopback only
        {"[2001:0db8:0::7]", false, true},
        {"evil.example:8080", false, false},
        {"127.0.0.1.evil.example", false, false},
        {"localhost.evil.example", false, false},
        {"[2001:db8::8]:8080", false, false},
        {"2001:db8::7", false, false}, // IPv6 without brackets
        {"[127.0.0.1]", false, false}, // IPv4 in brackets
        {"[show.example]", false, false},
        {"", false, false},
        {":8080", false, false},
        {"127.0.0.1:99999", false, false},
        {"127.0.0.1:80x", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(allowedhost(c.host, onloopback), c.loopback) << c.host << " on loopback";
        EXPECT_EQ(allowedhost(c.host, elsewhere), c.other) << c.host << " elsewhere";
    }
    for (const char *good : {"show.example", "a", "127.0.0.1", "2001:db8::1", "x-y.example."})
        EXPECT_TRUE(validhostname(good)) << good;
    for (const char *bad : {"", "a b", "a/b", "-a", ".a", "a:80", "[::1]", "a_b"}) EXPECT_FALSE(validhostname(bad)) << bad;
}

TEST(ShareRules, TextForThePagesIsUtf8) {
    const struct {
        std::string in;
        bool cut;
        std::string out;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", false, "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"caf\xE9", false, "caf\xEF\xBF\xBD"}, // Latin-1
        {"caf\xE9!", false, "caf\xEF\xBF\xBD!"},
        {"a\x80\xBF" "b", false, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"}, // stray continuations
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
        {"\xE2\x9C" "x", false, "\xEF\xBF\xBD" "x"}, // a sequence broken off
        {"ok \xE2\x9C", true, "ok "},                // cut inside a character
        {"ok \xE2\x9C", false, "ok \xEF\xBF\xBD"},
        {"ok \xF0\x9F\x98", true, "ok "},
        {"ok \xFF", true, "ok \xEF\xBF\xBD"}, // no character starts so
        {std::string("nul\0x", 5), false, std::string("nul\0x", 5)},
    };
    for (const auto &c : cases) EXPECT_EQ(validutf8(c.in, c.cut), c.out) << c.in;
}

// A null address marks text that must be refused. 65536 is one past what uint16_t holds and would
// wrap to 0; an IPv6 address needs brackets, since in ::1:80 the port cannot be told from the
// address.
TEST(ShareRules, Addresses) {
    const struct {
        const char *text, *address;
        int port;
    } cases[] = {{"8080", "127.0.0.1", 8080},       {"0.0.0.0:80", "0.0.0.0", 80},
                 {"[::1]:9000", "::1", 9000},       {"[::]:1", "::", 1},
                 {"127.0.0.2:65535", "127.0.0.2", 65535},
                 {"", nullptr, 0},                  {"0", nullptr, 0},
                 {"65536", nullptr, 0},             {"80a", nullptr, 0},
                 {"::1:80", nullptr, 0},            {"[::1]80", nullptr, 0},
                 {":80", nullptr, 0},               {"host:", nullptr, 0}};
    for (const auto &c : cases) {
        std::string address, error;
        uint16_t port = 0;
        bool ok = parseaddress(c.text, address, port, error);
        EXPECT_EQ(ok, c.address != nullptr) << c.text;
        if (ok && c.address) {
            EXPECT_EQ(address, c.address) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    EXPECT_EQ(urlhost("::1", 80), "[::1]:80");
    EXPECT_EQ(urlhost("127.0.0.1", 80), "127.0.0.1:80");
}

TEST(ShareRules, RemoteButtons) {
    EXPECT_EQ(remotekey("next"), KF6);
    EXPECT_EQ(remotekey("prev"), KF5);
    EXPECT_EQ(remotekey("pgdn"), KPGDN);
    EXPECT_EQ(remotekey("pgup"), KPGUP);
    EXPECT_EQ(remotekey("blank"), KF7);
    // 0 means no key. The match is exact in case and length, and a real key's name such as F2 is
    // no remote button.
    for (const char *other : {"", "Next", "next ", "esc", "F2"}) EXPECT_EQ(remotekey(other), 0) << other;
}

// ---- the server ----------------------------------------------------------------

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Runs the server inside the test process and talks to it over loopback with blocking calls, so
// ioc is never run. A test calls begin first, as port() is known only after the start; TearDown
// stops the server even when an assertion has ended the test early.
struct server : ::testing::Test {
    net::io_context ioc;
    unsigned char cells[con::VIDBYTES] = {};

    void begin(int maxviewers = 1000) {
        settings s;
        // Port 0 lets the system pick a free port, and port() then reports it, so tests do not
        // collide on a fixed number.
        s.port = 0;
        s.token = "secret";
        s.maxviewers = maxviewers;
        std::string error;
        ASSERT_TRUE(start(s, error)) << error;
        // A frame is published before a client connects, so its first message can be a full
        // screen.
        show('A');
    }
    void TearDown() override { stop(); }

    void show(char fill) {
        // Cells come in pairs, the character at the even offset and its attribute at the odd one;
        // clients find fill at cells[0].
        for (int i = 0; i < con::VIDBYTES; i += 2) {
            cells[i] = static_cast<unsigned char>(fill);
            cells[i + 1] = 0x1E;
        }
        con::frame f{cells, 1, 1, false, true, false, 0};
        f.name = "/show/INTRO.DEB";
        publish(f);
    }

    using wsstream = websocket::stream<tcp::socket>;
    std::unique_ptr<wsstream> open(const std::string &path, std::string origin = "") {
        auto ws = std::make_unique<wsstream>(ioc);
        ws->next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port()));
        // The decorator edits the upgrade request, so it must be set before the handshake; origin
        // is captured by value.
        ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type &r) {
            if (!origin.empty()) r.set(http::field::origin, origin);
        }));
        // Throws beast::system_error when the server answers with anything but an upgrade, which
        // the status check below relies on.
        ws->handshake("127.0.0.1:" + std::to_string(port()), path);
        return ws;
    }

    // the status an upgrade was refused with, 101 when it was not
    int upgrade(const std::string &path, const std::string &origin = "") {
        try {
            open(path, origin);
            return 101;
        } catch (const beast::system_error &) {
            // Beast keeps the response to itself: ask again by hand
        }
        // The second request is plain HTTP with the handshake headers written out, so the refusal
        // can be read as an ordinary response. The server has to refuse both tries alike.
        tcp::socket s(ioc);
        s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port()));
        http::request<http::empty_body> req{http::verb::get, path, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port()));
        req.set(http::field::upgrade, "websocket");
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        req.set(http::field::sec_websocket_version, "13");
        if (!origin.empty()) req.set(http::field::origin, origin);
        http::write(s, req);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        http::read(s, b, res);
        return static_cast<int>(res.result_int());
    }

    // keys the console would take, waiting a moment for them
    std::vector<uint16_t> keys(size_t want) {
        // Polls up to 200 times 5 ms, about one second, and stops once want keys are in. The
        // further 50 ms catch surplus keys, so a result longer than want shows up. keys(0) skips
        // the polling and so checks that nothing arrives in that time.
        std::vector<uint16_t> got;
        for (int i = 0; i < 200 && got.size() < want; i++) {
            takekeys(got);
            if (got.size() < want) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        takekeys(got);
        return got;
    }
};

std::string readmsg(websocket::stream<tcp::socket> &ws) {
    beast::flat_buffer b;
    // read blocks until one whole message is in and throws if the connection closes first.
    ws.read(b);
    return beast::buffers_to_string(b.data());
}

} // namespace

TEST_F(server, AudienceFollowsAndIsCounted) {
    begin(2);
    auto a = open("/live");
    screenstate s;
    uint32_t seq = 0;
    bool have = false;
    ASSERT_TRUE(apply(readmsg(*a), s, seq, have));
    EXPECT_EQ(s.cells[0], 'A');
    EXPECT_EQ(s.name, "INTRO");
    show('B');
    ASSERT_TRUE(apply(readmsg(*a), s, seq, have));
    EXPECT_EQ(s.cells[0], 'B');
    auto b = open("/live");
    EXPECT_EQ(upgrade("/live"), 503);
    // the presenter's and the remote's are not audience
    EXPECT_EQ(upgrade("/live/remote"), 101);
    EXPECT_EQ(viewers(), 2u);
}

TEST_F(server, TheRemoteNeedsTheToken) {
    begin();
    auto bad = open("/live/remote");
    bad->write(net::buffer(std::string("wrong")));
    // Sent without waiting for the verdict: a button right behind a wrong token must not become a
    // key.
    bad->write(net::buffer(std::string("next")));
    beast::flat_buffer buf;
    beast::error_code ec;
    bad->read(buf, ec);
    EXPECT_EQ(ec, websocket::error::closed);
    EXPECT_EQ(bad->reason().code, websocket::close_code::policy_error);
    EXPECT_TRUE(keys(0).empty());

    auto good = open("/live/remote");
    good->write(net::buffer(std::string("secret")));
    EXPECT_EQ(readmsg(*good), "{\"ok\":true}");
    for (const char *b : {"next", "nonsense", "pgdn", "prev", "pgup", "blank"}) good->write(net::buffer(std::string(b)));
    // Six words give five keys in the order sent: nonsense is passed over without closing the
    // connection.
    EXPECT_EQ(keys(5), (std::vector<uint16_t>{KF6, KPGDN, KF5, KPGUP, KF7}));

    // the audience's words are no keys
    auto a = open("/live");
    a->write(net::buffer(std::string("secret")));
    a->write(net::buffer(std::string("next")));
    EXPECT_TRUE(keys(0).empty());
}

TEST_F(server, FailuresSlowAnAddressButDoNotLockItOut) {
    begin();
    for (int i = 0; i < 3; i++) {
        auto bad = open("/live/remote");
        bad->write(net::buffer(std::string("guess") + std::to_string(i)));
        beast::flat_buffer buf;
        beast::error_code ec;
        // Waiting for the close makes sure this failure has been handled before the next
        // connection starts.
        bad->read(buf, ec);
        EXPECT_EQ(bad->reason().code, websocket::close_code::policy_error);
    }
    // the right one still gets in, once its wait is over
    auto good = open("/live/remote");
    good->write(net::buffer(std::string("secret")));
    // The read simply blocks for as long as the server holds the answer back.
    EXPECT_EQ(readmsg(*good), "{\"ok\":true}");
    good->write(net::buffer(std::string("next")));
    EXPECT_EQ(keys(1), std::vector<uint16_t>{KF6});
}

TEST_F(server, OriginsAndPaths) {
    begin();
    std::string own = "http://127.0.0.1:" + std::to_string(port());
    EXPECT_EQ(upgrade("/live", own), 101);
    EXPECT_EQ(upgrade("/live", "http://evil.example"), 403);
    EXPECT_EQ(upgrade("/live/remote", "http://127.0.0.1:1"), 403);
    EXPECT_EQ(upgrade("/elsewhere"), 404);
}

TEST_F(server, LongMessagesClose) {
    begin();
    auto a = open("/live");
    screenstate s;
    uint32_t seq = 0;
    bool have = false;
    ASSERT_TRUE(apply(readmsg(*a), s, seq, have));
    a->write(net::buffer(std::string(MESSAGEMAX, 'x')));
    auto b = open("/live");
    readmsg(*b);
    b->write(net::buffer(std::string(MESSAGEMAX + 1, 'x')));
    beast::flat_buffer buf;
    beast::error_code ec;
    // Screen frames may arrive ahead of the close, so up to ten reads are allowed before the
    // error.
    for (int i = 0; i < 10 && !ec; i++) b->read(buf, ec);
    // closed, with 1009 when the close frame made it before the socket went
    EXPECT_TRUE(ec == websocket::error::closed || ec == net::error::eof) << ec.message();
    if (ec == websocket::error::closed) {
        EXPECT_EQ(b->reason().code, websocket::close_code::too_big);
    }

    // the one within the limit stays
    show('C');
    for (int i = 0; i < 10 && s.cells[0] != 'C'; i++) ASSERT_TRUE(apply(readmsg(*a), s, seq, have));
    EXPECT_EQ(s.cells[0], 'C');
}

TEST_F(server, PagesAndRequests) {
    begin();
    const struct {
        const char *target;
        http::verb verb;
        int status;
        const char *has;
    } cases[] = {{"/", http::verb::get, 200, "/live"},
                 {"/presenter", http::verb::get, 200, "/live/presenter"},
                 {"/remote", http::verb::get, 200, "/live/remote"},
                 {"/remote?x=1", http::verb::get, 200, "/live/remote"},
                 {"/favicon.ico", http::verb::get, 404, ""},
                 {"/../etc/passwd", http::verb::get, 404, ""},
                 {"/", http::verb::post, 405, ""}};
    // The query is ignored when picking the page, as /remote?x=1 shows. An empty has matches at
    // position 0, so for refusals only the status counts.
    for (const auto &c : cases) {
        tcp::socket s(ioc);
        s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port()));
        http::request<http::string_body> req{c.verb, c.target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.prepare_payload();
        http::write(s, req);
        beast::flat_buffer b;
        http::response_parser<http::string_body> res;
        res.body_limit(4 << 20);
        http::read(s, b, res);
        EXPECT_EQ(res.get().result_int(), c.status) << c.target;
        EXPECT_NE(res.get().body().find(c.has), std::string::npos) << c.target;
    }
    // headers past the limit are refused, and the server goes on
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port()));
    std::string big = "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(20000, 'a') + "\r\n\r\n";
    beast::error_code ec;
    // The server may answer and close before the whole request is sent, so errors in writing or
    // reading are tolerated and the status is checked only if a response came through.
    net::write(s, net::buffer(big), ec);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(s, b, res, ec);
    if (!ec) {
        EXPECT_EQ(res.result_int(), 400);
    }
    EXPECT_EQ(upgrade("/live"), 101);
}

TEST(ShareStart, IPv6Loopback) {
    net::io_context ioc;
    beast::error_code ec;
    tcp::acceptor probe(ioc);
    probe.open(tcp::v6(), ec);
    // Binding ::1 is the real check: a system can open IPv6 sockets and still have no such
    // address. Then the test is skipped, not failed.
    if (!ec) probe.bind(tcp::endpoint(net::ip::make_address("::1"), 0), ec);
    if (ec) GTEST_SKIP() << "no IPv6 loopback here: " << ec.message();
    probe.close();
    settings s;
    s.address = "::1";
    s.token = "t";
    std::string error;
    ASSERT_TRUE(start(s, error)) << error;
    EXPECT_EQ(urls()[0], "audience: http://[::1]:" + std::to_string(port()) + "/");
    tcp::socket c(ioc);
    c.connect(tcp::endpoint(net::ip::make_address("::1"), port()), ec);
    EXPECT_FALSE(ec) << ec.message();
    // bound to ::1 alone, not every address
    tcp::socket v4(ioc);
    v4.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port()), ec);
    EXPECT_TRUE(ec);
    stop();
}

TEST(ShareStart, AnAddressTakenIsSaid) {
    net::io_context ioc;
    // Bound and listening for the whole test, so its port is taken when start tries it.
    tcp::acceptor taken(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    settings s;
    s.port = taken.local_endpoint().port();
    s.token = "t";
    std::string error;
    EXPECT_FALSE(start(s, error));
    EXPECT_FALSE(active());
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(s.port) + ": Address already in use");
    s.address = "not-an-address";
    EXPECT_FALSE(start(s, error));
    EXPECT_EQ(error, "not-an-address is not an IP address");
}
