// What keeps a server of the live show usable when someone on the network
// is hostile: which Host and Origin headers it answers, how many
// connections it holds at once (in all and from one address), how wrong
// tokens are slowed, and when a connection has sent too much. None of it
// touches a socket, so a second server (a relay's) keeps the same rules
// with objects of its own, and the tests take them one by one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace con::share {

using guardclock = std::chrono::steady_clock;

// ---- the limits ------------------------------------------------------------

// Connections from one address at once, whatever they are; past it a new
// one is answered 503.
constexpr int ADDRESSMAX = 64;
// Requests not yet read whole, in all and from one address, and how long
// one may take to arrive.
constexpr int UNFINISHEDMAX = 1024;
constexpr int UNFINISHEDPERADDRESS = 32;
constexpr auto REQUESTTIME = std::chrono::seconds(2);
// The presenter's and remote's sockets that have not yet given the token,
// in all and from one address, and how long they have to give it.
constexpr int TOKENWAITMAX = 64;
constexpr int TOKENWAITPERADDRESS = 4;
constexpr auto TOKENTIME = std::chrono::seconds(2);
// Refusals (503) being sent at once; past it a connection is closed
// unanswered. A refused connection's own bytes are read for REQUESTTIME
// at most, so that closing it does not reset it under its answer.
constexpr int REFUSINGMAX = 4096;
// What one connection may send in all, and how many messages (control
// frames too): MESSAGEBURST at once, MESSAGERATE a second after that.
constexpr size_t SENTMAX = 64 * 1024;
constexpr double MESSAGEBURST = 16, MESSAGERATE = 4;
// The bytes a second read from one connection at most: a flood of empty
// frames costs little before SENTMAX ends it.
constexpr size_t READRATE = 16 * 1024;

// The part of a peer's address that its limits are counted by: an IPv4
// address (an IPv4-mapped IPv6 one as IPv4), or an IPv6 address's /64,
// which one machine usually holds whole.
std::string addresskey(std::string_view ip);

// A number of connections at once, in all and from each address.
class crowd {
public:
    crowd(int in_all, int peraddress) : most(in_all), per(peraddress) {}
    // false, nothing counted, when the crowd or the address is full
    bool enter(const std::string &key);
    void leave(const std::string &key);
    int size() const { return total; }
    int of(const std::string &key) const;

private:
    int most, per, total = 0;
    std::map<std::string, int> by;
};

// A place held in a crowd, given back when it goes.
class ticket {
public:
    ticket() = default;
    // empty (held() false) when the crowd is full
    ticket(crowd &c, std::string key);
    ticket(ticket &&o) noexcept;
    ticket &operator=(ticket &&o) noexcept;
    ticket(const ticket &) = delete;
    ticket &operator=(const ticket &) = delete;
    ~ticket() { release(); }
    bool held() const { return c != nullptr; }
    void release();

private:
    crowd *c = nullptr;
    std::string key;
};

// ---- wrong tokens ------------------------------------------------------------

// When a token may be looked at: at once for an address that has not
// failed, later for each failure (doubling, up to ADDRESSWAITMAX) and for
// each of its tokens still waiting; and once wrong tokens have come from
// many places, one a GLOBALGAP at most for all addresses together.
class slowdown {
public:
    static constexpr auto ADDRESSWAIT = std::chrono::milliseconds(250);
    static constexpr auto ADDRESSWAITMAX = std::chrono::seconds(8);
    static constexpr auto GLOBALGAP = std::chrono::milliseconds(100);
    static constexpr int GLOBALAFTER = 8; // wrong tokens before GLOBALGAP applies
    static constexpr auto FORGET = std::chrono::minutes(2);
    static constexpr size_t ADDRESSESMAX = 4096;

    // A token from key arrived: when to look at it. Each call is followed
    // by one of checked.
    guardclock::time_point arrived(const std::string &key, guardclock::time_point now);
    void checked(const std::string &key, bool right, guardclock::time_point now);
    // or its connection went before it was looked at
    void withdrawn(const std::string &key);
    // forgets addresses quiet for FORGET
    void sweep(guardclock::time_point now);

private:
    struct address {
        int failures = 0, waiting = 0;
        guardclock::time_point last;
    };
    std::map<std::string, address> by;
    int failures = 0;
    guardclock::time_point lastfailure, next;
};

// ---- floods ------------------------------------------------------------------

// What one connection has sent: false once it is more than SENTMAX in all
// or its messages come faster than MESSAGERATE after a MESSAGEBURST.
class floodcheck {
public:
    bool bytes(size_t n);
    bool message(guardclock::time_point now);
    bool over() const { return flooded; }

private:
    size_t sent = 0;
    double allowance = MESSAGEBURST;
    guardclock::time_point last{};
    bool started = false, flooded = false;
};

// ---- Host and Origin ---------------------------------------------------------

// The Host names a server answers: on a loopback address only loopback
// ones (127.0.0.0/8, ::1, localhost) and the names given; on any other,
// those, the machine's own addresses and the names given. A name another
// site can point at the server (DNS rebinding) is then refused.
struct hostrules {
    bool loopbackonly = true;
    std::vector<std::string> names; // lower case
    std::vector<std::string> own;   // the machine's addresses, IPv6 without brackets
};

// Rules for a server bound to address (IPv6 without brackets).
hostrules makehostrules(const std::string &address, const std::vector<std::string> &names);
// Whether a Host header ("name", "name:port", "[v6]:port") names this server.
bool allowedhost(std::string_view host, const hostrules &rules);
// What --share-host takes: a DNS name or an IP address, 1 to 253 characters.
bool validhostname(std::string_view name);
// Whether a WebSocket upgrade may go on: no Origin (not a browser), or
// http:// or https:// (behind a TLS proxy) and the request's own Host,
// host case-blind and the port the scheme's default when not written.
bool sameorigin(std::string_view origin, std::string_view host);

// The machine's own interface addresses as URLs write their host (IPv6 in
// brackets), IPv4 ones when v4 and IPv6 ones (not link-local) when v6;
// loopback ones left out.
std::vector<std::string> interfaceaddresses(bool v4, bool v6);
// Where people can reach a server bound to address: itself, or for
// 0.0.0.0 and :: each of the machine's other addresses and loopback last.
std::vector<std::string> reachableat(const std::string &address, uint16_t port);

} // namespace con::share
