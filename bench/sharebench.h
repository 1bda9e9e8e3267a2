// What the live show's benchmarks share: a child on the terminal host (a
// pseudo-terminal) that shares its frames and runs, on command, the
// transitions, a train of stamped frames or one transition to a named
// picture; and this process's audience, WebSocket clients on threads of
// their own that time each stamped frame's receipt and see whether they
// hold a wanted screen.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "effects.h"
#include "ptyterm.h"

#include "engine.h"
#include "host.h"
#include "share/relay.h"
#include "share/share.h"
#include "share/stream.h"

namespace sharebench {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int RUNS = 3;
constexpr int LATENCYFRAMES = 150; // at one every 20 ms

inline int64_t nowus() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The stamp a latency frame carries in its first row: the time of its
// presentation, 16 hexadecimal digits.
inline void stamp(unsigned char *cells, int64_t us) {
    for (int i = 0; i < 16; i++) cells[2 * i] = static_cast<unsigned char>("0123456789abcdef"[(us >> (60 - 4 * i)) & 15]);
}
inline int64_t stampof(const unsigned char *cells) {
    int64_t v = 0;
    for (int i = 0; i < 16; i++) {
        char c = static_cast<char>(cells[2 * i]);
        int d = c >= 'a' ? c - 'a' + 10 : c - '0';
        if (d < 0 || d > 15) return -1;
        v = v << 4 | d;
    }
    return v;
}

// ---- the child: the show -----------------------------------------------------

inline void tell(int fd, const std::string &s) {
    if (write(fd, s.data(), s.size()) < 0) _exit(3);
}

// Commands, one byte each, answered with a line: E the transitions' wall
// over their waits, RUNS times each, as ratios; L the latency frames; T
// one transition (weave, as F6 may run) to the picture whose file name
// follows on its own line; R starts publishing to the relay (when the
// child was given one); Q ends.
inline int showchild(int cmd, int out, int maxviewers, const std::string &relay) {
    con::share::settings s;
    s.token = "bench";
    s.maxviewers = maxviewers;
    con::share::relayurl url;
    std::string error;
    if (!relay.empty()) {
        if (!con::share::parserelayurl(relay, url, error)) {
            tell(out, "error " + error + "\n");
            return 1;
        }
        s.outlet = con::share::relayoutlet;
    }
    if (!con::share::start(s, error)) {
        tell(out, "error " + error + "\n");
        return 1;
    }
    tell(out, std::to_string(con::share::port()) + "\n");
    auto [a, b] = ontty();
    bool onb = false;
    char c;
    while (read(cmd, &c, 1) == 1) {
        if (c == 'E') {
            std::string line = "E";
            for (int run = 0; run < RUNS; run++)
                for (const effectcase &e : effects) {
                    const unsigned char *to = onb ? a.data() : b.data();
                    onb = !onb;
                    int64_t t0 = nowus();
                    e.fx(to);
                    int64_t t1 = nowus();
                    line += " " + std::to_string(static_cast<double>(t1 - t0) / (e.totalms * 1000.0));
                    usleep(100000);
                }
            tell(out, line + "\n");
        } else if (c == 'L') {
            for (int i = 0; i < LATENCYFRAMES; i++) {
                // a frame of its own each time, so that none is skipped as the same
                videobuf[40] = static_cast<unsigned char>('A' + i % 26);
                stamp(videobuf, nowus());
                con::present();
                usleep(20000);
            }
            tell(out, "L\n");
        } else if (c == 'T') {
            std::string name;
            while (read(cmd, &c, 1) == 1 && c != '\n') name += c;
            std::vector<unsigned char> to = image(name.c_str());
            fxweave(to.data());
            tell(out, "T " + std::to_string(nowus()) + "\n");
        } else if (c == 'R') {
            con::share::startpublisher(url, "");
            con::share::publisherwait(2000);
            tell(out, con::share::publisherreport(false) + "\n");
        } else if (c == 'Q') {
            break;
        }
    }
    con::share::stoppublisher();
    con::shutdown();
    return 0;
}

inline std::string line(int fd) {
    std::string s;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') s += c;
    return s;
}

// The child on a pseudo-terminal whose output a thread drains.
struct show {
    pid_t pid = -1;
    int master = -1, cmd[2] = {-1, -1}, res[2] = {-1, -1};
    uint16_t port = 0;
    std::atomic<bool> done{false};
    std::thread drain;

    // false (with the reason on standard error) when it cannot run
    bool start(int maxviewers, const std::string &relay) {
        int slave = -1;
        winsize ws = ptybench::size80x25();
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
            fprintf(stderr, "no pseudo-terminal (%s): nothing measured\n", strerror(errno));
            return false;
        }
        if (pipe(cmd) != 0 || pipe(res) != 0) return false;
        fflush(stdout);
        pid = fork();
        if (pid == 0) {
            close(master);
            close(cmd[1]);
            close(res[0]);
            if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
            close(slave);
            ptybench::terminalenv();
            _exit(showchild(cmd[0], res[1], maxviewers, relay));
        }
        close(slave);
        close(cmd[0]);
        close(res[1]);
        // the terminal's side only drains
        drain = std::thread([this] {
            char b[65536];
            while (!done) {
                pollfd pf{master, POLLIN, 0};
                // EIO while the child has no terminal open yet: try again
                if (poll(&pf, 1, 50) > 0 && read(master, b, sizeof b) <= 0) usleep(10000);
            }
        });
        std::string first = line(res[0]);
        port = static_cast<uint16_t>(atoi(first.c_str()));
        if (port == 0) fprintf(stderr, "the child did not share: %s\n", first.c_str());
        return port != 0;
    }
    std::string ask(const std::string &c) {
        if (write(cmd[1], c.data(), c.size()) != static_cast<ssize_t>(c.size())) return "";
        return line(res[0]);
    }
    int finish(int code) {
        if (pid > 0) {
            if (write(cmd[1], "Q", 1) < 0) code = 1;
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        done = true;
        if (drain.joinable()) drain.join();
        return code;
    }
};

// ---- this side: the audience ------------------------------------------------

struct crowd;

// One audience page. Its state is its thread's: the crowd reaches it by
// posting there.
struct viewer : std::enable_shared_from_this<viewer> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buf;
    con::share::screenstate screen;
    uint32_t seq = 0;
    bool have = false, holds = false;
    int64_t laststamp = -1;
    std::vector<int64_t> latencies;
    crowd *all;
    size_t index;
    viewer(net::io_context &ioc, crowd *c, size_t n) : ws(ioc), all(c), index(n) {}

    void start(uint16_t port);
    void read();
    void check();
    void close() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

struct crowd {
    // an io_context and a thread each: one shared by all the threads makes
    // them queue on its lock at a few hundred thousand messages a second
    std::vector<std::unique_ptr<net::io_context>> iocs;
    // made and read on the main thread alone
    std::vector<std::shared_ptr<viewer>> all;
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    // the screen wanted, and how many hold it and when the last came to
    std::shared_ptr<const std::vector<unsigned char>> want;
    std::atomic<int> holding{0};
    std::atomic<int64_t> lastheld{0};

    explicit crowd(int nthreads = 2) {
        for (int i = 0; i < nthreads; i++) {
            iocs.push_back(std::make_unique<net::io_context>(1));
            work.push_back(net::make_work_guard(*iocs.back()));
        }
        for (auto &c : iocs) threads.emplace_back([io = c.get()] { io->run(); });
    }
    ~crowd() {
        each([](viewer &v) { v.close(); });
        work.clear();
        for (auto &c : iocs) c->stop();
        for (auto &t : threads) t.join();
    }
    // Runs fn on every viewer's thread and waits for them all.
    void each(const std::function<void(viewer &)> &fn) {
        std::atomic<size_t> left{all.size()};
        std::promise<void> done;
        if (all.empty()) return;
        for (auto &v : all)
            net::post(v->ws.get_executor(), [v, &fn, &left, &done] {
                fn(*v);
                if (--left == 0) done.set_value();
            });
        done.get_future().wait();
    }
    // n more viewers of the server at port, waiting for them a while
    bool grow(int n, uint16_t port) {
        int target = connected + n;
        for (int i = 0; i < n; i++) {
            auto v = std::make_shared<viewer>(*iocs[all.size() % iocs.size()], this, all.size());
            all.push_back(v);
            v->start(port);
        }
        for (int i = 0; i < 3000 && connected < target; i++) usleep(10000);
        return connected >= target;
    }
    void clearlatencies() {
        each([](viewer &v) { v.latencies.clear(); });
    }
    std::vector<int64_t> latencies() {
        std::mutex lock;
        std::vector<int64_t> out;
        each([&](viewer &v) {
            std::lock_guard<std::mutex> g(lock);
            out.insert(out.end(), v.latencies.begin(), v.latencies.end());
        });
        return out;
    }
    // From now on each viewer counts once when its screen is this.
    void wantscreen(const std::vector<unsigned char> &cells) {
        std::atomic_store(&want, std::make_shared<const std::vector<unsigned char>>(cells));
        holding = 0;
        each([](viewer &v) { v.holds = false; });
    }
    // Waits up to ms for every viewer to hold the wanted screen.
    int waitholding(int ms) {
        for (int i = 0; i < ms / 10 && holding < connected; i++) usleep(10000);
        return holding;
    }
};

// The address of 127.0.0.0/8 the nth viewer comes from: a server holds a
// few connections from each address, so a crowd comes from many, 25 an
// address, well inside the limit.
inline std::string fromaddress(size_t n) {
    size_t k = n / 25;
    return "127.1." + std::to_string(k / 250) + "." + std::to_string(1 + k % 250);
}

inline void viewer::start(uint16_t port) {
    beast::error_code bad;
    auto &sock = beast::get_lowest_layer(ws).socket();
    sock.open(tcp::v4(), bad);
    if (!bad) sock.bind(tcp::endpoint(net::ip::make_address(fromaddress(index)), 0), bad);
    if (bad) return;
    beast::get_lowest_layer(ws).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port), [self = shared_from_this(), port](beast::error_code ec) {
            if (ec) return;
            self->ws.async_handshake("127.0.0.1:" + std::to_string(port), "/live", [self](beast::error_code e) {
                if (e) return;
                self->all->connected++;
                self->read();
            });
        });
}

inline void viewer::check() {
    auto w = std::atomic_load(&all->want);
    if (holds || !w || memcmp(screen.cells, w->data(), std::min(w->size(), sizeof screen.cells)) != 0) return;
    holds = true;
    all->holding++;
    all->lastheld = nowus();
}

inline void viewer::read() {
    ws.async_read(buf, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return;
        int64_t at = nowus();
        std::string_view m(static_cast<const char *>(self->buf.cdata().data()), self->buf.size());
        if (!self->ws.got_text() && con::share::apply(m, self->screen, self->seq, self->have)) {
            int64_t s = stampof(self->screen.cells);
            // each latency frame once, whether it came whole or as changes
            if (s > 0 && s != self->laststamp && at - s < 10000000) {
                self->laststamp = s;
                self->latencies.push_back(at - s);
            }
            self->check();
        }
        self->buf.consume(self->buf.size());
        self->read();
    });
}

inline long rsskb(pid_t pid) {
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char b[256];
    long kb = -1;
    while (fgets(b, sizeof b, f))
        if (sscanf(b, "VmRSS: %ld", &kb) == 1) break;
    fclose(f);
    return kb;
}

inline double percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]) / 1000.0;
}

inline std::vector<double> ratios(const std::string &l) {
    std::vector<double> r;
    for (size_t at = 1; at < l.size();) {
        size_t end = l.find(' ', at + 1);
        r.push_back(atof(l.substr(at + 1, end - at - 1).c_str()));
        at = end == std::string::npos ? l.size() : end;
    }
    return r;
}

// The transitions' wall over their waits, all effects weighted by their
// waits, from the ratios of an E.
inline double wallratio(const std::vector<double> &r) {
    double sum = 0, waits = 0;
    for (size_t k = 0; k < r.size(); k++) {
        sum += r[k] * effects[k % 11].totalms;
        waits += effects[k % 11].totalms;
    }
    return waits > 0 ? sum / waits : 0;
}

// The most descriptors this process may hold, raised to the hard limit.
inline rlim_t morefiles() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    return rl.rlim_cur;
}

} // namespace sharebench
