// The live show under load, on loopback: a child on the terminal host (a
// pseudo-terminal) shares its frames; this process is its audience, up to a
// thousand WebSocket clients on threads of their own. Measures the latency
// from a frame's presentation to its receipt (median, 99th percentile) at
// 1, 100 and 1,000 viewers, the transitions' wall time over their waits
// with no viewers and with 1,000 side by side, and the child's memory per
// connected viewer. Targets: p99 <= 50 ms at 1,000; wall over waits within
// 0.3% of the run without viewers; at most 64 KB a viewer.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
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
#include "share/share.h"
#include "share/stream.h"

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int RUNS = 3;
constexpr int LATENCYFRAMES = 150; // at one every 20 ms
constexpr int VIEWERS = 1000;

int64_t nowus() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The stamp a latency frame carries in its first row: the time of its
// presentation, 16 hexadecimal digits.
void stamp(unsigned char *cells, int64_t us) {
    for (int i = 0; i < 16; i++) cells[2 * i] = static_cast<unsigned char>("0123456789abcdef"[(us >> (60 - 4 * i)) & 15]);
}
int64_t stampof(const unsigned char *cells) {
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

void tell(int fd, const std::string &s) {
    if (write(fd, s.data(), s.size()) < 0) _exit(3);
}

int child(int cmd, int out) {
    con::share::settings s;
    s.token = "bench";
    s.maxviewers = VIEWERS + 10;
    std::string error;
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
            // each effect's wall over its waits, RUNS times, as ratios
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
        } else if (c == 'Q') {
            break;
        }
    }
    con::shutdown();
    return 0;
}

// ---- this side: the audience ------------------------------------------------

struct viewer : std::enable_shared_from_this<viewer> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buf;
    con::share::screenstate screen;
    uint32_t seq = 0;
    bool have = false;
    int64_t laststamp = -1;
    std::vector<int64_t> *latencies;
    std::atomic<int> *connected;
    std::mutex *lock;
    explicit viewer(net::io_context &ioc) : ws(net::make_strand(ioc)) {}

    // from, an address of 127.0.0.0/8: the server holds a few
    // connections from each address, so a crowd comes from many
    void start(uint16_t port, const std::string &from) {
        beast::error_code bad;
        auto &sock = beast::get_lowest_layer(ws).socket();
        sock.open(tcp::v4(), bad);
        if (!bad) sock.bind(tcp::endpoint(net::ip::make_address(from), 0), bad);
        if (bad) return;
        beast::get_lowest_layer(ws).async_connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), port), [self = shared_from_this(), port](beast::error_code ec) {
                if (ec) return;
                self->ws.async_handshake("127.0.0.1:" + std::to_string(port), "/live", [self](beast::error_code e) {
                    if (e) return;
                    (*self->connected)++;
                    self->read();
                });
            });
    }
    void read() {
        ws.async_read(buf, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            int64_t at = nowus();
            std::string m = beast::buffers_to_string(self->buf.data());
            self->buf.consume(self->buf.size());
            if (con::share::apply(m, self->screen, self->seq, self->have)) {
                int64_t s = stampof(self->screen.cells);
                // each latency frame once, whether it came whole or as changes
                if (s > 0 && s != self->laststamp && at - s < 10000000) {
                    self->laststamp = s;
                    std::lock_guard<std::mutex> g(*self->lock);
                    self->latencies->push_back(at - s);
                }
            }
            self->read();
        });
    }
    void close() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

struct audience {
    net::io_context ioc;
    std::vector<std::shared_ptr<viewer>> all;
    std::vector<int64_t> latencies;
    std::atomic<int> connected{0};
    std::mutex lock;
    std::vector<std::thread> threads;
    std::unique_ptr<net::executor_work_guard<net::io_context::executor_type>> work;

    audience() {
        work = std::make_unique<net::executor_work_guard<net::io_context::executor_type>>(ioc.get_executor());
        for (int i = 0; i < 2; i++) threads.emplace_back([this] { ioc.run(); });
    }
    ~audience() {
        net::post(ioc, [this] {
            for (auto &v : all) v->close();
        });
        work.reset();
        ioc.stop();
        for (auto &t : threads) t.join();
    }
    bool grow(int n, uint16_t port) {
        net::post(ioc, [this, n, port] {
            while (static_cast<int>(all.size()) < n) {
                auto v = std::make_shared<viewer>(ioc);
                v->latencies = &latencies;
                v->connected = &connected;
                v->lock = &lock;
                all.push_back(v);
                // 25 a address, well inside the limit
                v->start(port, "127.0.10." + std::to_string(1 + all.size() / 25));
            }
        });
        for (int i = 0; i < 600 && connected < n; i++) usleep(10000);
        return connected >= n;
    }
};

std::string line(int fd) {
    std::string s;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') s += c;
    return s;
}

long rsskb(pid_t pid) {
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char b[256];
    long kb = -1;
    while (fgets(b, sizeof b, f))
        if (sscanf(b, "VmRSS: %ld", &kb) == 1) break;
    fclose(f);
    return kb;
}

double percentile(std::vector<int64_t> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]) / 1000.0;
}

std::vector<double> ratios(const std::string &l) {
    std::vector<double> r;
    for (size_t at = 1; at < l.size();) {
        size_t end = l.find(' ', at + 1);
        r.push_back(atof(l.substr(at + 1, end - at - 1).c_str()));
        at = end == std::string::npos ? l.size() : end;
    }
    return r;
}

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int master = -1, slave = -1;
    winsize ws = ptybench::size80x25();
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        fprintf(stderr, "no pseudo-terminal (%s): nothing measured\n", strerror(errno));
        return 0;
    }
    int cmd[2], res[2];
    if (pipe(cmd) != 0 || pipe(res) != 0) return 1;
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(cmd[1]);
        close(res[0]);
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
        close(slave);
        ptybench::terminalenv();
        _exit(child(cmd[0], res[1]));
    }
    close(slave);
    close(cmd[0]);
    close(res[1]);
    // the terminal's side only drains
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char b[65536];
        while (!done) {
            pollfd pf{master, POLLIN, 0};
            // EIO while the child has no terminal open yet: try again
            if (poll(&pf, 1, 50) > 0 && read(master, b, sizeof b) <= 0) usleep(10000);
        }
    });
    auto finish = [&](int code) {
        if (write(cmd[1], "Q", 1) < 0) code = 1;
        int st = 0;
        waitpid(pid, &st, 0);
        done = true;
        drain.join();
        return code;
    };
    std::string first = line(res[0]);
    uint16_t port = static_cast<uint16_t>(atoi(first.c_str()));
    if (port == 0) {
        fprintf(stderr, "the child did not share: %s\n", first.c_str());
        return finish(1);
    }
    auto ask = [&](char c) {
        if (write(cmd[1], &c, 1) != 1) return std::string();
        return line(res[0]);
    };

    long rss0 = rsskb(pid);
    std::vector<double> alone = ratios(ask('E'));

    printf("\nframe presentation to receipt on loopback, %d frames at 50 a second\n", LATENCYFRAMES);
    printf("| viewers | frames received | median ms | p99 ms |\n|---|---|---|---|\n");
    double p99at1000 = -1;
    long rss1000 = -1;
    std::vector<double> crowded;
    {
        audience crowd;
        for (int n : {1, 100, VIEWERS}) {
            if (!crowd.grow(n, port)) {
                fprintf(stderr, "only %d of %d viewers connected\n", crowd.connected.load(), n);
                return finish(1);
            }
            usleep(300000);
            {
                std::lock_guard<std::mutex> g(crowd.lock);
                crowd.latencies.clear();
            }
            ask('L');
            usleep(300000);
            std::lock_guard<std::mutex> g(crowd.lock);
            double med = percentile(crowd.latencies, 0.5), p99 = percentile(crowd.latencies, 0.99);
            printf("| %d | %zu | %.2f | %.2f |\n", n, crowd.latencies.size(), med, p99);
            if (n == VIEWERS) p99at1000 = p99;
        }
        rss1000 = rsskb(pid);
        crowded = ratios(ask('E'));
    }

    printf("\ntransitions' wall over their waits, %d runs of each effect, no viewers and %d side by side\n", RUNS,
           VIEWERS);
    printf("| effect | wait ms | median ratio, none | median ratio, %d |\n|---|---|---|---|\n", VIEWERS);
    double sumalone = 0, sumcrowd = 0, waits = 0;
    for (size_t e = 0; e < 11; e++) {
        std::vector<double> x, y;
        for (int run = 0; run < RUNS; run++) {
            size_t k = static_cast<size_t>(run) * 11 + e;
            if (k < alone.size()) x.push_back(alone[k]);
            if (k < crowded.size()) y.push_back(crowded[k]);
            sumalone += (k < alone.size() ? alone[k] : 0) * effects[e].totalms;
            sumcrowd += (k < crowded.size() ? crowded[k] : 0) * effects[e].totalms;
            waits += effects[e].totalms;
        }
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        printf("| %s | %d | %.4f | %.4f |\n", effects[e].name, effects[e].totalms, x.empty() ? 0 : x[x.size() / 2],
               y.empty() ? 0 : y[y.size() / 2]);
    }
    double ra = sumalone / waits, rc = sumcrowd / waits;
    printf("all effects: wall over waits %.4f alone, %.4f with %d viewers: %+.2f%% (target within 0.3%%)\n", ra, rc,
           VIEWERS, (rc / ra - 1) * 100);
    printf("p99 with %d viewers: %.2f ms (target 50 ms)\n", VIEWERS, p99at1000);
    printf("viewer's memory: %ld kB alone, %ld kB with %d viewers: %.1f kB a viewer (target 64 kB)\n", rss0, rss1000,
           VIEWERS, static_cast<double>(rss1000 - rss0) / VIEWERS);
    return finish(0);
}
