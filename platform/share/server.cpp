// The live show's web server: Boost.Beast over Boost.Asio on one thread of
// its own. Each connection has its socket and at most one write in
// flight; beside it stands the latest frame, so a slow reader skips to it
// instead of making anything queue, and one that takes nothing for
// STALLSECONDS is dropped.
#include "share.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <future>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
// Boost 1.74's Asio takes std::exchange without including it
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "floodpolicy.h"
#include "guard.h"
#include "stream.h"
#include "tty.h"

namespace con::share {

// the pages and scripts, built into the program from their source files
struct asset {
    const char *name;
    const char *data;
    size_t size;
};
extern const asset assets[];
extern const size_t assetcount;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using clock = std::chrono::steady_clock;

// At most this many frames a second reach the pages.
constexpr auto FRAMEGAP = std::chrono::microseconds(1000000 / 60);
// A full frame at least this often, so that a relay's late joiner and a
// client that lost its place find one soon.
constexpr auto KEYFRAMEGAP = std::chrono::seconds(3);
// The remote's keys waiting for the console.
constexpr size_t KEYSMAX = 64;
// How long the pages are given to take the show's end before the server goes.
constexpr auto ENDTIME = std::chrono::seconds(1);
// How long a refused page is given to answer the close.
constexpr auto CLOSETIME = std::chrono::seconds(1);
// The machine's addresses are looked up again at most this often, when a
// Host names an address not among them.
constexpr auto ADDRESSESAGAIN = std::chrono::seconds(5);
// What the pages are told when the viewer ends.
constexpr const char *ENDED = "the show has ended";
constexpr const char *UNKNOWNHOST = "this server does not answer to that name (--share-host NAME adds one)\n";
// The kernel's send buffer of a WebSocket connection.
constexpr int SENDBUFFER = 32 * 1024;

std::string assettext(std::string_view name) {
    for (size_t i = 0; i < assetcount; i++)
        if (name == assets[i].name) return std::string(assets[i].data, assets[i].size);
    return "";
}

std::string base64(std::string_view s) {
    std::string out(beast::detail::base64::encoded_size(s.size()), '\0');
    out.resize(beast::detail::base64::encode(out.data(), s.data(), s.size()));
    return out;
}

// A JSON string; < > & escaped so that it can stand inside a script element.
std::string jsonstr(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string readwhole(const std::string &path, size_t limit) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char b[65536];
    ssize_t k;
    while (out.size() < limit && (k = ::read(fd, b, sizeof b)) > 0) out.append(b, static_cast<size_t>(k));
    ::close(fd);
    return out;
}

// What the terminal host handed over.
struct published {
    screenstate s;
    std::string path; // the document's whole path, for the renderer
};

class server;
// the server whose thread this is (its handlers reach it so); the API
// works on the first, and a relay's messages go to every lane
thread_local server *srv = nullptr;
server *first = nullptr;
std::vector<server *> lanes;
// the audience pages of all the lanes, which --max-viewers counts together
std::atomic<int> audiencecount{0};

class connection;

enum class role { audience, presenter, remote };

struct outgoing {
    std::shared_ptr<const std::string> bytes;
    bool text = false;
};

class server {
public:
    server() : audiences(audiencecount) {}
    // the crowds outlive the io_context, whose handlers hold tickets
    crowd everyone{VIEWERSMAX + CONTROLSMAX + UNFINISHEDMAX + TOKENWAITMAX, ADDRESSMAX};
    crowd unfinished{UNFINISHEDMAX, UNFINISHEDPERADDRESS};
    crowd tokenwait{TOKENWAITMAX, TOKENWAITPERADDRESS};
    int refusing = 0;
    slowdown tokens;
    hostrules rules;
    clock::time_point rulesread{};

    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::steady_timer accepttimer{ioc}, casttimer{ioc}, sweeptimer{ioc};
    settings set;
    uint16_t bound = 0;
    std::string pages[3]; // audience, presenter, remote
    clock::time_point began = clock::now();
    std::chrono::system_clock::time_point beganwall = std::chrono::system_clock::now();

    // the host's side
    std::mutex slotlock;
    std::shared_ptr<const published> slot;
    std::atomic<bool> posted{false};
    std::mutex keylock;
    std::deque<uint16_t> keys;
    int wake[2] = {-1, -1};

    // the stream as cast
    std::shared_ptr<const published> cast;
    uint32_t seq = 0;
    std::shared_ptr<const std::string> full, delta;
    clock::time_point lastcast{}, lastfull{};
    bool castarmed = false;

    // a relay's: the screen the messages from NATS keep, and what its
    // pages say of the link
    screenstate relayscreen;
    uint32_t relayseq = 0;
    bool relayhave = false;
    std::shared_ptr<const std::string> status;
    // the messages from NATS not yet taken: a server that falls behind
    // takes them all at once and casts the screen they leave
    std::mutex relaylock;
    std::vector<std::string> relaying;
    bool relayposted = false;

    std::set<connection *> live;
    std::atomic<size_t> livecount{0};
    bool ending = false;
    // audience pages, and presenter's and remote's pages that gave the token
    std::atomic<int> &audiences;
    int controls = 0;
    // the presenter's page: the next pair's first screen, and the pair's
    // name and notes as JSON members (the clock is added when sent)
    std::shared_ptr<const std::string> nextscreen;
    std::string info;

    // the renderer's thread: asks for the presenter's page what the
    // single-threaded engine in the renderer process draws
    std::thread io, asker;
    std::mutex asklock;
    std::condition_variable askcv;
    std::string askfor;
    bool asking = false;
    // set under asklock; read unlocked by the reads of the renderer's pipe
    std::atomic<bool> quitting{false};

    void accept();
    void onframe();
    void castnow();
    void onrelayed();
    void onstatus(const std::string &text);
    void sweep();
    void pumpall();
    void endall();
    std::vector<std::shared_ptr<connection>> held();
    void wantinfo(const std::string &path);
    void askloop();
    void oninfo(const std::string &path, const std::string &answer);
    std::shared_ptr<const std::string> infonow() const;
    bool hostok(std::string_view host);
};

// ---- WebSocket connections ------------------------------------------------

using meteredstream = beast::basic_stream<tcp, net::any_io_executor, floodpolicy>;

class connection : public std::enable_shared_from_this<connection> {
public:
    // k: the peer's address as its limits count it
    connection(tcp::socket &&s, role r, std::string k, ticket all, ticket waiting)
        : kind(r), ws(std::move(s)), key(std::move(k)), place(std::move(all)),
          tokenplace(std::move(waiting)) {}
    ~connection() {
        // the server may be going, its queue of handlers with it
        if (!srv) return;
        if (kind == role::audience) srv->audiences--;
        else if (authed) srv->controls--;
    }

    void run(http::request<http::string_body> req) {
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(STALLSECONDS);
        t.idle_timeout = std::chrono::seconds(STALLSECONDS);
        t.keep_alive_pings = true;
        ws.set_option(t);
        ws.read_message_max(MESSAGEMAX);
        ws.auto_fragment(false);
        ws.set_option(websocket::stream_base::decorator([](websocket::response_type &res) {
            res.set(http::field::server, "driftpager");
        }));
        // pings, pongs and closes are messages too: a flood of them is one
        ws.control_callback([this](websocket::frame_type, beast::string_view) {
            if (!meter().message(clock::now())) net::post(ws.get_executor(), [self = shared_from_this()] { self->drop(); });
        });
        since = clock::now();
        ws.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->accepted(ec); });
    }

    // the next thing to send, if nothing is being written
    void pump() {
        if (writing || closed || !opened) return;
        if (ending) return finish();
        outgoing m;
        if (!extra.empty()) {
            m = extra.front();
            extra.pop_front();
        } else if (wantsframes() && srv->full && (!hassent || sent != srv->seq)) {
            bool follows = hassent && sent + 1 == srv->seq && srv->delta;
            m.bytes = follows ? srv->delta : srv->full;
            sent = srv->seq;
            hassent = true;
        } else {
            return;
        }
        writing = true;
        since = clock::now();
        out = m.bytes;
        ws.text(m.text);
        ws.async_write(net::buffer(*out), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writing = false;
            self->out.reset();
            if (ec) return self->drop();
            self->pump();
        });
    }

    void send(outgoing m) {
        if (extra.size() >= 4) extra.pop_front();
        extra.push_back(std::move(m));
        pump();
    }

    // Drops a connection that has kept a frame unsent too long, or has
    // sent more than it may.
    void check(clock::time_point now) {
        bool stalled = writing && now - since > std::chrono::seconds(STALLSECONDS);
        if (stalled || meter().over()) drop();
    }

    // The show is over: the close says so, after what is being written.
    void end() {
        if (closed) return;
        if (!opened) return drop();
        ending = true;
        if (!writing) finish();
    }

    void drop() {
        if (closed) return;
        closed = true;
        forget();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    role kind;
    bool authed = false;

private:
    websocket::stream<meteredstream> ws;
    std::string key;
    ticket place, tokenplace;
    beast::flat_buffer in{MESSAGEMAX};
    std::shared_ptr<const std::string> out;
    std::deque<outgoing> extra;
    uint32_t sent = 0;
    bool hassent = false, writing = false, closed = false, opened = false, ending = false, tokenseen = false;
    clock::time_point since;
    net::steady_timer wait{ws.get_executor()}, deadline{ws.get_executor()};

    floodcheck &meter() { return beast::get_lowest_layer(ws).rate_policy().check; }
    bool wantsframes() const { return kind == role::audience || (kind == role::presenter && authed); }

    void forget() {
        if (srv->live.erase(this)) srv->livecount--;
        wait.cancel();
        deadline.cancel();
    }

    // A close's answer is waited for a moment only: a page that never
    // gives it must not hold its place.
    void closesoon() {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = CLOSETIME;
        t.idle_timeout = CLOSETIME;
        t.keep_alive_pings = false;
        ws.set_option(t);
        tokenplace.release();
    }

    void finish() {
        closed = true;
        forget();
        closesoon();
        ws.async_close(websocket::close_reason(websocket::close_code::going_away, ENDED),
                       [self = shared_from_this()](beast::error_code) {
                           beast::error_code ignored;
                           beast::get_lowest_layer(self->ws).socket().close(ignored);
                       });
    }

    void accepted(beast::error_code ec) {
        if (ec) return;
        opened = true;
        since = clock::now();
        if (srv->ending) return end();
        srv->live.insert(this);
        srv->livecount++;
        if (kind != role::audience) {
            // the token comes at once from a real page
            deadline.expires_after(TOKENTIME);
            deadline.async_wait([self = shared_from_this()](beast::error_code e) {
                if (!e && !self->tokenseen) self->drop();
            });
        }
        read();
        if (kind == role::audience && srv->status) send({srv->status, true});
        pump();
    }

    void read() {
        ws.async_read(in, [self = shared_from_this()](beast::error_code ec, size_t) { self->onread(ec); });
    }

    void onread(beast::error_code ec) {
        if (ec || closed) return drop();
        std::string msg = beast::buffers_to_string(in.data());
        in.consume(in.size());
        if (!meter().message(clock::now())) return drop();
        // the audience is read only so that its close and its pongs are
        // seen: what it says changes nothing
        if (kind == role::audience) return read();
        if (!authed) {
            if (tokenseen) return read();
            tokenseen = true;
            deadline.cancel();
            return token(std::move(msg));
        }
        if (kind == role::remote) {
            if (uint16_t code = remotekey(msg)) {
                {
                    std::lock_guard<std::mutex> g(srv->keylock);
                    if (srv->keys.size() < KEYSMAX) srv->keys.push_back(code);
                }
                if (srv->wake[1] >= 0) {
                    ssize_t ignored = ::write(srv->wake[1], "", 1);
                    (void)ignored;
                }
            }
        }
        read();
    }

    void refuse(websocket::close_code code, const char *why) {
        closed = true;
        forget();
        closesoon();
        ws.async_close(websocket::close_reason(code, why), [self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().close(ignored);
        });
    }

    // The first message: the token, looked at when the slowdown lets it
    // be; nothing else is read until then.
    void token(std::string msg) {
        wait.expires_at(srv->tokens.arrived(key, clock::now()));
        wait.async_wait([self = shared_from_this(), msg = std::move(msg)](beast::error_code ec) {
            if (ec || self->closed) return srv->tokens.withdrawn(self->key);
            bool right = sametoken(msg, srv->set.token);
            srv->tokens.checked(self->key, right, clock::now());
            if (!right) return self->refuse(websocket::close_code::policy_error, "wrong token");
            if (srv->controls >= CONTROLSMAX)
                return self->refuse(websocket::close_code::try_again_later, "too many presenter and remote pages");
            self->authed = true;
            srv->controls++;
            self->tokenplace.release();
            if (self->kind == role::presenter) {
                if (!srv->info.empty()) self->send({srv->infonow(), true});
                if (srv->nextscreen) self->send({srv->nextscreen, false});
            } else {
                self->send({std::make_shared<const std::string>("{\"ok\":true}"), true});
            }
            self->pump();
            self->read();
        });
    }
};

// A connection past a limit: answered 503 at once, its own bytes read
// and thrown away for a moment so that closing it does not reset it
// before the answer is read.
class refusal : public std::enable_shared_from_this<refusal> {
public:
    explicit refusal(tcp::socket &&s) : stream(std::move(s)) { srv->refusing++; }
    ~refusal() {
        if (srv) srv->refusing--;
    }
    void run() {
        static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nServer: driftpager\r\n"
                                   "Content-Type: text/plain\r\nContent-Length: 5\r\nRetry-After: 2\r\n"
                                   "Cache-Control: no-store\r\nConnection: close\r\n\r\nbusy\n";
        stream.expires_after(REQUESTTIME);
        net::async_write(stream, net::buffer(busy, sizeof busy - 1), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->drain();
        });
    }

private:
    beast::tcp_stream stream;
    char sink[4096];
    size_t taken = 0;

    void drain() {
        stream.async_read_some(net::buffer(sink), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->taken += n;
            if (!ec && self->taken < SENTMAX) self->drain();
        });
    }
};

// ---- plain requests --------------------------------------------------------

class request : public std::enable_shared_from_this<request> {
public:
    request(tcp::socket &&s, std::string k, ticket all, ticket pending)
        : stream(std::move(s)), key(std::move(k)), place(std::move(all)),
          unread(std::move(pending)) {}

    void run() {
        parser.emplace();
        parser->header_limit(8192);
        parser->body_limit(MESSAGEMAX);
        // a request comes whole at once from anything real
        stream.expires_after(REQUESTTIME);
        http::async_read(stream, buf, *parser, [self = shared_from_this()](beast::error_code e, size_t) {
            self->onread(e);
        });
    }

private:
    beast::tcp_stream stream;
    beast::flat_buffer buf{16384};
    std::optional<http::request_parser<http::string_body>> parser;
    std::string key;
    ticket place, unread;
    http::response<http::string_body> res;

    void onread(beast::error_code ec) {
        unread.release();
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted)
            return;
        if (ec) return answer(http::status::bad_request, "text/plain", "bad request\n", 11);
        http::request<http::string_body> req = parser->release();
        std::string_view target(req.target().data(), req.target().size());
        std::string_view path = target.substr(0, target.find_first_of("?#"));
        if (websocket::is_upgrade(req)) return upgrade(std::move(req), path);
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return answer(http::status::method_not_allowed, "text/plain", "only GET\n", req.version());
        int page = path == "/" ? 0 : path == "/presenter" ? 1 : path == "/remote" ? 2 : -1;
        // the presenter's pages are on the presenter's machine alone
        if (page < 0 || (srv->set.relay && page > 0))
            return answer(http::status::not_found, "text/plain", "not found\n", req.version());
        auto host = req[http::field::host];
        if (!srv->hostok(std::string_view(host.data(), host.size())))
            return answer(http::status::forbidden, "text/plain", UNKNOWNHOST, req.version());
        answer(http::status::ok, "text/html; charset=utf-8", srv->pages[page], req.version(),
               req.method() == http::verb::head);
    }

    void upgrade(http::request<http::string_body> req, std::string_view path) {
        role r;
        if (path == "/live") r = role::audience;
        else if (path == "/live/presenter") r = role::presenter;
        else if (path == "/live/remote") r = role::remote;
        else return answer(http::status::not_found, "text/plain", "not found\n", req.version());
        if (srv->set.relay && r != role::audience)
            return answer(http::status::not_found, "text/plain", "not found\n", req.version());
        auto origin = req[http::field::origin];
        auto hostfield = req[http::field::host];
        std::string_view host(hostfield.data(), hostfield.size());
        if (!srv->hostok(host)) return answer(http::status::forbidden, "text/plain", UNKNOWNHOST, req.version());
        if (!sameorigin(std::string_view(origin.data(), origin.size()), host))
            return answer(http::status::forbidden, "text/plain", "another site's page\n", req.version());
        // the presenter's and remote's places are taken by the token;
        // until it comes a page waits among a few
        ticket waiting;
        if (r == role::audience) {
            if (srv->audiences >= srv->set.maxviewers)
                return answer(http::status::service_unavailable, "text/plain", "full\n", req.version());
            srv->audiences++;
        } else {
            waiting = ticket(srv->tokenwait, key);
            if (!waiting.held() || srv->controls >= CONTROLSMAX)
                return answer(http::status::service_unavailable, "text/plain", "full\n", req.version());
        }
        // what a viewer that stops reading can hold in the kernel: a few
        // frames, after which its write stalls and the sweep drops it
        beast::error_code ignored;
        stream.socket().set_option(net::socket_base::send_buffer_size(SENDBUFFER), ignored);
        auto c = std::make_shared<connection>(stream.release_socket(), r, key, std::move(place),
                                              std::move(waiting));
        c->run(std::move(req));
    }

    void answer(http::status s, const char *type, std::string body, unsigned version, bool head = false) {
        res = {};
        res.version(version == 11 || version == 10 ? version : 11);
        res.result(s);
        res.set(http::field::server, "driftpager");
        res.set(http::field::content_type, type);
        res.set(http::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("X-Frame-Options", "DENY");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(false);
        size_t n = body.size();
        if (!head) res.body() = std::move(body);
        res.content_length(n);
        stream.expires_after(std::chrono::seconds(STALLSECONDS));
        http::async_write(stream, res, [self = shared_from_this()](beast::error_code, size_t) {
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }
};

// ---- the server's own work ------------------------------------------------

// The command interpreter (F2) and what it starts must not hold the
// server's sockets: the port would outlive the viewer.
void keepfromchildren(int fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void server::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
        if (ec == net::error::operation_aborted) return;
        if (ec) {
            // out of descriptors, most likely: try again in a moment
            // rather than spinning
            accepttimer.expires_after(std::chrono::milliseconds(100));
            accepttimer.async_wait([this](beast::error_code e) {
                if (!e) accept();
            });
            return;
        }
        keepfromchildren(s.native_handle());
        s.set_option(tcp::no_delay(true), ec);
        tcp::endpoint peer = s.remote_endpoint(ec);
        std::string key = addresskey(ec ? "" : peer.address().to_string());
        ticket all(everyone, key), pending(unfinished, key);
        if (ending) {
            // closed unanswered
        } else if (all.held() && pending.held()) {
            std::make_shared<request>(std::move(s), key, std::move(all), std::move(pending))->run();
        } else if (refusing < REFUSINGMAX) {
            std::make_shared<refusal>(std::move(s))->run();
        }
        accept();
    });
}

void server::onframe() {
    posted = false;
    if (castarmed) return;
    auto wait = lastcast + FRAMEGAP - clock::now();
    if (wait > clock::duration::zero()) {
        castarmed = true;
        casttimer.expires_after(wait);
        casttimer.async_wait([this](beast::error_code ec) {
            castarmed = false;
            if (!ec) castnow();
        });
        return;
    }
    castnow();
}

void server::castnow() {
    std::shared_ptr<const published> f;
    {
        std::lock_guard<std::mutex> g(slotlock);
        f = slot;
    }
    if (!f || f == cast) return;
    auto now = clock::now();
    seq++;
    full = std::make_shared<const std::string>(encodefull(seq, f->s));
    if (cast && now - lastfull < KEYFRAMEGAP) {
        delta = std::make_shared<const std::string>(encodedelta(seq, cast->s, f->s));
    } else {
        delta.reset();
        lastfull = now;
    }
    bool newpair = !cast || cast->path != f->path;
    cast = f;
    lastcast = now;
    if (set.outlet) set.outlet(delta ? delta : full, full);
    pumpall();
    if (newpair) wantinfo(f->path);
}

// A relay's messages go on as they came; the full frame that joiners and
// the clients that lost their place get is the screen they left, the same
// bytes the presenter's server casts for that number. Messages that came
// while the last were still being sent are taken together, and only the
// screen they end on is cast.
void server::onrelayed() {
    std::vector<std::string> msgs;
    {
        std::lock_guard<std::mutex> g(relaylock);
        msgs.swap(relaying);
        relayposted = false;
    }
    std::shared_ptr<const std::string> last;
    bool whole = false;
    for (std::string &m : msgs) {
        bool f = m[0] == FULL;
        if (!apply(m, relayscreen, relayseq, relayhave)) continue;
        whole = f;
        last = std::make_shared<const std::string>(std::move(m));
    }
    if (!last) return;
    seq = relayseq;
    if (whole) {
        full = last;
        delta.reset();
    } else {
        delta = last;
        full = std::make_shared<const std::string>(encodefull(seq, relayscreen));
    }
    pumpall();
}

void server::onstatus(const std::string &text) {
    auto m = std::make_shared<const std::string>("{\"status\":" + jsonstr(text) + "}");
    status = text.empty() ? nullptr : m;
    for (auto &c : held())
        if (c->kind == role::audience) c->send({m, true});
}

// The live connections, each held: a call on one may end it and take it
// out of the set.
std::vector<std::shared_ptr<connection>> server::held() {
    std::vector<std::shared_ptr<connection>> all;
    all.reserve(live.size());
    for (connection *c : live) all.push_back(c->shared_from_this());
    return all;
}

void server::pumpall() {
    for (auto &c : held()) c->pump();
}

void server::sweep() {
    sweeptimer.expires_after(std::chrono::seconds(1));
    sweeptimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        auto now = clock::now();
        for (auto &c : held()) c->check(now);
        // a keyframe for a stream standing still, for relays' late joiners
        bool pending;
        {
            std::lock_guard<std::mutex> g(slotlock);
            if (cast && slot == cast && now - lastfull >= KEYFRAMEGAP) slot = std::make_shared<const published>(*cast);
            pending = slot != cast;
        }
        if (pending) net::post(ioc, [this] { onframe(); });
        tokens.sweep(now);
        sweep();
    });
}

// Every connection told the show has ended; the acceptor closed.
void server::endall() {
    ending = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    for (auto &c : held()) c->end();
}

bool server::hostok(std::string_view host) {
    if (allowedhost(host, rules)) return true;
    // an address the machine took since the rules were made
    auto now = clock::now();
    if (rules.loopbackonly || now - rulesread < ADDRESSESAGAIN) return false;
    rulesread = now;
    rules = makehostrules(set.address, set.hosts);
    return allowedhost(host, rules);
}

void server::wantinfo(const std::string &path) {
    if (set.renderto < 0) return;
    std::lock_guard<std::mutex> g(asklock);
    askfor = path;
    asking = true;
    askcv.notify_one();
}

// Reads exactly n bytes from fd within the time left; false on an end,
// an error, the time passing or the server stopping.
bool readfor(int fd, char *p, size_t n, const std::atomic<bool> &quit) {
    auto end = clock::now() + std::chrono::seconds(5);
    while (n > 0) {
        if (quit || clock::now() > end) return false;
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 100) <= 0) continue;
        ssize_t k = ::read(fd, p, n);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

void server::askloop() {
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> g(asklock);
            askcv.wait(g, [this] { return asking || quitting; });
            if (quitting) return;
            path = askfor;
            asking = false;
        }
        std::string line = path + "\n";
        if (path.find('\n') != std::string::npos) continue;
        if (::write(set.renderto, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        unsigned char len[4];
        if (!readfor(set.renderfrom, reinterpret_cast<char *>(len), 4, quitting)) return;
        size_t n = static_cast<size_t>(len[0]) | static_cast<size_t>(len[1]) << 8 | static_cast<size_t>(len[2]) << 16 |
                   static_cast<size_t>(len[3]) << 24;
        if (n > VIDBYTES + 1 + NOTESMAX) return;
        std::string answer(n, '\0');
        if (!readfor(set.renderfrom, answer.data(), n, quitting)) return;
        net::post(ioc, [this, path, answer = std::move(answer)] { oninfo(path, answer); });
    }
}

// The renderer's answer: the next pair's first screen (a flags byte and
// the video memory) and the current pair's notes.
void server::oninfo(const std::string &path, const std::string &answer) {
    if (!cast || cast->path != path) return;
    std::string notes;
    if (answer.size() >= 1 + VIDBYTES) {
        std::string m = "N";
        m += static_cast<char>(VERSION);
        m += answer.substr(0, 1 + VIDBYTES);
        nextscreen = std::make_shared<const std::string>(std::move(m));
        notes = answer.substr(1 + VIDBYTES);
    } else {
        nextscreen.reset();
    }
    // a page takes only UTF-8 in a text message: the notes may be Latin-1,
    // or cut by the renderer inside a character
    info = "{\"name\":" + jsonstr(validutf8(cast->s.name, false)) +
           ",\"notes\":" + jsonstr(validutf8(notes, notes.size() >= NOTESMAX));
    auto m = infonow();
    for (auto &c : held()) {
        if (c->kind != role::presenter || !c->authed) continue;
        c->send({m, true});
        if (nextscreen) c->send({nextscreen, false});
    }
}

// The pair's information with the clock as it stands: how long since the
// show began, and when that was, for a page that joins late.
std::shared_ptr<const std::string> server::infonow() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - began).count();
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(beganwall.time_since_epoch()).count();
    return std::make_shared<const std::string>(info + ",\"elapsed\":" + std::to_string(ms) +
                                               ",\"began\":" + std::to_string(wall) + "}");
}

// The pages: their scripts and the font put in at start, so each is one
// self-contained file.
std::string makepage(const char *name, const std::string &font) {
    std::string page = assettext(name);
    std::string scripts = "<script>\n" + assettext("screen.js") + "\n" + assettext("share.js") + "\n</script>";
    std::string data = "{\"font\":\"" + font + "\",\"cp437\":[";
    for (int c = 0; c < 256; c++) data += (c ? "," : "") + std::to_string(static_cast<unsigned>(tty::cp437[c]));
    data += "]}";
    for (auto [mark, with] : {std::pair<std::string, std::string>{"<!--scripts-->", scripts},
                              {"<!--font-->", "<script type=\"application/json\" id=\"driftfont\">" + data +
                                                  "</script>"}}) {
        size_t at = page.find(mark);
        if (at != std::string::npos) page.replace(at, mark.size(), with);
    }
    return page;
}

void blockedthread(std::thread &t, std::function<void()> fn) {
    // the console's signals (resizes, stops, the quit keys) stay the
    // main thread's
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    t = std::thread(std::move(fn));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

namespace {

// One server on its thread; bound to port when that is not 0 (a later lane
// of a relay, beside the first on the same port).
server *startlane(const settings &s, bool shared, std::string &error) {
    auto *sv = new server;
    sv->set = s;
    beast::error_code ec;
    net::ip::address a = net::ip::make_address(s.address, ec);
    if (ec) {
        error = s.address + " is not an IP address";
        delete sv;
        return nullptr;
    }
    tcp::endpoint ep(a, s.port);
    sv->acceptor.open(ep.protocol(), ec);
    if (!ec) sv->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec && shared) {
        int on = 1;
        if (setsockopt(sv->acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
            ec = beast::error_code(errno, beast::system_category());
    }
    // [::] takes IPv4 clients too, as 0.0.0.0 would
    if (!ec && a.is_v6()) sv->acceptor.set_option(net::ip::v6_only(!a.is_unspecified()), ec);
    if (!ec) sv->acceptor.bind(ep, ec);
    if (!ec) sv->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + urlhost(s.address, s.port) + ": " + ec.message();
        delete sv;
        return nullptr;
    }
    sv->bound = sv->acceptor.local_endpoint().port();
    sv->rules = makehostrules(s.address, s.hosts);
    sv->rulesread = clock::now();
    keepfromchildren(sv->acceptor.native_handle());
    if (pipe2(sv->wake, O_NONBLOCK | O_CLOEXEC) != 0) sv->wake[0] = sv->wake[1] = -1;

    std::string font = base64(readwhole(s.fontfile, 1 << 20));
    sv->pages[0] = makepage("audience.html", font);
    sv->pages[1] = makepage("presenter.html", font);
    sv->pages[2] = makepage("remote.html", "");

    sv->accept();
    sv->sweep();
    blockedthread(sv->io, [sv] {
        srv = sv;
        sv->ioc.run();
    });
    if (s.renderto >= 0) blockedthread(sv->asker, [sv] { sv->askloop(); });
    return sv;
}

void stoplane(server *sv) {
    {
        std::lock_guard<std::mutex> g(sv->asklock);
        sv->quitting = true;
        sv->askcv.notify_one();
    }
    // the pages say the show has ended rather than try again for ever;
    // a relay's go to another relay, the show going on without this one
    if (!sv->set.relay) net::post(sv->ioc, [sv] { sv->endall(); });
    auto end = clock::now() + ENDTIME;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!sv->set.relay && sv->livecount > 0 && clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sv->ioc.stop();
    if (sv->io.joinable()) sv->io.join();
    if (sv->asker.joinable()) sv->asker.join();
    if (sv->wake[0] >= 0) close(sv->wake[0]);
    if (sv->wake[1] >= 0) close(sv->wake[1]);
    delete sv;
}

} // namespace

bool start(const settings &s, std::string &error) {
    if (first) return true;
    // a thousand viewers need more descriptors than the usual soft limit
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    int n = s.relay ? std::clamp(s.lanes, 1, LANESMAX) : 1;
    settings each = s;
    audiencecount = 0;
    for (int i = 0; i < n; i++) {
        server *sv = startlane(each, n > 1, error);
        if (!sv) {
            for (server *l : lanes) stoplane(l);
            lanes.clear();
            return false;
        }
        lanes.push_back(sv);
        // the later lanes on the port the first was given
        each.port = sv->bound;
    }
    first = lanes.front();
    return true;
}

bool active() { return first != nullptr; }

uint16_t port() { return first ? first->bound : 0; }

std::vector<std::string> urls() {
    if (!first) return {};
    std::vector<std::string> bases, out;
    for (const std::string &h : reachableat(first->set.address, first->bound)) bases.push_back("http://" + h);
    for (const std::string &b : bases) out.push_back("audience: " + b + "/");
    // a relay has the audience's page alone
    if (first->set.relay) return out;
    for (const std::string &b : bases) out.push_back("presenter: " + b + "/presenter#" + first->set.token);
    for (const std::string &b : bases) out.push_back("remote: " + b + "/remote#" + first->set.token);
    return out;
}

void stop() {
    if (!first) return;
    std::vector<server *> all;
    all.swap(lanes);
    first = nullptr;
    for (server *sv : all) stoplane(sv);
}

void publish(const frame &f) {
    server *sv = first;
    if (!sv) return;
    auto p = std::make_shared<published>();
    memcpy(p->s.cells, f.cells, VIDBYTES);
    p->s.blink = f.blink;
    p->s.mono = f.mono;
    p->s.top = f.top;
    if (f.name) {
        p->path = f.name;
        std::string base = p->path.substr(p->path.rfind('/') + 1);
        p->s.name = base.substr(0, base.rfind('.'));
    }
    {
        std::lock_guard<std::mutex> g(sv->slotlock);
        sv->slot = std::move(p);
    }
    if (!sv->posted.exchange(true)) net::post(sv->ioc, [sv] { sv->onframe(); });
}

void takekeys(std::vector<uint16_t> &out) {
    server *sv = first;
    if (!sv) return;
    char b[64];
    while (sv->wake[0] >= 0 && ::read(sv->wake[0], b, sizeof b) > 0) {
    }
    std::lock_guard<std::mutex> g(sv->keylock);
    out.insert(out.end(), sv->keys.begin(), sv->keys.end());
    sv->keys.clear();
}

int wakefd() { return first ? first->wake[0] : -1; }

void relayed(std::string msg) {
    if (!first || msg.empty()) return;
    for (server *sv : lanes) {
        bool post;
        {
            std::lock_guard<std::mutex> g(sv->relaylock);
            // a server this far behind takes the next full frame as its start
            if (sv->relaying.size() >= 1024) sv->relaying.clear();
            sv->relaying.push_back(msg);
            post = !sv->relayposted;
            sv->relayposted = true;
        }
        if (post) net::post(sv->ioc, [sv] { sv->onrelayed(); });
    }
}

void relaystatus(const std::string &text) {
    for (server *sv : lanes) net::post(sv->ioc, [sv, text] { sv->onstatus(text); });
}

size_t viewers() {
    // read on each server's thread, where the count lives
    size_t total = 0;
    for (server *sv : lanes) {
        auto p = std::make_shared<std::promise<size_t>>();
        auto got = p->get_future();
        net::post(sv->ioc, [p, sv] {
            size_t n = 0;
            for (connection *c : sv->live) n += c->kind == role::audience;
            p->set_value(n);
        });
        if (got.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return 0;
        total += got.get();
    }
    return total;
}

} // namespace con::share
