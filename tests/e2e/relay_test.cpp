// A show relayed through NATS: the test's own nats-server on a free
// loopback port, a viewer with --share and --relay in tmux, drift relay
// processes, WebSocket clients on the viewer and on the relays, and a NATS
// subscriber of the test's that sees what goes on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nats/nats.h>

#include "expect.h"
#include "loopback.h"
#include "harness.h"
#include "liveclient.h"
#include "share/stream.h"

using namespace e2e;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using loopback::answers;
using loopback::freeport;

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A process of the test's, outside tmux: its output in a file.
struct proc {
    pid_t pid = -1;
    std::string out;

    void start(const std::vector<std::string> &argv, const std::string &outfile,
               const std::vector<std::pair<std::string, std::string>> &env = {}) {
        out = outfile;
        pid = fork();
        if (pid == 0) {
            int fd = ::open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            int null = ::open("/dev/null", O_RDONLY);
            dup2(null, 0);
            for (auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char *> a;
            for (auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
            a.push_back(nullptr);
            execvp(a[0], a.data());
            _exit(127);
        }
    }
    std::string output() const { return slurp(out); }
    bool says(const std::string &text, ms timeout = PATIENCE) const {
        return waituntil([&] { return output().find(text) != std::string::npos; }, timeout);
    }
    // The exit status, or nothing if it still runs after timeout.
    std::optional<int> wait(ms timeout = PATIENCE) {
        std::optional<int> code;
        waituntil(
            [&] {
                int st = 0;
                if (pid < 0 || waitpid(pid, &st, WNOHANG) != pid) return false;
                pid = -1;
                code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return true;
            },
            timeout);
        return code;
    }
    // SIGTERM, and the status it ends with
    std::optional<int> end() {
        if (pid > 0) kill(pid, SIGTERM);
        return wait(ms(10000));
    }
    void stop(int sig = SIGTERM) {
        if (pid < 0) return;
        kill(pid, sig);
        if (!wait(ms(10000))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~proc() { stop(SIGKILL); }
};

// The test's own nats-server; its credentials in a config file, so that no
// command line holds them.
struct natsd {
    uint16_t port = freeport();
    std::string dir, conf;
    proc p;

    explicit natsd(const std::string &auth = "") {
        char tmpl[] = "/tmp/relaytest.XXXXXX";
        dir = mkdtemp(tmpl);
        conf = dir + "/nats.conf";
        std::ofstream(conf) << auth << "\n";
    }
    ~natsd() {
        p.stop(SIGKILL);
        std::filesystem::remove_all(dir);
    }
    bool start() {
        p.start({"nats-server", "-a", "127.0.0.1", "-p", std::to_string(port), "-c", conf}, dir + "/nats.log");
        return waituntil([&] { return answers(port); });
    }
    void kill() { p.stop(SIGKILL); }
    std::string url(const std::string &subject = "show") const {
        return "nats://127.0.0.1:" + std::to_string(port) + "/" + subject;
    }
    std::string file(const std::string &name, const std::string &text) const {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
};

bool havenats() {
    std::string ignored;
    return runcommand({"sh", "-c", "command -v nats-server"}, &ignored) == 0;
}

using client = liveclient;

// Everything that goes on the NATS server, every subject, as the test's
// own subscriber receives it.
struct wire {
    natsConnection *nc = nullptr;
    natsSubscription *sub = nullptr;
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> seen; // subject, bytes

    static void onmsg(natsConnection *, natsSubscription *, natsMsg *m, void *self) {
        auto *w = static_cast<wire *>(self);
        std::lock_guard<std::mutex> g(w->lock);
        w->seen.emplace_back(natsMsg_GetSubject(m),
                             std::string(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m))));
        natsMsg_Destroy(m);
    }
    bool open(uint16_t port, const std::string &token) {
        natsOptions *o = nullptr;
        natsOptions_Create(&o);
        std::string url = "nats://127.0.0.1:" + std::to_string(port);
        natsOptions_SetURL(o, url.c_str());
        if (!token.empty()) natsOptions_SetToken(o, token.c_str());
        bool ok = natsConnection_Connect(&nc, o) == NATS_OK &&
                  natsConnection_Subscribe(&sub, nc, ">", onmsg, this) == NATS_OK &&
                  natsConnection_FlushTimeout(nc, 5000) == NATS_OK;
        natsOptions_Destroy(o);
        return ok;
    }
    ~wire() {
        if (sub) natsSubscription_Destroy(sub);
        if (nc) natsConnection_Destroy(nc);
    }
    std::vector<std::pair<std::string, std::string>> all() {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
};

uint32_t seqof(const std::string &m) {
    return static_cast<uint32_t>(static_cast<unsigned char>(m[2])) |
           static_cast<uint32_t>(static_cast<unsigned char>(m[3])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(m[4])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(m[5])) << 24;
}

// A GET's or an upgrade's status on a relay.
int statusof(uint16_t port, const std::string &target, bool upgrade) {
    net::io_context ioc;
    tcp::socket s(ioc);
    beast::error_code ec;
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return -1;
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    if (upgrade) {
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::upgrade, "websocket");
        req.set(http::field::sec_websocket_version, "13");
        req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    }
    http::write(s, req, ec);
    beast::flat_buffer b;
    http::response<http::string_body> res;
    http::read(s, b, res, ec);
    return ec ? -1 : static_cast<int>(res.result_int());
}

class relaying : public tmuxtest {
protected:
    void SetUp() override {
        tmuxtest::SetUp();
        if (IsSkipped()) return;
        if (!havenats()) GTEST_SKIP() << "nats-server is not installed";
    }
};

const std::string TOKEN = "relaytoken-7f3a";

std::string samplepath(const char *deb) { return std::string(SAMPLES) + "/" + deb; }

// A viewer sharing on a free port with --relay; its port in share.
launch relayedviewer(const char *binary, uint16_t share, const std::string &url, const std::string &creds) {
    std::vector<std::string> args = {"--share", "127.0.0.1:" + std::to_string(share), "--relay", url};
    if (!creds.empty()) {
        args.push_back("--relay-creds");
        args.push_back(creds);
    }
    args.push_back("*.DEB");
    return run(binary, args);
}

// A relay of the show on a free port.
struct relay {
    uint16_t port = freeport();
    proc p;
    void start(const std::string &url, const std::string &creds, const std::string &out,
               const std::vector<std::pair<std::string, std::string>> &env = {}) {
        std::vector<std::string> argv = {DRIFT, "relay", url, "--share", "127.0.0.1:" + std::to_string(port)};
        if (!creds.empty()) {
            argv.push_back("--relay-creds");
            argv.push_back(creds);
        }
        p.start(argv, out, env);
    }
};

TEST_F(relaying, everyRelaysViewersSeeTheViewersFrames) {
    natsd nats("authorization { token: \"" + TOKEN + "\" }");
    ASSERT_TRUE(nats.start());
    std::string creds = nats.file("creds", TOKEN + "\n");
    wire onwire;
    ASSERT_TRUE(onwire.open(nats.port, TOKEN));

    relay r1, r2;
    r1.start(nats.url(), creds, nats.dir + "/r1.out");
    r2.start(nats.url(), creds, nats.dir + "/r2.out");
    ASSERT_TRUE(r1.p.says("reached")) << r1.p.output();
    ASSERT_TRUE(r2.p.says("reached")) << r2.p.output();

    uint16_t share = freeport();
    session s(relayedviewer(LUMORA, share, nats.url(), creds));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;

    client own, on1, on2;
    ASSERT_TRUE(own.open(share));
    ASSERT_TRUE(on1.open(r1.port));
    ASSERT_TRUE(on2.open(r2.port));
    page first = firstpage(samplepath("1WELCOME.DEB"), program::lumora);
    for (client *c : {&own, &on1, &on2}) EXPECT_TRUE(c->shows(first.vram.data()));

    // two transitions; a relay's viewer that talks changes nothing
    on1.ws.text(true);
    on1.ws.write(net::buffer(std::string("next")));
    for (const char *deb : {"2KEYS.DEB", "3COLOURS.DEB"}) {
        s.keys({"F6"});
        ASSERT_TRUE(waitfirstpage(s, deb, program::lumora, colours::cube256, why)) << why;
        page p = firstpage(samplepath(deb), program::lumora);
        for (client *c : {&own, &on1, &on2}) {
            EXPECT_TRUE(c->shows(p.vram.data())) << deb;
            EXPECT_EQ(c->screen.name, std::string(deb).substr(0, std::string(deb).find('.')));
        }
    }

    // a late joiner has the current screen from its first message: a full
    // frame of the latest number on the wire, though deltas followed the
    // last full frame the relay was sent
    std::vector<std::pair<std::string, std::string>> msgs;
    bool joined = false;
    for (int attempt = 0; attempt < 3 && !joined; attempt++) {
        uint32_t before = seqof(onwire.all().back().second);
        client late;
        ASSERT_TRUE(late.open(r2.port));
        ASSERT_TRUE(late.until([&] { return late.have; }));
        uint32_t after = seqof(onwire.all().back().second);
        if (before != after) continue; // a keyframe came between: try again
        joined = true;
        EXPECT_EQ(late.firstkind, "F");
        EXPECT_EQ(late.firstseq, before);
        EXPECT_EQ(memcmp(late.screen.cells, own.screen.cells, 4000), 0);
    }
    EXPECT_TRUE(joined);

    // the wire holds the stream alone: F and D messages on the subject,
    // which together make the viewer's screen
    msgs = onwire.all();
    ASSERT_FALSE(msgs.empty());
    con::share::screenstate fromwire;
    uint32_t seq = 0;
    bool have = false;
    size_t deltas = 0;
    for (auto &[subject, bytes] : msgs) {
        EXPECT_EQ(subject, "show");
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes[0] == 'F' || bytes[0] == 'D') << "a message of kind " << int(bytes[0]);
        deltas += bytes[0] == 'D';
        con::share::apply(bytes, fromwire, seq, have);
    }
    EXPECT_GT(deltas, 0u);
    EXPECT_EQ(memcmp(fromwire.cells, own.screen.cells, 4000), 0);

    // the presenter's pages and sockets are not on a relay
    EXPECT_EQ(statusof(r1.port, "/", false), 200);
    for (const char *path : {"/presenter", "/remote"}) EXPECT_EQ(statusof(r1.port, path, false), 404) << path;
    for (const char *path : {"/live/presenter", "/live/remote"})
        EXPECT_EQ(statusof(r1.port, path, true), 404) << path;

    s.keys({"Escape"});
    // Esc's status: nothing of the link's left to leak or hang at the end
    EXPECT_EQ(s.waitexit(), std::optional<int>(0)) << s.rawcapture();
    std::string url = nats.url();
    EXPECT_TRUE(s.waittext("relay: " + url + " reached")) << s.rawcapture();
    EXPECT_TRUE(s.waittext("messages published")) << s.rawcapture();
    EXPECT_EQ(r1.p.end(), std::optional<int>(0)) << r1.p.output();
    EXPECT_EQ(r2.p.end(), std::optional<int>(0)) << r2.p.output();
}

// NATS killed in the middle of the show: the show goes on as if nothing
// happened, the relay keeps its viewers on the last screen and says it is
// reconnecting, and both come back when NATS does.
TEST_F(relaying, natsKilledAndRestarted) {
    natsd nats;
    ASSERT_TRUE(nats.start());
    relay r;
    r.start(nats.url(), "", nats.dir + "/r.out");
    ASSERT_TRUE(r.p.says("reached")) << r.p.output();
    uint16_t share = freeport();
    session s(relayedviewer(VESPIN, share, nats.url(), ""));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::vespin, colours::cube256, why)) << why;
    client own, on;
    ASSERT_TRUE(own.open(share));
    ASSERT_TRUE(on.open(r.port));
    page first = firstpage(samplepath("1WELCOME.DEB"), program::vespin);
    ASSERT_TRUE(on.shows(first.vram.data()));

    nats.kill();
    ASSERT_TRUE(on.until([&] { return on.said.find("reconnecting") != std::string::npos; }));
    EXPECT_EQ(memcmp(on.screen.cells, first.vram.data(), 4000), 0);
    // the show's keys and transitions go on without NATS
    auto t0 = std::chrono::steady_clock::now();
    s.keys({"F6"});
    ASSERT_TRUE(waitfirstpage(s, "2KEYS.DEB", program::vespin, colours::cube256, why)) << why;
    page second = firstpage(samplepath("2KEYS.DEB"), program::vespin);
    EXPECT_TRUE(own.shows(second.vram.data()));
    auto shown = std::chrono::steady_clock::now() - t0;

    ASSERT_TRUE(nats.start());
    auto back = std::chrono::steady_clock::now();
    EXPECT_TRUE(on.until([&] { return on.said.empty() && memcmp(on.screen.cells, second.vram.data(), 4000) == 0; }));
    auto resumed = std::chrono::steady_clock::now() - back;
    RecordProperty("transition_without_nats_ms",
                   static_cast<int>(std::chrono::duration_cast<ms>(shown).count()));
    RecordProperty("relay_resumed_ms", static_cast<int>(std::chrono::duration_cast<ms>(resumed).count()));
    s.keys({"Escape"});
    // Esc's status: nothing of the link's left to leak or hang at the end
    EXPECT_EQ(s.waitexit(), std::optional<int>(1)) << s.rawcapture();
    EXPECT_TRUE(s.waittext("messages published")) << s.rawcapture();
}

// NATS not there when the show starts: the normal screen says so, the show
// runs, and the stream reaches the relay once NATS comes.
TEST_F(relaying, natsDownAtStart) {
    natsd nats;
    uint16_t share = freeport();
    session s(relayedviewer(LUMORA, share, nats.url(), ""));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    ASSERT_TRUE(nats.start());
    relay r;
    r.start(nats.url(), "", nats.dir + "/r.out");
    ASSERT_TRUE(r.p.says("reached")) << r.p.output();
    client on;
    ASSERT_TRUE(on.open(r.port));
    page first = firstpage(samplepath("1WELCOME.DEB"), program::lumora);
    EXPECT_TRUE(on.shows(first.vram.data()));
    s.keys({"Escape"});
    // Esc's status: nothing of the link's left to leak or hang at the end
    EXPECT_EQ(s.waitexit(), std::optional<int>(0)) << s.rawcapture();
    EXPECT_TRUE(s.waittext("relay: " + nats.url() + " not reached")) << s.rawcapture();
    EXPECT_TRUE(s.waittext("messages published")) << s.rawcapture();
}

// A NATS server that takes connections and never says a word (a socket
// that listens and never accepts): the show starts and runs as without it,
// and a relay serves its page meanwhile and says it is reconnecting.
TEST_F(relaying, silentNatsDelaysNothing) {
    net::io_context ioc;
    tcp::acceptor silent(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    std::string url = "nats://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/show";
    relay r;
    char tmpl[] = "/tmp/relaytest.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    r.start(url, "", dir + "/r.out");
    uint16_t share = freeport();
    session s(relayedviewer(LUMORA, share, url, ""));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    s.keys({"F6"});
    EXPECT_TRUE(waitfirstpage(s, "2KEYS.DEB", program::lumora, colours::cube256, why)) << why;
    EXPECT_EQ(statusof(r.port, "/", false), 200);
    client on;
    ASSERT_TRUE(on.open(r.port));
    EXPECT_TRUE(on.until([&] { return on.said.find("reconnecting") != std::string::npos; }));
    EXPECT_TRUE(r.p.says("not reached yet")) << r.p.output();
    s.keys({"Escape"});
    // Esc's status: nothing of the link's left to leak or hang at the end
    EXPECT_EQ(s.waitexit(), std::optional<int>(0)) << s.rawcapture();
    EXPECT_TRUE(s.waittext("relay: " + url + " not answering yet")) << s.rawcapture();
    r.p.stop();
    EXPECT_FALSE(r.p.pid > 0) << "the relay did not end at SIGTERM";
    std::filesystem::remove_all(dir);
}

// tls:// speaks TLS and checks the server: against the certificates
// SSL_CERT_FILE names the show goes through; without them the server's
// certificate is not trusted and nothing is relayed.
TEST_F(relaying, tlsChecksTheServer) {
    natsd nats;
    std::string d = nats.dir;
    std::string make = "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                       "-subj /CN=ca && openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj "
                       "/CN=localhost && printf 'subjectAltName=DNS:localhost\\n' > ext && openssl x509 -req -in "
                       "srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 -extfile ext";
    std::string out;
    if (runcommand({"sh", "-c", make + " 2>&1"}, &out) != 0) GTEST_SKIP() << "no openssl to make certificates: " << out;
    std::ofstream(nats.conf) << "tls { cert_file: \"" << d << "/srv.pem\", key_file: \"" << d << "/srv.key\" }\n";
    ASSERT_TRUE(nats.start());
    std::string url = "tls://localhost:" + std::to_string(nats.port) + "/show";
    relay trusting, doubting;
    trusting.start(url, "", d + "/trusting.out", {{"SSL_CERT_FILE", d + "/ca.pem"}});
    doubting.start(url, "", d + "/doubting.out", {{"SSL_CERT_FILE", d + "/srv.csr"}});
    ASSERT_TRUE(trusting.p.says("reached")) << trusting.p.output();
    EXPECT_TRUE(doubting.p.says("not reached yet")) << doubting.p.output();
    uint16_t share = freeport();
    session s(relayedviewer(LUMORA, share, url, "").with("SSL_CERT_FILE", d + "/ca.pem"));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    client on;
    ASSERT_TRUE(on.open(trusting.port));
    EXPECT_TRUE(on.shows(firstpage(samplepath("1WELCOME.DEB"), program::lumora).vram.data()));
    s.keys({"Escape"});
    // Esc's status: nothing of the link's left to leak or hang at the end
    EXPECT_EQ(s.waitexit(), std::optional<int>(0)) << s.rawcapture();
    EXPECT_TRUE(s.waittext("relay: " + url + " reached")) << s.rawcapture();
    EXPECT_EQ(doubting.p.output().find(" reached\n"), std::string::npos) << doubting.p.output();
    trusting.p.stop();
    doubting.p.stop();
}

// Credentials as a token or a user and password, from the file or the
// environment; the wrong ones leave the show running and say so, and
// end drift relay with status 3.
struct credscase {
    const char *label;
    const char *server;   // the nats-server's authorization block
    const char *given;    // what the viewer and the relay are given
    bool byenv;           // DRIFT_RELAY_CREDS rather than --relay-creds
    bool accepted;
};

void PrintTo(const credscase &c, std::ostream *os) { *os << c.label; }

class credentials : public ::testing::WithParamInterface<credscase>, public relaying {};

TEST_P(credentials, acceptedOrRefused) {
    const credscase &c = GetParam();
    natsd nats(c.server);
    ASSERT_TRUE(nats.start());
    std::string file = c.byenv ? "" : nats.file("creds", std::string(c.given) + "\n");
    std::vector<std::pair<std::string, std::string>> env;
    if (c.byenv) env.emplace_back("DRIFT_RELAY_CREDS", c.given);

    relay r;
    r.start(nats.url(), file, nats.dir + "/r.out", env);
    uint16_t share = freeport();
    launch l = relayedviewer(LUMORA, share, nats.url(), file);
    if (c.byenv) l.with("DRIFT_RELAY_CREDS", c.given);
    session s(l);
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    if (c.accepted) {
        ASSERT_TRUE(r.p.says("reached")) << r.p.output();
        client on;
        ASSERT_TRUE(on.open(r.port));
        EXPECT_TRUE(on.shows(firstpage(samplepath("1WELCOME.DEB"), program::lumora).vram.data()));
    } else {
        std::optional<int> code = r.p.wait();
        EXPECT_EQ(code, std::optional<int>(3)) << r.p.output();
        EXPECT_NE(r.p.output().find("refused the credentials"), std::string::npos) << r.p.output();
    }
    // the show runs either way
    s.keys({"F6"});
    EXPECT_TRUE(waitfirstpage(s, "2KEYS.DEB", program::lumora, colours::cube256, why)) << why;
    s.keys({"Escape"});
    // Esc's status: nothing of the link's left to leak or hang at the end
    EXPECT_EQ(s.waitexit(), std::optional<int>(0)) << s.rawcapture();
    if (c.accepted) {
        EXPECT_TRUE(s.waittext("messages published")) << s.rawcapture();
    } else {
        EXPECT_TRUE(s.waittext("refused the credentials")) << s.rawcapture();
    }
    std::string all = s.rawcapture() + r.p.output();
    EXPECT_EQ(all.find(c.given), std::string::npos) << "the credentials were printed";
    r.p.stop();
}

INSTANTIATE_TEST_SUITE_P(
    relay, credentials,
    ::testing::Values(
        credscase{"tokenFromFile", "authorization { token: \"t0k3n\" }", "t0k3n", false, true},
        credscase{"userFromEnvironment", "authorization { user: \"ann\", password: \"pa55word\" }", "ann:pa55word",
                  true, true},
        credscase{"wrongToken", "authorization { token: \"t0k3n\" }", "n0tth3t0k3n", false, false},
        credscase{"wrongPassword", "authorization { user: \"ann\", password: \"pa55word\" }", "ann:guess", true,
                  false}),
    [](const auto &p) { return std::string(p.param.label); });

// The processes of a pid and its descendants.
std::vector<int> family(int pid) {
    std::vector<int> out = {pid};
    for (size_t i = 0; i < out.size(); i++)
        for (auto &e : std::filesystem::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = slurp("/proc/" + name + "/stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int ppid = 0;
            if (sscanf(stat.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == out[i]) out.push_back(std::stoi(name));
        }
    return out;
}

// What ps and any process may read of the viewer, its children (the
// first-screen renderer, F2's shell) and a relay: no credentials.
TEST_F(relaying, credentialsAbsentFromProcesses) {
    const std::string secret = "s3cr3t-n0t-in-ps";
    natsd nats("authorization { token: \"" + secret + "\" }");
    ASSERT_TRUE(nats.start());
    relay r;
    r.start(nats.url(), "", nats.dir + "/r.out", {{"DRIFT_RELAY_CREDS", secret}});
    ASSERT_TRUE(r.p.says("reached")) << r.p.output();
    uint16_t share = freeport();
    const char shell[] = "cat > \"$E2EDIR/sh.sh\" <<'END'\n"
                         "#!/bin/sh\n"
                         "env > \"$E2EDIR/shell.env\"\n"
                         "sleep 30\n"
                         "END\n"
                         "chmod +x \"$E2EDIR/sh.sh\"\n"
                         "export SHELL=\"$E2EDIR/sh.sh\"";
    session s(relayedviewer(LUMORA, share, nats.url(), "").with("DRIFT_RELAY_CREDS", secret).first(shell));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    client on;
    ASSERT_TRUE(on.open(r.port));
    ASSERT_TRUE(on.shows(firstpage(samplepath("1WELCOME.DEB"), program::lumora).vram.data()));
    s.keys({"F2"});
    ASSERT_TRUE(waituntil([&] { return !s.read("shell.env").empty(); })) << s.rawcapture();
    EXPECT_EQ(s.read("shell.env").find(secret), std::string::npos);
    std::vector<int> pids = family(s.pid());
    pids.push_back(r.p.pid);
    EXPECT_GE(pids.size(), 3u) << "the viewer's renderer and shell";
    for (int pid : pids)
        for (const char *what : {"cmdline", "environ"}) {
            std::string text = slurp("/proc/" + std::to_string(pid) + "/" + what);
            EXPECT_EQ(text.find(secret), std::string::npos) << "/proc/" << pid << "/" << what;
        }
    r.p.stop();
}

// What the commands refuse before anything starts: addresses that are no
// relay's or that carry credentials, a relay without --share, credentials
// that cannot be read.
struct refusal {
    const char *label;
    std::vector<std::string> args; // after the program
    bool drift;
    int status;
    const char *says;
};

void PrintTo(const refusal &c, std::ostream *os) { *os << c.label; }

class refused : public ::testing::TestWithParam<refusal> {};

TEST_P(refused, withAMessage) {
    const refusal &c = GetParam();
    std::vector<std::string> argv = {c.drift ? DRIFT : LUMORA};
    if (c.drift) argv.push_back("relay");
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    std::vector<std::string> shell = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1 </dev/null"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    EXPECT_EQ(runcommand(shell, &out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("pa55"), std::string::npos) << "the credentials were printed: " << out;
}

INSTANTIATE_TEST_SUITE_P(
    relay, refused,
    ::testing::Values(
        refusal{"credentialsInTheAddress", {"nats://ann:pa55@127.0.0.1:4222/show", "--share", "8080"}, true, 2,
                "never in the address"},
        refusal{"notNats", {"http://127.0.0.1:4222/show", "--share", "8080"}, true, 2, "nats://HOST:PORT/SUBJECT"},
        refusal{"noSubject", {"nats://127.0.0.1:4222", "--share", "8080"}, true, 2, "no subject"},
        refusal{"wildcardSubject", {"nats://127.0.0.1:4222/show.*", "--share", "8080"}, true, 2, "no * or >"},
        refusal{"noShare", {"nats://127.0.0.1:4222/show"}, true, 2, "--share"},
        refusal{"badShareHost", {"nats://127.0.0.1:4222/show", "--share", "8080", "--share-host", "a b"}, true, 2,
                "--share-host"},
        refusal{"missingCreds",
                {"nats://127.0.0.1:4222/show", "--share", "8080", "--relay-creds", "/nonexistent/creds"}, true, 3,
                "/nonexistent/creds"},
        refusal{"viewerCredentialsInTheAddress",
                {"--share", "8080", "--relay", "nats://ann:pa55@127.0.0.1:4222/show", "*.DEB"}, false, 2,
                "never in the address"},
        refusal{"viewerRelayWithoutShare", {"--relay", "nats://127.0.0.1:4222/show", "*.DEB"}, false, 2,
                "--relay goes with --share"},
        refusal{"viewerCredsWithoutRelay", {"--share", "8080", "--relay-creds", "/tmp/x", "*.DEB"}, false, 2,
                "goes with --relay"}),
    [](const auto &p) { return std::string(p.param.label); });

} // namespace
