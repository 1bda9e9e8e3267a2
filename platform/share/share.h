// A live show: a web server on threads of its own that hands every frame
// the terminal host presents to the audience's browsers, the presenter's
// page and the remote, and hands the remote's buttons back as typed keys.
// The console never waits on it: a frame is given by swapping a pointer,
// keys are taken from a queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host.h"

namespace con::share {

struct settings {
    std::string address = "127.0.0.1";
    uint16_t port = 0; // 0: one the system picks (tests)
    std::string token;
    // names the server answers to besides its addresses (--share-host)
    std::vector<std::string> hosts;
    int maxviewers = 1000;
    // the first-screen renderer's pipe: a pair's path and a newline in,
    // a 4-byte length and the answer back (see the renderer); -1: none
    int renderto = -1, renderfrom = -1;
    // the VGA font's file, read when the server starts
    std::string fontfile;
    // a relay's server: the audience's page and stream alone, fed by
    // relayed() rather than by publish()
    bool relay = false;
    // A relay's lanes: servers of their own on threads of their own, on
    // the same port (the kernel spreads the connections), each with its
    // share of maxviewers; what one thread can send a frame to is a few
    // thousand pages at most.
    int lanes = 1;
    // Each message the stream casts (the delta when there is one, else
    // the full frame) with the latest full frame, on the server's thread:
    // what a relay needs. It must not wait.
    std::function<void(const std::shared_ptr<const std::string> &, const std::shared_ptr<const std::string> &)>
        outlet;
};

// The most audience connections --max-viewers may ask for, and the most
// of the presenter's and remote's pages at once.
constexpr int VIEWERSMAX = 100000;
// The most lanes a relay may ask for.
constexpr int LANESMAX = 16;
constexpr int CONTROLSMAX = 32;
// What a page may send in one message; more closes its connection.
constexpr size_t MESSAGEMAX = 4096;
// A pair's notes are cut at this many bytes (the renderer reads them).
constexpr size_t NOTESMAX = 64 * 1024;
// A connection with a frame unsent this long is dropped.
constexpr int STALLSECONDS = 10;

// Binds the address and starts the server's thread; false with a one-line
// reason (the address taken, not one of this machine's) and nothing started.
bool start(const settings &s, std::string &error);
bool active();
// The port bound (the one asked for, or the system's pick).
uint16_t port();
// The three addresses for the presenter: audience, presenter, remote.
std::vector<std::string> urls();
// Stops the server and joins its thread; the end of the program calls it.
void stop();

// From the terminal host, on the console's thread; never waits.
void publish(const frame &f);
// Keys the remote sent, in order, taken out; a readable wakefd means
// there are some.
void takekeys(std::vector<uint16_t> &out);
int wakefd();

// A relay's: a message of the stream as the presenter's viewer cast it,
// sent on unchanged (a malformed one, or a delta that does not follow, is
// dropped); from any thread, never waits.
void relayed(std::string msg);
// A relay's: what its pages say of the stream ("reconnecting…"; empty:
// nothing), to those connected and those that join; any thread.
void relaystatus(const std::string &text);

// Connected audience pages, for the benchmark and tests.
size_t viewers();

} // namespace con::share
