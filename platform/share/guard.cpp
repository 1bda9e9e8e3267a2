// The live show's rules against hostile use; see guard.h.
#include "guard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "stream.h"

namespace con::share {

namespace {

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 127 is where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// An IP address written out the one way inet_ntop writes it (an
// IPv4-mapped IPv6 address as IPv4); empty when text is none.
std::string canonicalip(std::string_view text) {
    // Text that would fill the buffer is refused here, so the zeroed buf always keeps a terminator
    // after the copy; string_view itself promises none, and inet_pton needs one.
    if (text.size() >= INET6_ADDRSTRLEN) return "";
    char buf[INET6_ADDRSTRLEN] = {};
    memcpy(buf, text.data(), text.size());
    in_addr v4{};
    in6_addr v6{};
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, buf, &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    if (inet_pton(AF_INET6, buf, &v6) != 1) return "";
    // The IPv4 address sits in the last four of the sixteen bytes. Folding it to plain IPv4 gives
    // one client the same text whichever kind of socket it came through.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        memcpy(&v4, v6.s6_addr + 12, 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
}

// Expects canonicalip's output: IPv6 loopback is compared as text, so another spelling of it would
// be missed. For IPv4 the whole 127 block counts, and empty text gives false.
bool loopbackip(const std::string &canonical) {
    in_addr v4{};
    if (inet_pton(AF_INET, canonical.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return canonical == "::1";
}

// "name", "name:port" or "[v6]:port" taken apart; port -1 when none is
// written. False for anything else.
bool splithost(std::string_view text, std::string_view &name, int &port, bool &bracketed) {
    // The results are views into text, so they are valid only as long as the caller's string is.
    std::string_view rest;
    bracketed = !text.empty() && text[0] == '[';
    if (bracketed) {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        name = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        // Without brackets the first colon ends the name, so a bare IPv6 address fails: either its
        // name is empty or its "port" holds another colon.
        size_t colon = text.find(':');
        name = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (name.empty()) return false;
    port = -1;
    if (rest.empty()) return true;
    // A colon and one to five digits: at most 99999, which cannot overflow the int and is then
    // held to 65535. For ":8080" the loop goes 8, 80, 808, 8080.
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    port = 0;
    for (char c : rest.substr(1)) {
        if (!isdigit(static_cast<unsigned char>(c))) return false;
        port = port * 10 + (c - '0');
    }
    return port <= 65535;
}

} // namespace

// ---- limits -------------------------------------------------------------------

std::string addresskey(std::string_view ip) {
    // IPv4 addresses are keyed whole, IPv6 ones by their first 64 bits, since one subscriber
    // commonly holds a whole /64 and could otherwise count as countless addresses. Text that is no
    // IP address is its own key.
    std::string c = canonicalip(ip);
    in6_addr v6{};
    if (c.empty() || inet_pton(AF_INET6, c.c_str(), &v6) != 1) return c.empty() ? std::string(ip) : c;
    memset(v6.s6_addr + 8, 0, 8);
    char out[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out) + "/64";
}

// Takes a place if both the total and the key's own count have room. total stays the sum of the
// counts in by, so each success must be matched by exactly one leave.
bool crowd::enter(const std::string &key) {
    if (total >= most) return false;
    int &n = by[key];
    if (n >= per) return false;
    n++;
    total++;
    return true;
}

void crowd::leave(const std::string &key) {
    auto it = by.find(key);
    if (it == by.end()) return;
    total--;
    // A key with nobody left is dropped, so the map does not grow with every address ever seen.
    if (--it->second <= 0) by.erase(it);
}

int crowd::of(const std::string &key) const {
    auto it = by.find(key);
    return it == by.end() ? 0 : it->second;
}

// Holds a place only if enter grants one. k is moved from after enter has used it, and c is set
// only on success, so a refused ticket gives nothing back.
ticket::ticket(crowd &cr, std::string k) {
    if (cr.enter(k)) {
        c = &cr;
        key = std::move(k);
    }
}

// The source lets go of the crowd, or both tickets would give back the same place.
ticket::ticket(ticket &&o) noexcept : c(o.c), key(std::move(o.key)) { o.c = nullptr; }

ticket &ticket::operator=(ticket &&o) noexcept {
    // The old place is released while c and key still name it. Without the self check, a ticket
    // assigned to itself would lose its place.
    if (this != &o) {
        release();
        c = o.c;
        key = std::move(o.key);
        o.c = nullptr;
    }
    return *this;
}

void ticket::release() {
    if (c) c->leave(key);
    // Clearing c makes a second release do nothing.
    c = nullptr;
}

// ---- wrong tokens -------------------------------------------------------------

guardclock::time_point slowdown::arrived(const std::string &key, guardclock::time_point now) {
    // Room is made only for a new key, and before by[key] below adds it.
    if (by.size() >= ADDRESSESMAX && !by.count(key)) {
        // the quietest goes
        auto oldest = std::min_element(by.begin(), by.end(),
                                       [](const auto &a, const auto &b) { return a.second.last < b.second.last; });
        by.erase(oldest);
    }
    address &a = by[key];
    // the tokens still waiting from this address count as failures: a
    // burst of guesses in parallel is spread out like one after another
    int n = a.failures + a.waiting;
    a.waiting++;
    a.last = now;
    guardclock::time_point at = now;
    // The first attempt with nothing against it goes at once; after that the wait doubles: n = 1
    // gives ADDRESSWAIT, 2 twice that, 3 four times. The shift stops at 6 (64 times), so it cannot
    // overflow however large n grows, and ADDRESSWAITMAX caps the result.
    if (n > 0) at += std::min<guardclock::duration>(ADDRESSWAIT * (1 << std::min(n - 1, 6)), ADDRESSWAITMAX);
    if (failures >= GLOBALAFTER) {
        // After enough failures overall, arrivals from all addresses share one queue of slots
        // GLOBALGAP apart: three at the same moment t, with next not later than t, get t, t +
        // GLOBALGAP and t + 2 GLOBALGAP. The later of the slot and the address's own wait counts.
        guardclock::time_point slot = std::max(next, now);
        next = slot + GLOBALGAP;
        at = std::max(at, slot);
    }
    return at;
}

// Settles one attempt that arrived had counted as waiting. A right token clears its address's
// failures but not the global count, which only sweep resets.
void slowdown::checked(const std::string &key, bool right, guardclock::time_point now) {
    address &a = by[key];
    if (a.waiting > 0) a.waiting--;
    a.last = now;
    if (right) {
        a.failures = 0;
        return;
    }
    a.failures++;
    failures++;
    lastfailure = now;
}

// For an attempt that ends without a verdict: it stops waiting and counts as no failure. find is
// used so that an unknown key gets no entry.
void slowdown::withdrawn(const std::string &key) {
    auto it = by.find(key);
    if (it != by.end() && it->second.waiting > 0) it->second.waiting--;
}

void slowdown::sweep(guardclock::time_point now) {
    // An address with attempts still waiting is kept however old, because checked or withdrawn has
    // yet to settle them.
    for (auto it = by.begin(); it != by.end();)
        it = it->second.waiting == 0 && now - it->second.last > FORGET ? by.erase(it) : std::next(it);
    // The global count does not fade gradually; it drops to zero once no failure has come for
    // longer than FORGET.
    if (failures && now - lastfailure > FORGET) failures = 0;
}

// ---- floods -------------------------------------------------------------------

bool floodcheck::bytes(size_t n) {
    // sent is a running total, not a rate, and exactly SENTMAX still passes. Neither this nor
    // message clears flooded again.
    sent += n;
    if (sent > SENTMAX) flooded = true;
    return !flooded;
}

// Each message costs 1 from an allowance that refills with time up to MESSAGEBURST. With 0.3 left
// and 0.5 refilled, 0.8 is less than 1 and the connection counts as flooding. The first message
// gets no refill, as last means nothing yet.
bool floodcheck::message(guardclock::time_point now) {
    if (started) {
        double seconds = std::chrono::duration<double>(now - last).count();
        allowance = std::min(MESSAGEBURST, allowance + seconds * MESSAGERATE);
    }
    started = true;
    last = now;
    if (allowance < 1) flooded = true;
    else allowance -= 1;
    return !flooded;
}

// ---- Host and Origin ------------------------------------------------------------

hostrules makehostrules(const std::string &address, const std::vector<std::string> &names) {
    hostrules r;
    // Only a literal loopback address sets this; a host name has an empty canonical form and gives
    // false.
    r.loopbackonly = loopbackip(canonicalip(address));
    for (const std::string &n : names) {
        std::string c = canonicalip(n);
        // Names are stored in the form allowedhost compares with: canonical for IP addresses,
        // lower case for the rest.
        r.names.push_back(c.empty() ? lower(n) : c);
    }
    if (!r.loopbackonly)
        for (const std::string &a : interfaceaddresses(true, true)) {
            std::string_view bare = a;
            // interfaceaddresses puts IPv6 in brackets for URLs, and canonicalip would reject
            // those. The list is taken once, so an address the machine gains later is not in it.
            if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
            r.own.push_back(canonicalip(bare));
        }
    return r;
}

// Decides by the written name alone: nothing is resolved, and a name not listed is refused even if
// it leads here. The port must be well formed but is not compared.
bool allowedhost(std::string_view host, const hostrules &rules) {
    std::string_view namepart;
    int port;
    bool bracketed;
    if (!splithost(host, namepart, port, bracketed)) return false;
    std::string name = lower(namepart);
    // A fully qualified name may end in a dot, so "localhost." is matched as "localhost".
    if (!name.empty() && name.back() == '.') name.pop_back();
    std::string ip = canonicalip(name);
    // an IPv6 address is written in brackets, and only it
    if (bracketed != (!ip.empty() && name.find(':') != std::string::npos)) return false;
    if (name == "localhost") return true;
    if (!ip.empty() && loopbackip(ip)) return true;
    const std::string &want = ip.empty() ? name : ip;
    if (std::find(rules.names.begin(), rules.names.end(), want) != rules.names.end()) return true;
    return !ip.empty() && !rules.loopbackonly && std::find(rules.own.begin(), rules.own.end(), ip) != rules.own.end();
}

bool validhostname(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    // IP addresses are tried first, since the colons of IPv6 would fail the character check below.
    if (!canonicalip(name).empty()) return true;
    if (name.front() == '.' || name.front() == '-') return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

bool sameorigin(std::string_view origin, std::string_view host) {
    // An empty origin passes: there is nothing to compare.
    if (origin.empty()) return true;
    int defport;
    std::string scheme = lower(origin.substr(0, origin.find("://")));
    if (scheme == "http") defport = 80;
    else if (scheme == "https") defport = 443;
    else return false;
    std::string_view rest = origin.substr(scheme.size() + 3);
    // An origin is only scheme, host and port, so anything with a path, query, fragment or user
    // part is refused.
    if (rest.find_first_of("/?#@ \\") != std::string_view::npos) return false;
    std::string_view oname, hname;
    int oport, hport;
    bool obr, hbr;
    if (!splithost(rest, oname, oport, obr) || !splithost(host, hname, hport, hbr)) return false;
    if (obr != hbr || lower(oname) != lower(hname)) return false;
    // A port left out on either side means the default of the origin's scheme: https with no port
    // matches a host written with :443, but not one with :80.
    return (oport < 0 ? defport : oport) == (hport < 0 ? defport : hport);
}

std::vector<std::string> interfaceaddresses(bool v4, bool v6) {
    std::vector<std::string> out;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) return out;
    for (ifaddrs *i = all; i; i = i->ifa_next) {
        // An interface may have no address at all, so the pointer is checked before its family is
        // read below.
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        char b[INET6_ADDRSTRLEN] = {};
        std::string a;
        if (v4 && i->ifa_addr->sa_family == AF_INET) {
            const auto *sa = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
            if ((ntohl(sa->sin_addr.s_addr) >> 24) == 127 || !inet_ntop(AF_INET, &sa->sin_addr, b, sizeof b)) continue;
            a = b;
        } else if (v6 && i->ifa_addr->sa_family == AF_INET6) {
            const auto *sa = reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr);
            // a link-local address needs its interface named, which no
            // browser takes in a URL
            if (IN6_IS_ADDR_LINKLOCAL(&sa->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&sa->sin6_addr) ||
                IN6_IS_ADDR_V4MAPPED(&sa->sin6_addr) || !inet_ntop(AF_INET6, &sa->sin6_addr, b, sizeof b))
                continue;
            a = std::string("[") + b + "]";
        } else {
            continue;
        }
        // An address found on more than one interface is listed once.
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
    freeifaddrs(all);
    // IPv4 first: the shorter to type
    std::stable_partition(out.begin(), out.end(), [](const std::string &a) { return a[0] != '['; });
    return out;
}

// Gives host:port texts for a listening address. A wildcard is no address to connect to, so it is
// replaced by the interfaces' addresses, with loopback last; the list therefore holds at least
// loopback even when no interface is up.
std::vector<std::string> reachableat(const std::string &address, uint16_t port) {
    std::vector<std::string> hosts;
    std::string c = canonicalip(address);
    if (c == "0.0.0.0") {
        hosts = interfaceaddresses(true, false);
        hosts.push_back("127.0.0.1");
    } else if (c == "::") {
        hosts = interfaceaddresses(true, true);
        hosts.push_back("[::1]");
    } else {
        return {urlhost(address, port)};
    }
    for (std::string &h : hosts) h += ":" + std::to_string(port);
    return hosts;
}

} // namespace con::share
