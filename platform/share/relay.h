// The live show carried past one machine on NATS: the viewer puts every
// message of its audience stream on a subject, and relays (drift relay)
// take them off it and serve them as the viewer's own server does. NATS's
// C client works on threads of its own and of ours; the console and the
// share server's thread only ever hand a pointer to a queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace con::share {

// nats://HOST[:PORT]/SUBJECT or tls://...; the port defaults to 4222.
struct relayurl {
    bool tls = false;
    std::string host;
    uint16_t port = 4222;
    std::string subject;
    // as the messages print it: no credentials are ever in it
    std::string text;
};
// False with the reason; an address that carries credentials is refused,
// so that none ever stands on a command line.
bool parserelayurl(std::string_view text, relayurl &u, std::string &error);

// The environment variable that may hold the credentials themselves.
constexpr const char *CREDSVAR = "DRIFT_RELAY_CREDS";
// The credentials: the first line of file when one is named, else the
// variable's value; empty for none. The variable is taken out of the
// environment either way (children never see it) and its bytes wiped
// where /proc/PID/environ reads them. False with the message.
bool readcreds(const std::string &file, std::string &creds, std::string &error);

enum class linkstate { connecting, reached, lost, unreachable, refused };

// ---- the presenter's side -----------------------------------------------------

// Starts connecting (and reconnecting, with backoff) in the background.
void startpublisher(const relayurl &u, const std::string &creds);
// The share server's outlet: the message cast and the latest full frame,
// on the server's thread; never waits.
void relayoutlet(const std::shared_ptr<const std::string> &msg, const std::shared_ptr<const std::string> &full);
// Waits at most ms for the first connection's outcome; the state then.
linkstate publisherwait(int ms);
// The line for the normal screen: before the show, or after it with what
// was put on the subject.
std::string publisherreport(bool after);
// Messages put on the subject so far.
size_t publishedcount();
// Ends the link; waits for it a moment at most.
void stoppublisher();

// ---- a relay's side ----------------------------------------------------------

// Subscribes in the background, handing each message to the share server
// (started as a relay) and telling its pages when NATS is lost and back.
void startsubscriber(const relayurl &u, const std::string &creds);
linkstate subscriberwait(int ms);
linkstate subscriberstate();
// Why the last connection attempt failed ("Timeout", "SSL Error"...).
std::string subscriberreason();
void stopsubscriber();

} // namespace con::share
