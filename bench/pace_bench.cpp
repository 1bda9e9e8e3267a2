// Each transition's wall time against its total wait, measured from
// outside: the effects run on the terminal host in a child whose
// controlling terminal is a pseudo-terminal, and this process timestamps
// every read of it. An effect runs from a frame the child draws just
// before it starts to one it draws as soon as it returns; the blink is
// the terminal's, so that no blink phase draws between the effects. Prints, per effect, the
// median and worst ratio of wall time to wait total over the runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "effects.h"
#include "ptyterm.h"
#include "summary.h"

#include "engine.h"
#include "host.h"

namespace {

constexpr int RUNS = 5;
constexpr int GAPMS = 400; // quiet between effects, well past any run of steps that show nothing

// The child: every effect RUNS times, back and forth between two pictures.
int child() {
    auto [a, b] = ontty();
    usleep(GAPMS * 1000);
    bool onb = false;
    for (int run = 0; run < RUNS; run++)
        for (const effectcase &e : effects) {
            const unsigned char *to = onb ? a.data() : b.data();
            onb = !onb;
            // the start mark, since a step may change nothing that shows
            videobuf[0] ^= 1;
            con::present();
            e.fx(to);
            // the end mark: a frame at once after the last wait
            videobuf[0] ^= 1;
            con::present();
            usleep(GAPMS * 1000);
        }
    con::shutdown();
    return 0;
}

} // namespace

int main() {
    int master = -1, slave = -1;
    winsize ws = ptybench::size80x25();
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        fprintf(stderr, "no pseudo-terminal (%s): nothing measured\n", strerror(errno));
        return 0;
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
        close(slave);
        ptybench::terminalenv();
        _exit(child());
    }
    close(slave);
    summary::deadline(300, pid);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // every read with its time
    std::vector<double> reads;
    char buf[65536];
    int st = 0;
    for (;;) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 50) > 0) {
            ssize_t k = read(master, buf, sizeof buf);
            if (k > 0) {
                reads.push_back(ptybench::nowms());
                continue;
            }
            if (k < 0 && errno == EAGAIN) continue;
        }
        if (waitpid(pid, &st, WNOHANG) == pid) break;
    }
    close(master);
    // bursts of reads separated by the quiet gaps; the first is the picture
    std::vector<std::pair<double, double>> bursts;
    for (size_t i = 0; i < reads.size(); i++) {
        if (i == 0 || reads[i] - reads[i - 1] > GAPMS / 2.0) bursts.push_back({reads[i], reads[i]});
        bursts.back().second = reads[i];
    }
    // and the last the way out
    if (bursts.size() != 2 + RUNS * 11) {
        fprintf(stderr, "expected %d bursts of frames, saw %zu:", 2 + RUNS * 11, bursts.size());
        for (const auto &b : bursts) fprintf(stderr, " %.0f+%.0f", b.first - reads[0], b.second - b.first);
        fprintf(stderr, "\n");
        return 1;
    }
    printf("\ntransitions timed from outside (pty read times), %d runs each\n", RUNS);
    printf("| effect | wait total ms | median wall ms | median ratio | lowest ratio | highest ratio |\n|---|---|---|---|---|---|\n");
    double worstall = 0, medians = 0, waits = 0;
    for (size_t e = 0; e < 11; e++) {
        std::vector<double> wall;
        for (int run = 0; run < RUNS; run++) {
            const auto &b = bursts[1 + static_cast<size_t>(run) * 11 + e];
            wall.push_back(b.second - b.first);
        }
        std::sort(wall.begin(), wall.end());
        double med = wall[wall.size() / 2], low = wall.front(), worst = wall.back();
        double total = effects[e].totalms;
        worstall = std::max({worstall, worst / total - 1, 1 - low / total});
        medians += med;
        waits += total;
        printf("| %s | %d | %.1f | %.4f | %.4f | %.4f |\n", effects[e].name, effects[e].totalms, med, med / total,
               low / total, worst / total);
    }
    printf("largest deviation from a wait total: %.2f%%\n", worstall * 100);
    summary::line("11 effects' median wall time from outside, ms", medians, "target: their waits", waits, "ms");
    return WIFEXITED(st) ? WEXITSTATUS(st) : 1;
}
