// The NATS link of a relayed show, for both ends. Each end is one link: a
// thread of ours that makes the first connection (a server that is down,
// refuses the credentials or never answers costs only that thread its
// time), after which the client library reconnects by itself with our
// short backoff. The presenter's thread also does the publishing, from a
// queue the share server fills, so that a slow or stuck NATS stalls no
// one but it.
#include "relay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

#include <nats/nats.h>

#include "opened.h"
#include "share.h"
#include "stream.h"

namespace con::share {

namespace {

// Messages waiting for NATS; past this the publisher has fallen behind,
// and the latest full frame stands for them all.
constexpr size_t QUEUEMAX = 64;
// What the client library keeps while it reconnects: little, since an F
// goes out as soon as it is back.
constexpr int RECONNECTBUFFER = 64 * 1024;
// The first connection's wait for a server that accepts and says nothing,
// and the pings that find one that stopped answering later.
constexpr int64_t CONNECTMS = 2000;
constexpr int64_t PINGMS = 1000;
constexpr int PINGSOUT = 3;
constexpr int64_t WRITEMS = 2000;
// Reconnects wait 100 ms, twice that after each failure, 1 s at most: a
// relay is back well within 5 s of NATS.
constexpr int64_t RETRYFIRST = 100, RETRYMOST = 1000;
// The longest message the stream has: a header, a name and runs that
// cover the screen.
constexpr size_t STREAMMAX = HEADER + NAMEMAX + 3 * VIDBYTES;

bool subjectchar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != '*' && c != '>';
}

} // namespace

bool parserelayurl(std::string_view text, relayurl &u, std::string &error) {
    u = relayurl();
    std::string_view rest;
    if (text.substr(0, 7) == "nats://") {
        rest = text.substr(7);
    } else if (text.substr(0, 6) == "tls://") {
        u.tls = true;
        rest = text.substr(6);
    } else {
        error = "a relay's address is nats://HOST:PORT/SUBJECT (or tls://...)";
        return false;
    }
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (authority.find('@') != std::string_view::npos) {
        error = "credentials go in --relay-creds FILE or DRIFT_RELAY_CREDS, never in the address";
        return false;
    }
    if (slash == std::string_view::npos || slash + 1 >= rest.size()) {
        error = "no subject after the address (nats://HOST:PORT/SUBJECT)";
        return false;
    }
    std::string_view subject = rest.substr(slash + 1);
    bool ok = subject.size() <= 255 && subject.front() != '.' && subject.back() != '.' &&
              subject.find("..") == std::string_view::npos &&
              std::all_of(subject.begin(), subject.end(), subjectchar);
    if (!ok) {
        error = "the subject is words of letters, digits and - _ joined by dots, no * or >";
        return false;
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address is written [ADDR]:PORT";
            return false;
        }
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                error = "an IPv6 address is written [ADDR]:PORT";
                return false;
            }
            port = authority.substr(close + 2);
        }
    } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) port = "x";
    }
    if (host.empty() || host == "[]") {
        error = "no host in the relay's address";
        return false;
    }
    if (!port.empty()) {
        unsigned long v = 0;
        for (char c : port) v = isdigit(static_cast<unsigned char>(c)) && v < 0x10000 ? v * 10 + static_cast<unsigned long>(c - '0') : 0x10000;
        if (v == 0 || v > 0xFFFF) {
            error = "the relay's port is a number from 1 to 65535";
            return false;
        }
        u.port = static_cast<uint16_t>(v);
    }
    u.host = std::string(host);
    u.subject = std::string(subject);
    u.text = std::string(u.tls ? "tls://" : "nats://") + u.host + ":" + std::to_string(u.port) + "/" + u.subject;
    return true;
}

bool readcreds(const std::string &file, std::string &creds, std::string &error) {
    creds.clear();
    if (char *v = getenv(CREDSVAR)) {
        if (file.empty()) creds = v;
        // the bytes /proc/PID/environ shows, then the variable itself
        memset(v, 'x', strlen(v));
        unsetenv(CREDSVAR);
    }
    if (!file.empty()) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = file + ": " + strerror(errno);
            return false;
        }
        char b[4096];
        ssize_t n = ::read(fd, b, sizeof b);
        int e = errno;
        ::close(fd);
        if (n < 0) {
            error = file + ": " + strerror(e);
            return false;
        }
        std::string text(b, static_cast<size_t>(n));
        memset(b, 0, sizeof b);
        creds = text.substr(0, text.find('\n'));
        if (!creds.empty() && creds.back() == '\r') creds.pop_back();
        if (creds.empty()) {
            error = file + ": its first line holds no credentials (TOKEN or USER:PASSWORD)";
            return false;
        }
    }
    return true;
}

namespace {

// One end's connection to NATS.
struct link {
    relayurl url;
    bool subscriber = false;
    natsOptions *opts = nullptr;
    natsConnection *nc = nullptr;
    natsSubscription *sub = nullptr;

    std::mutex m;
    std::condition_variable cv;
    linkstate state = linkstate::connecting;
    bool ever = false, quit = false, finished = false;
    std::string reason;
    // the publisher's queue
    std::deque<std::shared_ptr<const std::string>> queue;
    std::shared_ptr<const std::string> latestfull;
    bool needfull = false;
    size_t sent = 0;
    std::thread thread;

    void set(linkstate s) {
        {
            std::lock_guard<std::mutex> g(m);
            state = s;
            if (s == linkstate::reached) ever = true;
        }
        cv.notify_all();
    }
};

link *pub = nullptr, *subl = nullptr;
// a link whose thread was stuck in a connection attempt at the stop: left
// to the process's end, and held here so that it counts as no leak
link *abandoned[2] = {};
std::mutex publock; // guards pub for the outlet against the stop

int64_t retrydelay(natsConnection *, int attempts, void *) {
    int64_t d = RETRYFIRST << std::min(attempts, 4);
    return std::min(d, RETRYMOST);
}

void ondisconnect(natsConnection *, void *closure) {
    auto *l = static_cast<link *>(closure);
    l->set(linkstate::lost);
    if (l->subscriber) relaystatus("reconnecting\u2026");
}

void onreconnect(natsConnection *, void *closure) {
    auto *l = static_cast<link *>(closure);
    {
        std::lock_guard<std::mutex> g(l->m);
        l->needfull = true;
    }
    l->set(linkstate::reached);
    if (l->subscriber) relaystatus("");
}

void onerror(natsConnection *, natsSubscription *, natsStatus, void *) {
    // a slow consumer's dropped messages: the next F makes the relay whole
}

// The NATS client and the TLS libraries under it are a third of a
// viewer's memory: opened when a show is relayed, not by every run.
#define NATSCALLS(X) X(natsConnection_Connect) X(natsConnection_Destroy) X(natsConnection_FlushTimeout) X(natsConnection_Publish) X(natsConnection_Status) X(natsConnection_Subscribe) X(natsMsg_Destroy) X(natsMsg_GetData) X(natsMsg_GetDataLength) X(natsOptions_Create) X(natsOptions_Destroy) X(natsOptions_LoadCATrustedCertificates) X(natsOptions_SetAllowReconnect) X(natsOptions_SetCustomReconnectDelay) X(natsOptions_SetDisconnectedCB) X(natsOptions_SetErrorHandler) X(natsOptions_SetExpectedHostname) X(natsOptions_SetIgnoreDiscoveredServers) X(natsOptions_SetMaxPingsOut) X(natsOptions_SetMaxReconnect) X(natsOptions_SetName) X(natsOptions_SetPingInterval) X(natsOptions_SetReconnectBufSize) X(natsOptions_SetReconnectedCB) X(natsOptions_SetSecure) X(natsOptions_SetSendAsap) X(natsOptions_SetTimeout) X(natsOptions_SetToken) X(natsOptions_SetURL) X(natsOptions_SetUserInfo) X(natsOptions_SetWriteDeadline) X(natsStatus_GetText) X(natsSubscription_Destroy) X(natsSubscription_SetPendingLimits) X(natsSubscription_Unsubscribe) X(nats_CloseAndWait) X(nats_GetLastError)

struct natslib {
    openedlib so{NATS_SONAME};
#define NATSCALL(f) decltype(&::f) f = nullptr;
    NATSCALLS(NATSCALL)
#undef NATSCALL
    natslib() {
#define NATSCALL(f) so.find(f, #f);
        NATSCALLS(NATSCALL)
#undef NATSCALL
    }
};
const natslib &nats() {
    static const natslib l;
    return l;
}

void onmessage(natsConnection *, natsSubscription *, natsMsg *msg, void *) {
    size_t n = static_cast<size_t>(std::max(nats().natsMsg_GetDataLength(msg), 0));
    const char *d = nats().natsMsg_GetData(msg);
    if (d && n >= HEADER && n <= STREAMMAX && (d[0] == FULL || d[0] == DELTA)) relayed(std::string(d, n));
    nats().natsMsg_Destroy(msg);
}

bool makeoptions(link &l, const std::string &creds) {
    if (nats().natsOptions_Create(&l.opts) != NATS_OK) return false;
    std::string host = l.url.host;
    std::string target = "nats://" + host + ":" + std::to_string(l.url.port);
    nats().natsOptions_SetURL(l.opts, target.c_str());
    if (!creds.empty()) {
        size_t colon = creds.find(':');
        if (colon == std::string::npos) {
            nats().natsOptions_SetToken(l.opts, creds.c_str());
        } else {
            std::string user = creds.substr(0, colon), pass = creds.substr(colon + 1);
            nats().natsOptions_SetUserInfo(l.opts, user.c_str(), pass.c_str());
        }
    }
    if (l.url.tls) {
        nats().natsOptions_SetSecure(l.opts, true);
        // the system's certificates, or those OpenSSL's own variable names
        const char *ca = getenv("SSL_CERT_FILE");
        std::string cafile = ca && *ca ? ca : "/etc/ssl/certs/ca-certificates.crt";
        if (access(cafile.c_str(), R_OK) == 0) nats().natsOptions_LoadCATrustedCertificates(l.opts, cafile.c_str());
        if (host.front() != '[') nats().natsOptions_SetExpectedHostname(l.opts, host.c_str());
    }
    nats().natsOptions_SetName(l.opts, l.subscriber ? "drift relay" : "driftpager show");
    nats().natsOptions_SetTimeout(l.opts, CONNECTMS);
    nats().natsOptions_SetPingInterval(l.opts, PINGMS);
    nats().natsOptions_SetMaxPingsOut(l.opts, PINGSOUT);
    nats().natsOptions_SetWriteDeadline(l.opts, WRITEMS);
    nats().natsOptions_SetAllowReconnect(l.opts, true);
    nats().natsOptions_SetMaxReconnect(l.opts, -1);
    nats().natsOptions_SetCustomReconnectDelay(l.opts, retrydelay, nullptr);
    nats().natsOptions_SetReconnectBufSize(l.opts, RECONNECTBUFFER);
    nats().natsOptions_SetIgnoreDiscoveredServers(l.opts, true);
    nats().natsOptions_SetDisconnectedCB(l.opts, ondisconnect, &l);
    nats().natsOptions_SetReconnectedCB(l.opts, onreconnect, &l);
    nats().natsOptions_SetErrorHandler(l.opts, onerror, &l);
    // the publisher's writes go out at once, on its own thread
    if (!l.subscriber) nats().natsOptions_SetSendAsap(l.opts, true);
    return true;
}

bool refusal(natsStatus st) {
    if (st == NATS_CONNECTION_AUTH_FAILED || st == NATS_NOT_PERMITTED) return true;
    natsStatus ignored;
    const char *text = nats().nats_GetLastError(&ignored);
    std::string t = text ? text : "";
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return t.find("authorization") != std::string::npos || t.find("authentication") != std::string::npos;
}

// Connects, trying again with backoff until it does or quits; false on quit.
bool connectloop(link &l) {
    int64_t wait = RETRYFIRST;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(l.m);
            if (l.quit) return false;
        }
        natsStatus st = nats().natsConnection_Connect(&l.nc, l.opts);
        if (st == NATS_OK) return true;
        l.nc = nullptr;
        bool refused = refusal(st);
        {
            std::lock_guard<std::mutex> g(l.m);
            l.reason = refused ? "refused the credentials" : nats().natsStatus_GetText(st);
        }
        l.set(refused ? linkstate::refused : linkstate::unreachable);
        std::unique_lock<std::mutex> g(l.m);
        // refused credentials stay refused until the server's are changed
        auto d = std::chrono::milliseconds(refused ? 5000 : wait);
        if (l.cv.wait_for(g, d, [&] { return l.quit; })) return false;
        wait = std::min(wait * 2, RETRYMOST * 2);
    }
}

void publishloop(link &l) {
    if (!connectloop(l)) return;
    {
        std::lock_guard<std::mutex> g(l.m);
        l.needfull = true;
    }
    l.set(linkstate::reached);
    for (;;) {
        std::shared_ptr<const std::string> msg;
        {
            std::unique_lock<std::mutex> g(l.m);
            l.cv.wait(g, [&] { return l.quit || !l.queue.empty() || (l.needfull && l.latestfull); });
            if (l.quit) return;
            if (l.needfull && l.latestfull) {
                // the current screen whole: what came before it is spent
                msg = l.latestfull;
                l.queue.clear();
                l.needfull = false;
            } else {
                msg = l.queue.front();
                l.queue.pop_front();
            }
        }
        if (nats().natsConnection_Status(l.nc) != NATS_CONN_STATUS_CONNECTED) continue;
        if (nats().natsConnection_Publish(l.nc, l.url.subject.c_str(), msg->data(), static_cast<int>(msg->size())) ==
            NATS_OK) {
            std::lock_guard<std::mutex> g(l.m);
            l.sent++;
        }
    }
}

void subscribeloop(link &l) {
    if (!connectloop(l)) return;
    if (nats().natsConnection_Subscribe(&l.sub, l.nc, l.url.subject.c_str(), onmessage, &l) != NATS_OK) {
        {
            std::lock_guard<std::mutex> g(l.m);
            l.reason = "cannot subscribe to " + l.url.subject;
        }
        l.set(linkstate::unreachable);
        return;
    }
    // the NATS-wide limits, not the library's 65,536 messages: a relay
    // that falls behind drops and waits for the next F
    nats().natsSubscription_SetPendingLimits(l.sub, 4096, 64 * 1024 * 1024);
    l.set(linkstate::reached);
    relaystatus("");
}

void runthread(link &l, void (*fn)(link &)) {
    // the program's signals stay the main thread's
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    l.thread = std::thread([&l, fn] {
        fn(l);
        std::lock_guard<std::mutex> g(l.m);
        l.finished = true;
        l.cv.notify_all();
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

linkstate waitfor(link *l, int ms) {
    if (!l) return linkstate::unreachable;
    std::unique_lock<std::mutex> g(l->m);
    l->cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return l->state != linkstate::connecting; });
    return l->state;
}

// Stops a link: its thread joined when it ends within a moment, else left
// to the end of the process (a connection attempt to a server that does
// not answer), the library then left as it is.
void stoplink(link *l) {
    if (!l) return;
    bool done;
    {
        std::unique_lock<std::mutex> g(l->m);
        l->quit = true;
        l->cv.notify_all();
        done = l->cv.wait_for(g, std::chrono::milliseconds(300), [&] { return l->finished; });
    }
    if (!done) {
        l->thread.detach();
        abandoned[l->subscriber] = l;
        return;
    }
    if (l->thread.joinable()) l->thread.join();
    if (!nats().so.ok()) {
        delete l;
        return;
    }
    if (l->sub) {
        nats().natsSubscription_Unsubscribe(l->sub);
        nats().natsSubscription_Destroy(l->sub);
        l->sub = nullptr;
    }
    if (l->nc) {
        if (!l->subscriber) nats().natsConnection_FlushTimeout(l->nc, 500);
        nats().natsConnection_Destroy(l->nc);
        l->nc = nullptr;
    }
    if (l->opts) nats().natsOptions_Destroy(l->opts);
    l->opts = nullptr;
    // the library's own threads, its callbacks among them, and its memory:
    // then nothing holds the link
    nats().nats_CloseAndWait(1000);
    delete l;
}

link *startlink(link *l, const relayurl &u, const std::string &creds, bool subscriber) {
    l->url = u;
    l->subscriber = subscriber;
    if (!nats().so.ok() || !makeoptions(*l, creds)) {
        l->state = linkstate::unreachable;
        l->reason = nats().so.ok() ? "the NATS client could not start" : "the NATS client library (libnats) is missing";
        l->finished = true;
        return l;
    }
    runthread(*l, subscriber ? subscribeloop : publishloop);
    return l;
}

} // namespace

void startpublisher(const relayurl &u, const std::string &creds) {
    link *l = startlink(new link, u, creds, false);
    std::lock_guard<std::mutex> g(publock);
    pub = l;
}

void relayoutlet(const std::shared_ptr<const std::string> &msg, const std::shared_ptr<const std::string> &full) {
    std::lock_guard<std::mutex> g(publock);
    if (!pub) return;
    {
        std::lock_guard<std::mutex> h(pub->m);
        pub->latestfull = full;
        if (pub->state == linkstate::reached) {
            if (pub->queue.size() >= QUEUEMAX) pub->needfull = true;
            else pub->queue.push_back(msg);
        }
    }
    pub->cv.notify_all();
}

linkstate publisherwait(int ms) { return waitfor(pub, ms); }

std::string publisherreport(bool after) {
    std::lock_guard<std::mutex> g(publock);
    if (!pub) return "";
    std::lock_guard<std::mutex> h(pub->m);
    std::string line = "relay: " + pub->url.text + " ";
    switch (pub->state) {
    case linkstate::connecting:
        return line + "not answering yet: the show goes on and the relay keeps trying";
    case linkstate::reached:
        return line + (after ? "reached, " + std::to_string(pub->sent) + " messages published" : "reached");
    case linkstate::lost:
        return line + (after ? "reached, then lost (reconnecting at the end); " + std::to_string(pub->sent) +
                                   " messages published"
                             : "lost; reconnecting");
    case linkstate::refused:
        return line + "refused the credentials" +
               (after ? "" : ": the show goes on without the relay");
    case linkstate::unreachable:
        return line + "not reached (" + pub->reason + ")" +
               (after ? "" : ": the show goes on and the relay keeps trying");
    }
    return line;
}

size_t publishedcount() {
    std::lock_guard<std::mutex> g(publock);
    if (!pub) return 0;
    std::lock_guard<std::mutex> h(pub->m);
    return pub->sent;
}

void stoppublisher() {
    link *l;
    {
        std::lock_guard<std::mutex> g(publock);
        l = pub;
        pub = nullptr;
    }
    stoplink(l);
}

void startsubscriber(const relayurl &u, const std::string &creds) {
    relaystatus("reconnecting\u2026");
    subl = startlink(new link, u, creds, true);
}

linkstate subscriberwait(int ms) { return waitfor(subl, ms); }

linkstate subscriberstate() {
    if (!subl) return linkstate::unreachable;
    std::lock_guard<std::mutex> g(subl->m);
    return subl->state;
}

std::string subscriberreason() {
    if (!subl) return "";
    std::lock_guard<std::mutex> g(subl->m);
    return subl->reason;
}

void stopsubscriber() {
    link *l = subl;
    subl = nullptr;
    stoplink(l);
}

} // namespace con::share
