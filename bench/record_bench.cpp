// drift record over the demo into each format, against its peer in the
// same run: the GIF against what `gifsicle -O3` makes of it, the WebP
// against `img2webp -lossless` (its default settings) given the same
// frames and durations, the cast against `asciinema rec` of lumora
// showing the same show on a pseudo-terminal. Each prints our bytes and
// seconds, the peer's, and the ratios (ours / peer's), as counters and as
// summary lines. The GIF is timed on three seeds, each the best of three
// runs taken in turn with gifsicle's. Every child runs under a time
// limit, and the program under one of its own; a peer that is not
// installed is reported, not run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <webp/decode.h>
#include <webp/mux.h>

#include "commands.h"
#include "ptyterm.h"
#include "record/record.h"
#include "summary.h"

namespace {

double wall() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

long long filesize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool installed(const char *program) {
    std::string p = std::string("/usr/bin/") + program;
    return access(p.c_str(), X_OK) == 0;
}

// Runs argv (stdout and stderr discarded), ended after limit seconds; its
// wall time, or -1 when it failed or ran too long.
double timed(const std::vector<std::string> &argv, double limit) {
    double t0 = wall();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> av;
        for (const std::string &a : argv) av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (wall() - t0 > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
    double t = wall() - t0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

struct scratch {
    std::string dir;
    scratch() {
        char t[] = "/tmp/recordbench.XXXXXX";
        if (mkdtemp(t)) dir = t;
    }
    ~scratch() {
        if (!dir.empty()) timed({"/bin/rm", "-rf", dir}, 60);
    }
    std::string file(const std::string &name) const { return dir + "/" + name; }
};

// drift record of the demo into out: its wall time, or -1.
double record(const std::string &out, unsigned seed = 1) {
    std::vector<std::string> args = {SAMPLES_DIR "/*", "--seed", std::to_string(seed), "--force", "--quiet", "-o", out};
    double t0 = wall();
    int code = drift::cmdrecord(args);
    return code == drift::DONE ? wall() - t0 : -1;
}

void report(benchmark::State &state, long long ours, double ourtime, long long peer, double peertime) {
    state.counters["ours_bytes"] = static_cast<double>(ours);
    state.counters["peer_bytes"] = static_cast<double>(peer);
    state.counters["bytes_ratio"] = peer > 0 ? static_cast<double>(ours) / static_cast<double>(peer) : 0;
    state.counters["ours_s"] = ourtime;
    state.counters["peer_s"] = peertime;
    state.counters["time_ratio"] = peertime > 0 ? ourtime / peertime : 0;
}

void gif(benchmark::State &state) {
    if (!installed("gifsicle")) {
        state.SkipWithError("gifsicle is not installed (scripts/deps bench)");
        return;
    }
    unsigned seed = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        scratch s;
        double ours = 0, peer = 0;
        for (int round = 0; round < 3; round++) {
            double o = record(s.file("demo.gif"), seed);
            double p = timed({"/usr/bin/gifsicle", "-O3", s.file("demo.gif"), "-o", s.file("peer.gif")}, 60);
            if (o < 0 || p < 0) {
                state.SkipWithError("drift record or gifsicle failed");
                return;
            }
            ours = round ? std::min(ours, o) : o;
            peer = round ? std::min(peer, p) : p;
        }
        report(state, filesize(s.file("demo.gif")), ours, filesize(s.file("peer.gif")), peer);
    }
}

// Our WebP's frames, whole, as PPM files and img2webp's words for them
// with each frame's duration; false when it cannot be read.
bool frames(const std::string &webp, const scratch &s, std::vector<std::string> &words) {
    FILE *f = fopen(webp.c_str(), "rb");
    if (!f) return false;
    std::string bytes;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    fclose(f);
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
    WebPMux *mux = WebPMuxCreate(&data, 0);
    if (!mux) return false;
    int width = 0, height = 0, count = 0;
    WebPMuxGetCanvasSize(mux, &width, &height);
    WebPMuxNumChunks(mux, WEBP_CHUNK_ANMF, &count);
    std::vector<uint8_t> canvas(static_cast<size_t>(width * height * 3), 0);
    bool ok = width > 0 && count > 0;
    for (int i = 1; ok && i <= count; i++) {
        WebPMuxFrameInfo fr;
        if (WebPMuxGetFrame(mux, static_cast<uint32_t>(i), &fr) != WEBP_MUX_OK) {
            ok = false;
            break;
        }
        int w = 0, h = 0;
        uint8_t *rgba = WebPDecodeRGBA(fr.bitstream.bytes, fr.bitstream.size, &w, &h);
        if (!rgba) {
            ok = false;
            WebPDataClear(&fr.bitstream);
            break;
        }
        // our frames are opaque or fully transparent where they keep
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint8_t *p = rgba + 4 * (y * w + x);
                int cx = fr.x_offset + x, cy = fr.y_offset + y;
                if (cx >= width || cy >= height) continue;
                if (fr.blend_method == WEBP_MUX_BLEND && p[3] == 0) continue;
                uint8_t *c = &canvas[static_cast<size_t>(3 * (cy * width + cx))];
                c[0] = p[0];
                c[1] = p[1];
                c[2] = p[2];
            }
        WebPFree(rgba);
        WebPDataClear(&fr.bitstream);
        std::string name = s.file("frame" + std::to_string(i) + ".ppm");
        FILE *o = fopen(name.c_str(), "wb");
        if (!o) {
            ok = false;
            break;
        }
        fprintf(o, "P6\n%d %d\n255\n", width, height);
        fwrite(canvas.data(), 1, canvas.size(), o);
        fclose(o);
        words.push_back("-d");
        words.push_back(std::to_string(fr.duration));
        words.push_back(name);
    }
    WebPMuxDelete(mux);
    return ok;
}

void webp(benchmark::State &state) {
    if (!installed("img2webp")) {
        state.SkipWithError("img2webp is not installed (scripts/deps bench: webp)");
        return;
    }
    for (auto _ : state) {
        scratch s;
        double ours = record(s.file("demo.webp"));
        std::vector<std::string> words = {"-lossless"};
        if (ours < 0 || !frames(s.file("demo.webp"), s, words)) {
            state.SkipWithError("drift record failed or its WebP cannot be read");
            return;
        }
        words.insert(words.end(), {"-o", s.file("peer.webp")});
        // the words through a file: a long show has many frames
        std::string list = s.file("frames.txt");
        FILE *f = fopen(list.c_str(), "w");
        for (const std::string &w : words) fprintf(f, "%s\n", w.c_str());
        fclose(f);
        double peer = timed({"/usr/bin/img2webp", list}, 120);
        if (peer < 0) {
            state.SkipWithError("img2webp failed");
            return;
        }
        report(state, filesize(s.file("demo.webp")), ours, filesize(s.file("peer.webp")), peer);
        state.counters["frames"] = static_cast<double>(words.size() / 3);
    }
}

// The show as asciinema records lumora on a pseudo-terminal: each pair
// held 3 s after its screen settles, F6, and Esc after the last. lumora
// seeds its transitions from the clock's second (within a 16-bit range),
// so the run starts just after a second turns and drift records with
// that second as its seed: the same transitions.
void cast(benchmark::State &state) {
    if (!installed("asciinema")) {
        state.SkipWithError("asciinema is not installed (scripts/deps bench)");
        return;
    }
    for (auto _ : state) {
        scratch s;
        std::string peercast = s.file("peer.cast");
        time_t t = time(nullptr);
        while (time(nullptr) == t) usleep(1000);
        t = time(nullptr);
        ptybench::terminal term;
        std::string why;
        // ptyterm's environment asks for 256 colours: the show's is the
        // 16-colour form, as drift records it
        std::string command = std::string("TERM=xterm '") + LUMORA_BIN + "' '" SAMPLES_DIR "/*'";
        double t0 = wall();
        if (!ptybench::spawn(term, {"/usr/bin/asciinema", "rec", "-q", "--overwrite", "-c", command, peercast}, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        for (int pair = 0; pair < 4; pair++) {
            term.settle(300, 15000);
            term.drain(3000);
            term.send(pair < 3 ? "\x1b[17~" : "\x1b");
        }
        term.settle(500, 10000);
        for (int i = 0; i < 500 && term.pid > 0; i++) {
            int st;
            if (waitpid(term.pid, &st, WNOHANG) == term.pid) term.pid = -1;
            else term.pump(10);
        }
        double peer = wall() - t0;
        term.stop();
        double ours = record(s.file("demo.cast"), static_cast<unsigned>(t & 0xFFFF));
        if (ours < 0 || filesize(peercast) <= 0) {
            state.SkipWithError("drift record or asciinema rec failed");
            return;
        }
        // asciinema's time is the show's own (real time): its ratio says
        // how much faster than the show drift records it
        report(state, filesize(s.file("demo.cast")), ours, filesize(peercast), peer);
    }
}

BENCHMARK(gif)->Arg(1)->Arg(3)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(webp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(cast)->Iterations(1)->Unit(benchmark::kMillisecond);

// A run's bytes and seconds beside its peer's, when it ran.
void figures(const summary::runs &r, const std::string &name, const std::string &what, const std::string &peer,
             const std::string &peertime) {
    auto it = r.find(name);
    if (it == r.end() || it->second.error_occurred) return;
    summary::line(what + ", bytes", summary::counter(r, name, "ours_bytes"), peer,
                  summary::counter(r, name, "peer_bytes"), "bytes");
    summary::line(what + ", s", summary::counter(r, name, "ours_s"), peertime, summary::counter(r, name, "peer_s"),
                  "s");
}

void report(const summary::runs &r) {
    for (int seed : {1, 3, 7})
        figures(r, "gif/" + std::to_string(seed) + "/iterations:1",
                "GIF of the demo, seed " + std::to_string(seed) + " (s: best of 3)", "gifsicle -O3 of it",
                "gifsicle -O3 optimising it");
    figures(r, "webp/iterations:1", "WebP of the demo", "img2webp -lossless", "img2webp -lossless");
    // asciinema's time is the show's own: how much faster than real time
    figures(r, "cast/iterations:1", "cast of the demo", "asciinema rec of lumora", "asciinema rec (the show's time)");
}

} // namespace

int main(int argc, char **argv) { return summary::main(argc, argv, 300, report); }
