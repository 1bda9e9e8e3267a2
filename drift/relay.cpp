// drift relay: a live show's audience served from another machine. It
// takes the stream a viewer started with --relay puts on a NATS subject
// and serves the audience's page and stream as that viewer does, with the
// share server's own code; it holds nothing another relay would need.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "commands.h"
#include "shared/font.h"
#include "share/guard.h"
#include "share/relay.h"
#include "share/share.h"
#include "share/stream.h"

namespace drift {

namespace {

constexpr int VIEWERSDEFAULT = 10000;
// as the viewers take them
constexpr size_t HOSTSMAX = 32;

struct relayoptions {
    std::string url, share, creds;
    std::vector<std::string> hosts;
    int maxviewers = VIEWERSDEFAULT;
};

std::string parse(const std::vector<std::string> &args, relayoptions &o) {
    // --share-host may come more than once, as the viewers take it
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (args[i] == "--share-host") {
            if (i + 1 >= args.size()) return "--share-host needs a name";
            o.hosts.push_back(args[++i]);
        } else if (args[i].rfind("--share-host=", 0) == 0) {
            o.hosts.push_back(args[i].substr(13));
        } else {
            rest.push_back(args[i]);
        }
    }
    if (o.hosts.size() > HOSTSMAX) return "--share-host: " + std::to_string(HOSTSMAX) + " names at most";
    for (const std::string &h : o.hosts)
        if (!con::share::validhostname(h)) return "--share-host takes a DNS name or an IP address, not '" + h + "'";
    std::vector<std::string> words;
    std::vector<givenoption> given;
    std::string problem = splitwords(rest, {"--share", "--max-viewers", "--relay-creds"}, {}, words, given);
    if (!problem.empty()) return problem;
    for (const auto &[a, value] : given) {
        if (a == "--share") {
            o.share = value;
        } else if (a == "--max-viewers") {
            if (!wholenumber(value, 1, con::share::VIEWERSMAX, o.maxviewers))
                return "--max-viewers is a number from 1 to " + std::to_string(con::share::VIEWERSMAX);
        } else if (a == "--relay-creds") {
            if (value.empty()) return "--relay-creds names the file that holds the credentials";
            o.creds = value;
        }
    }
    if (words.size() != 1) return "relay takes one address, nats://HOST:PORT/SUBJECT";
    if (o.share.empty()) return "relay needs --share [ADDR:]PORT, where its audience connects";
    o.url = words[0];
    return "";
}

// What ends a relay: Ctrl-C, a kill, its terminal gone.
sigset_t endsignals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
    return s;
}

} // namespace

int cmdrelay(const std::vector<std::string> &args) {
    relayoptions o;
    std::string problem = parse(args, o);
    if (!problem.empty()) {
        say(problem);
        return USAGE;
    }
    con::share::relayurl url;
    con::share::settings s;
    std::string error;
    if (!con::share::parserelayurl(o.url, url, error)) {
        // not echoed: it may hold the very credentials it is refused for
        say(error);
        return USAGE;
    }
    if (!con::share::parseaddress(o.share, s.address, s.port, error)) {
        say("--share " + o.share + ": " + error);
        return USAGE;
    }
    std::string creds;
    if (!con::share::readcreds(o.creds, creds, error)) {
        say("--relay-creds " + error);
        return IOFAIL;
    }
    s.relay = true;
    s.maxviewers = o.maxviewers;
    // a thread sends a frame to a thousand pages in a few milliseconds
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    s.lanes = std::clamp((o.maxviewers + 999) / 1000, 1, std::min(cores, con::share::LANESMAX));
    s.hosts = o.hosts;
    s.fontfile = fontfile(fontface::vga9);

    // the threads started from here on leave these to sigwait
    sigset_t ends = endsignals();
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    if (!con::share::start(s, error)) {
        say(error);
        return IOFAIL;
    }
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < static_cast<rlim_t>(o.maxviewers) + 64)
        say("the open-file limit (" + std::to_string(rl.rlim_cur) + ") holds fewer than " +
            std::to_string(o.maxviewers) + " viewers");
    for (const std::string &line : con::share::urls()) printf("%s\n", line.c_str());
    fflush(stdout);

    con::share::startsubscriber(url, creds);
    con::share::linkstate st = con::share::subscriberwait(1000);
    bool told = false;
    int code = DONE;
    for (;;) {
        if (st == con::share::linkstate::refused) {
            say(url.text + " refused the credentials");
            code = IOFAIL;
            break;
        }
        if (!told && st == con::share::linkstate::reached) {
            printf("relay: %s reached\n", url.text.c_str());
            told = true;
        } else if (!told && st != con::share::linkstate::lost) {
            std::string why = con::share::subscriberreason();
            printf("relay: %s not reached yet%s; trying again in the background\n", url.text.c_str(),
                   why.empty() ? "" : (" (" + why + ")").c_str());
            told = true;
        }
        fflush(stdout);
        timespec wait{0, 200 * 1000 * 1000};
        if (sigtimedwait(&ends, nullptr, &wait) > 0) break;
        con::share::linkstate now = con::share::subscriberstate();
        if (told && now != st && (now == con::share::linkstate::reached || now == con::share::linkstate::lost)) {
            printf("relay: %s %s\n", url.text.c_str(), now == con::share::linkstate::reached ? "reached" : "lost; reconnecting");
            fflush(stdout);
        }
        st = now;
    }
    con::share::stopsubscriber();
    con::share::stop();
    return code;
}

} // namespace drift
