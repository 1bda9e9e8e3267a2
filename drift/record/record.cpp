// drift record: the viewer's own loop plays the show on the headless
// console, whose clock moves only when the program waits, and a host in
// front of it hands every frame to the sink that writes the file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/files.h"
#include "shared/options.h"
#include "engine.h"
#include "headless.h"
#include "host.h"
#include "record/record.h"
#include "shared/screens.h"
#include "tty.h"

// The viewers' own entries (lumora/entry.h, vespin/entry.h); the programs
// do not include one another's headers.
int lumoramain(int argc, char **argv);
int vespinmain(int argc, char **argv);

namespace drift {

namespace {

// A step of a key script: a key typed, or a wait.
struct step {
    uint16_t key = 0; // 0: a wait
    int64_t us = 0;
};

// The viewers' keys by the names their help and man pages give. F2 (the
// shell) and F8 (the printer) reach outside the show and are refused.
const std::map<std::string, uint16_t> keynames = {
    {"esc", KESC},     {"f1", KF1},     {"f5", KF5},     {"f6", KF6},     {"f7", KF7},
    {"f9", KF9},       {"f10", KF10},   {"pgup", KPGUP}, {"pgdn", KPGDN}, {"up", KUP},
    {"down", KDOWN},   {"left", KLEFT}, {"right", KRIGHT}, {"home", KHOME}, {"end", KEND},
    {"space", KSPACE}, {"+", KPLUS},    {"-", KMINUS},   {"*", KSTAR},    {"=", KEQUAL},
    {"_", KUNDERSCORE}, {"8", K8},
};

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Seconds as written (digits, at most six decimals) in microseconds.
bool secondsof(const std::string &text, int64_t &us) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot), part = dot == std::string::npos ? "" : text.substr(dot + 1);
    if ((whole.empty() && part.empty()) || whole.size() > 4 || part.size() > 6) return false;
    for (char c : whole + part)
        if (c < '0' || c > '9') return false;
    while (part.size() < 6) part += '0';
    us = (whole.empty() ? 0 : std::stoll(whole)) * 1000000 + std::stoll(part);
    return us <= 3600LL * 1000000;
}

// The script's words; a message naming the first that is not a key or a
// wait.
std::string parsekeys(const std::string &script, std::vector<step> &out) {
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find_first_of(" \t\n", at);
        if (end == std::string::npos) end = script.size();
        std::string word = script.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        std::string name = lower(word);
        if (name.rfind("wait:", 0) == 0) {
            step s;
            if (!secondsof(name.substr(5), s.us))
                return "'" + word + "' in --keys: a wait is wait:SECONDS, at most 3600";
            out.push_back(s);
        } else if (name == "f2" || name == "f8") {
            return "'" + word + "' in --keys opens " + (name == "f2" ? "a shell" : "the printer") +
                   ", which a recording cannot show";
        } else if (auto k = keynames.find(name); k != keynames.end()) {
            out.push_back({k->second, 0});
        } else {
            return "unknown key '" + word +
                   "' in --keys (keys: Esc F1 F5 F6 F7 F9 F10 PgUp PgDn Up Down Left Right Home End Space "
                   "+ - * = _ 8, and wait:SECONDS)";
        }
    }
    return "";
}

// NAME of /path/NAME.DEB.
std::string pairname(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Thrown out of the viewer's loop once the recording has ended.
struct ended {};

// The frames of s's blink changing phase after t0 and before t1 (or at
// t1 too when through).
void blinkframes(sink &out, still &s, int64_t t0, int64_t t1, bool through) {
    if (!blinks(s)) return;
    for (int64_t b = (t0 / con::tty::BLINKHALF + 1) * con::tty::BLINKHALF; through ? b <= t1 : b < t1;
         b += con::tty::BLINKHALF) {
        s.blinkon = blinkvisible(b);
        out.frame(s, b);
    }
}

// The end at t, or, when blinking cells were in their off phase, one
// whole visible phase after it.
int64_t endvisible(sink &out, still &s, int64_t t) {
    if (!blinks(s) || t <= 0 || blinkvisible(t - 1)) return t;
    int64_t on = ((t - 1) / con::tty::BLINKHALF + 1) * con::tty::BLINKHALF;
    s.blinkon = true;
    out.frame(s, on);
    return on + con::tty::BLINKHALF;
}

// The host in front of the headless one: it sees every frame the console
// presents and every wait, types the script's keys when the viewer has
// finished with the last one, and ends the run.
class player : public con::relay {
public:
    player(sink &s, std::vector<step> k, std::optional<uint32_t> n) : out(s), script(std::move(k)), seed(n) {}

    int64_t endus = -1; // when the recording ended; -1 while it runs

    void enter() override {
        inner->enter();
        // the viewer has just seeded rand from the clock
        if (seed) dossrand(*seed);
    }
    void present(const con::frame &f) override {
        inner->present(f);
        if (endus < 0) shoot(f.cells, !f.blink, now());
    }
    void leave(const con::frame &f) override {
        stop(now());
        inner->leave(f);
    }
    void sleep(int64_t us) override {
        int64_t t0 = now();
        inner->sleep(us);
        if (endus < 0) blinkfrom(t0, now());
    }
    void idle(int64_t untilus) override {
        if (endus >= 0) throw ended();
        int64_t t0 = now();
        ready(t0);
        if (endat >= 0 && t0 >= endat) {
            stop(endat);
            throw ended();
        }
        if (endat >= 0) untilus = std::min(untilus, endat);
        inner->idle(untilus);
        int64_t t1 = now();
        if (endat >= 0 && t1 >= endat) {
            blinkfrom(t0, endat, false);
            stop(endat);
            throw ended();
        }
        blinkfrom(t0, t1);
    }

    // Ends the recording at t, on the blink's visible phase.
    void stop(int64_t t) {
        if (endus >= 0) return;
        endus = shot ? endvisible(out, last, t) : t;
    }

private:
    sink &out;
    std::vector<step> script;
    size_t next = 0;
    std::optional<uint32_t> seed;
    still last;
    bool shot = false;
    int64_t keydue = -1, endat = -1;
    bool awaiting = true; // the screen being drawn is one to mark when done
    std::array<unsigned char, 4000> marked{};
    bool anymarked = false;
    int markedfile = -1;

    int64_t now() { return inner->monous(); }

    void shoot(const unsigned char *cells, bool ice, int64_t t) {
        still s;
        std::copy(cells, cells + 4000, s.cells.begin());
        s.ice = ice;
        s.blinkon = !blinks(s) || blinkvisible(t);
        if (shot && s == last) return;
        out.frame(s, t);
        last = s;
        shot = true;
    }

    void blinkfrom(int64_t t0, int64_t t1, bool through = true) {
        if (shot) blinkframes(out, last, t0, t1, through);
    }

    // The viewer waits for input: when it has taken the last key typed,
    // its screen is complete; then the script goes on.
    void ready(int64_t t) {
        if (keydue >= 0 && t >= keydue) {
            keydue = -1;
            awaiting = true;
        }
        if (!awaiting) return;
        awaiting = false;
        mark(t);
        int64_t wait = 0;
        while (next < script.size() && script[next].key == 0) wait += script[next++].us;
        if (next == script.size() || script[next].key == KESC) {
            // Esc would end the viewer: the recording ends where it comes
            endat = t + wait;
            return;
        }
        con::headless::key(script[next++].key, t + wait);
        keydue = t + wait;
    }

    void mark(int64_t t) {
        con::frame f = con::snapshot();
        if (anymarked && std::equal(marked.begin(), marked.end(), f.cells)) return;
        std::copy(f.cells, f.cells + 4000, marked.begin());
        anymarked = true;
        std::string name = curfile >= 0 && curfile < filecount ? pairname(filelist[curfile]) : "";
        std::string label = name;
        if (curfile == markedfile) label += " page " + std::to_string(pagenumber);
        markedfile = curfile;
        out.marker(t, label);
    }
};

struct options {
    std::vector<std::string> patterns;
    std::string out;
    bool vespin = false, force = false, quiet = false;
    std::optional<std::string> keys, title;
    int64_t holdus = 3000000;
    std::optional<uint32_t> seed;
    fontface face = fontface::vga9;
    int scale = 1;
    int baud = 0;
    std::map<std::string, bool> given;
};

int usage(const std::string &message) {
    say("record: " + message + " (try drift record --help)");
    return USAGE;
}

std::string parse(const std::vector<std::string> &args, options &o) {
    std::vector<givenoption> given;
    std::string problem = splitwords(args, {"-o", "--output", "--keys", "--hold", "--seed", "--title", "--font",
                                            "--scale", "--baud"},
                                     {"--vespin", "--force", "--quiet"}, o.patterns, given);
    if (!problem.empty()) return problem;
    for (const auto &[a, value] : given) {
        o.given[a] = true;
        int64_t n = 0;
        if (a == "-o") {
            if (value.empty()) return "-o needs a file name";
            o.out = value;
        } else if (a == "--keys") {
            o.keys = value;
        } else if (a == "--hold") {
            if (!secondsof(value, o.holdus)) return "--hold must be seconds from 0 to 3600, not '" + value + "'";
        } else if (a == "--seed") {
            if (!wholenumber(value, 0, UINT32_MAX, n)) return "--seed must be a whole number from 0 to 4294967295";
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--title") {
            o.title = value;
        } else if (a == "--font") {
            if (value != "vga9" && value != "vga8") return "--font must be vga9 or vga8, not '" + value + "'";
            o.face = value == "vga9" ? fontface::vga9 : fontface::vga8;
        } else if (a == "--scale") {
            if (!wholenumber(value, 1, 8, n)) return "--scale must be a whole number from 1 to 8, not '" + value + "'";
            o.scale = static_cast<int>(n);
        } else if (a == "--baud") {
            if (!wholenumber(value, 300, 115200, n))
                return "--baud must be bits a second from 300 to 115200, not '" + value + "'";
            o.baud = static_cast<int>(n);
        } else if (a == "--vespin") {
            o.vespin = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        }
    }
    if (o.patterns.empty()) return o.baud ? "no art file given" : "no pattern given (which pairs to record?)";
    if (o.out.empty()) return "no output file given (-o OUT.cast, OUT.gif or OUT.webp)";
    if (o.baud) {
        for (const char *show : {"--vespin", "--keys", "--seed"})
            if (o.given[show]) return std::string(show) + " does not apply to art played with --baud";
        if (o.patterns.size() != 1) return "--baud plays one art file";
    }
    return "";
}

enum class kind { cast, gif, webp };

// The viewer's run, the script's keys typed into it.
bool playshow(const options &o, const std::vector<step> &script, sink &out, int64_t &endus, std::string &error) {
    con::headless::install();
    con::headless::starvelimit(INT64_MAX / 2);
    std::vector<std::string> words = {o.vespin ? "vespin" : "lumora", "--"};
    words.insert(words.end(), o.patterns.begin(), o.patterns.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int code = 0;
    {
        player p(out, script, o.seed);
        try {
            code = (o.vespin ? vespinmain : lumoramain)(static_cast<int>(words.size()), argv.data());
            p.stop(con::headless::now());
        } catch (const ended &) {
            // what the viewer frees when it leaves a pair
            freelines(o.vespin ? static_cast<int16_t>(linecount - 1) : linecount);
        } catch (const con::headless::starved &) {
            error = "the viewer waited for ever";
            return false;
        }
        con::shutdown();
        endus = p.endus;
    }
    filecount = 0;
    if (code != 0) {
        error = "the viewer ended with status " + std::to_string(code);
        return false;
    }
    return true;
}

// Microseconds as H:MM:SS.
std::string clock(int64_t us) {
    int64_t s = us / 1000000;
    char text[32];
    snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
             static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

// A rough size of the file a show makes: each screen's transitions, and
// a frame for every blink while a screen with blinking cells holds; from
// recordings of the samples, held and blinking, in each format.
uint64_t likelybytes(kind k, int scale, const std::vector<screen> &screens, const std::vector<int64_t> &holds) {
    // measured: the demo's transitions about 160 KB a screen as a GIF,
    // 55 KB as a cast; a blinking screen 0.06 bytes a blinking pixel a
    // blink as a GIF or WebP, 6 bytes a blinking cell as a cast
    double perpixel = 0.06 * scale * scale;
    double total = 0;
    for (size_t i = 0; i < screens.size(); i++) {
        total += k == kind::cast ? 55000 : 288000 * perpixel * 10;
        size_t blinking = 0;
        if (!screens[i].ice)
            for (size_t c = 1; c < screens[i].cells.size(); c += 2) blinking += (screens[i].cells[c] & 0x80) != 0;
        int64_t hold = i < holds.size() ? holds[i] : 0;
        double frames = static_cast<double>(hold) / con::tty::BLINKHALF;
        total += frames * static_cast<double>(blinking) * (k == kind::cast ? 6.0 : 144.0 * perpixel);
    }
    return static_cast<uint64_t>(total);
}

// The temporary file of the recording under way, removed when a signal
// ends the run (a long recording is often cut with Ctrl-C).
char cutfile[4096];
const int cutsignals[] = {SIGINT, SIGTERM, SIGHUP};

void oncut(int sig) {
    if (cutfile[0]) unlink(cutfile);
    signal(sig, SIG_DFL);
    raise(sig);
}

void (*before[3])(int) = {SIG_DFL, SIG_DFL, SIG_DFL};

void watchcuts(const std::string &temp) {
    if (temp.size() >= sizeof cutfile) return;
    memcpy(cutfile, temp.c_str(), temp.size() + 1);
    for (int i = 0; i < 3; i++) before[i] = signal(cutsignals[i], oncut);
}

void unwatchcuts() {
    if (!cutfile[0]) return;
    for (int i = 0; i < 3; i++) signal(cutsignals[i], before[i] == SIG_ERR ? SIG_DFL : before[i]);
    cutfile[0] = 0;
}

} // namespace

output::~output() {
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) {
        unlink(temp.c_str());
        unwatchcuts();
    }
}

bool output::open(const std::string &name, bool replace, std::string &error) {
    path = name;
    force = replace;
    error = checktargets({path}, force);
    if (!error.empty()) return false;
    fd = besidefile(path, temp);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    watchcuts(temp);
    return true;
}

void output::write(std::string_view bytes) {
    writeat(written, bytes);
    if (written >= warnat) {
        say("record: " + path + ": over " + std::to_string(warnat >> 20) + " MB so far; going on");
        warnat = UINT64_MAX;
    }
}

void output::writeat(uint64_t at, std::string_view bytes) {
    if (fd < 0 || err) return;
    while (!bytes.empty()) {
        ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    written = std::max(written, at);
}

bool output::good(std::string &error) const {
    if (!err) return true;
    error = path + ": " + strerror(err);
    return false;
}

bool output::place(std::string &error) {
    if (fd < 0 || !good(error)) return false;
    int e = fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && !e) e = errno;
    fd = -1;
    if (!e) {
        // link, not rename, unless replacing: another writer may have
        // taken the name since
        if (force ? rename(temp.c_str(), path.c_str()) != 0 : link(temp.c_str(), path.c_str()) != 0) e = errno;
    }
    if (e) {
        error = e == EEXIST ? path + ": already exists (use --force to replace it)" : path + ": " + strerror(e);
        return false;
    }
    if (!force) unlink(temp.c_str());
    temp.clear();
    unwatchcuts();
    return true;
}

picturesink::picturesink(const pictureinfo &i, output &o, int64_t unitus, int64_t gapunits)
    : info(i), out(o), unit(unitus), gap(gapunits) {}

void picturesink::frame(const still &s, int64_t us) {
    if (pending && s == next) return;
    // never before the show: the unit it falls in rounded up
    int64_t at = (us + unit - 1) / unit;
    // A pending screen replaced before its turn comes is not shown; one
    // kept the shortest frame's length is. Between the two it is shown
    // (and the next one waits its turn) only once the show has moved on
    // from the picture being shown for that long, so that a run of short
    // screens shows every other one, a screen or two in a moment between
    // long ones none, and every screen held that long its own frame.
    // The first screen is shown from the start whatever follows.
    if (pending && (at >= nextstart + gap || (at > nextstart && (!held || at - movedon >= gap)))) {
        commit();
        movedon = at;
    }
    next = s;
    nextstart = held ? std::max(at, currentstart + gap) : 0;
    pending = true;
}

void picturesink::commit() {
    pending = false;
    bitmap b = pixels(next, info);
    if (held && b.pixels == current.pixels) return;
    if (held && !failed) {
        if (!put(current, shown, nextstart - currentstart, why)) failed = true;
        shown = std::move(current);
    }
    current = std::move(b);
    currentstart = nextstart;
    held = true;
}

bool picturesink::finish(int64_t endus, std::string &error) {
    if (!held && !pending) frame(still{}, 0);
    if (pending) commit();
    int64_t end = std::max((endus + unit - 1) / unit, currentstart + gap);
    if (!failed && !put(current, shown, end - currentstart, why)) failed = true;
    if (!failed && !close(why)) failed = true;
    if (failed) {
        error = why;
        return false;
    }
    return out.good(error);
}

uint64_t fingerprint(const bitmap &b) {
    if (b.pixels.empty()) return 0;
    // FNV-1a, eight pixels a step
    const uint64_t prime = 1099511628211u;
    uint64_t h = uint64_t{14695981039346656037u} ^ static_cast<uint64_t>(b.width) << 32 ^ static_cast<uint64_t>(b.height);
    size_t n = b.pixels.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, &b.pixels[i], 8);
        h = (h ^ word) * prime;
    }
    for (; i < n; i++) h = (h ^ b.pixels[i]) * prime;
    return h;
}

bitmap pixels(const still &s, const pictureinfo &info) {
    screen shown;
    shown.cells = s.cells;
    shown.ice = s.ice;
    look l;
    l.blinkon = s.blinkon;
    l.scale = info.scale;
    return render(shown, info.glyphs, l);
}

int64_t holdon(sink &out, still &s, int64_t t0, int64_t t1) {
    blinkframes(out, s, t0, t1, false);
    return endvisible(out, s, t1);
}

int cmdrecord(const std::vector<std::string> &args) {
    options o;
    std::string problem = parse(args, o);
    if (!problem.empty()) return usage(problem);

    std::string ext;
    size_t slash = o.out.rfind('/'), dot = o.out.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) ext = lower(o.out.substr(dot + 1));
    static const std::map<std::string, kind> kinds = {{"cast", kind::cast}, {"gif", kind::gif}, {"webp", kind::webp}};
    auto k = kinds.find(ext);
    if (k == kinds.end()) return usage(o.out + ": a recording is OUT.cast, OUT.gif or OUT.webp");
    if (k->second == kind::cast)
        for (const char *picture : {"--font", "--scale"})
            if (o.given[picture]) return usage(std::string(picture) + " does not apply to cast files");
    if (k->second != kind::cast && o.given["--title"]) return usage("--title does not apply to " + ext + " files");
    std::vector<step> script;
    if (o.keys) {
        problem = parsekeys(*o.keys, script);
        if (!problem.empty()) return usage(problem);
    }

    // what the file starts from: the pairs, or the art, read before the
    // run so that a bad input is told plainly
    std::string error, note, art;
    std::vector<std::string> pairs;
    std::vector<screen> first;
    if (o.baud) {
        if (!readfile(o.patterns[0], art, error)) {
            say("record: " + error);
            return IOFAIL;
        }
        // art of another format is input drift cannot play, as a
        // file that is not of its format is everywhere else
        problem = artcheck(art, o.patterns[0]);
        if (!problem.empty()) {
            say("record: " + problem);
            return IOFAIL;
        }
    } else {
        bool found = findpairs(o.patterns, pairs, error, &note);
        for (size_t at = 0, end; (end = note.find('\n', at)) != std::string::npos; at = end + 1)
            say("record: " + note.substr(at, end - at));
        screenrequest r;
        r.vespin = o.vespin;
        if (!found || !makescreens(pairs, r, first, error)) {
            say("record: " + error);
            return IOFAIL;
        }
        if (!o.keys) {
            for (size_t i = 0; i < pairs.size(); i++) {
                script.push_back({0, o.holdus});
                if (i + 1 < pairs.size()) script.push_back({KF6, 0});
            }
        }
    }
    // the name and its folder checked before the show is played
    output file;
    if (!file.open(o.out, o.force, error)) {
        say("record: " + error);
        return IOFAIL;
    }
    // what the recording will be, told before it starts
    int64_t length = 0;
    std::vector<int64_t> holds;
    if (o.baud) {
        length = static_cast<int64_t>(art.size()) * 10000000 / o.baud + o.holdus;
    } else {
        for (const step &st : script) {
            length += st.us;
            if (st.key == 0) holds.push_back(st.us);
        }
    }
    const uint64_t large = 100u << 20;
    // art: about 4 bytes of cast, or 12 of picture at 1:1, a byte
    uint64_t perbyte = k->second == kind::cast ? 4 : 12u * static_cast<uint64_t>(o.scale * o.scale);
    uint64_t likely = o.baud ? static_cast<uint64_t>(art.size()) * perbyte : likelybytes(k->second, o.scale, first, holds);
    if (length > 3600LL * 1000000 || likely > large) {
        std::string what = length > 3600LL * 1000000 ? "at least " + clock(length) + " of show" : "";
        if (likely > large) what += (what.empty() ? "" : ", ") + std::string("about ") + std::to_string(likely >> 20) + " MB";
        say("record: " + o.out + ": a long recording (" + what + "); going on");
    } else {
        file.warnat = large;
    }

    std::unique_ptr<sink> out;
    if (k->second == kind::cast) {
        castinfo info;
        info.title = o.title ? *o.title : o.baud ? pairname(o.patterns[0]) : pairname(pairs[0]);
        info.timestamp = static_cast<int64_t>(time(nullptr));
        out = castsink(info, file);
    } else {
        pictureinfo info;
        info.scale = o.scale;
        if (!loadfont(o.face, info.glyphs, error)) {
            say("record: " + error);
            return IOFAIL;
        }
        out = k->second == kind::gif ? gifsink(info, file) : webpsink(info, file);
    }

    int64_t endus = 0;
    bool ok = o.baud ? playart(art, o.baud, o.holdus, *out, endus, error) : playshow(o, script, *out, endus, error);
    if (ok) ok = out->finish(endus, error);
    if (ok) ok = file.place(error);
    if (!ok) {
        say("record: " + error);
        return IOFAIL;
    }
    std::vector<target> files{{o.out, ""}};
    listwritten(files, o.quiet);
    return DONE;
}

} // namespace drift
