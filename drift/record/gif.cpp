// The GIF sink: one global palette of the 16 VGA colours, each frame only
// the rectangle that changed, left in place, looping for ever. Delays are
// whole centiseconds; a frame the show replaces within 2 cs is left out,
// for browsers play such delays as 10 cs.
//
// giflib writes the file's header, palette and blocks; the images are our
// own. Its compressor takes a fixed index for every pixel, where inside a
// changed rectangle an unchanged pixel may be sent as its colour or as
// the transparent index, whichever continues the string being matched;
// and its codes start as wide as the palette (32 places, for the spare
// transparent index) where a frame of few colours needs fewer. The
// palette is ordered by the first picture, its most used colours first,
// for the frames after it mostly draw with them.
//
// Each frame is coded in several ways, the shortest kept. That is most of
// the time a recording takes, so frames are coded on up to four threads
// at once, each from its own rectangle alone, and written in order: the
// file is the same whatever the number.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>
#include <thread>

#include "record/record.h"
#include "shared/render.h"

namespace drift {

namespace {

int put(GifFileType *g, const GifByteType *data, int n) {
    static_cast<output *>(g->UserData)->write({reinterpret_cast<const char *>(data), static_cast<size_t>(n)});
    return n;
}

// A GIF's LZW over the 16 colours and a 17th index: codes of up to 12
// bits, packed low bit first.
class lzw {
public:
    // What to do when the table is full: a clear code and a fresh table,
    // the full table kept, or kept while it codes as many pixels a code
    // as it did (within a tenth), over spans of codes, and cleared once
    // it falls behind.
    enum class full { clear, keep, watch };
    // Whether the last coding filled the table: if not, the ways of
    // going on with a full table made no difference.
    bool filled = false;

    // A fresh code stream: the table emptied, a clear code first.
    void begin() {
        filled = false;
        bytes.clear();
        acc = 0;
        nbits = 0;
        reset();
        emit(CLEAR);
    }

    // Plain LZW of the indexes, a code stream for each way of going on
    // with a full table (only the first when the table never fills).
    // The ways are the same up to the first fill: that much is coded
    // once.
    std::vector<std::string> encode(const std::vector<uint8_t> &px, std::initializer_list<full> ways) {
        std::vector<std::string> out;
        begin();
        size_t n = px.size();
        if (n == 0) {
            out.push_back(end());
            return out;
        }
        bool first = true;
        for (full whenfull : ways) {
            size_t i = 1;
            int cur = px[0];
            if (!first) {
                i = resume(whenfull);
                cur = px[i++];
            }
            for (; i < n; i++) {
                int next = child(cur, px[i]);
                if (next >= 0) {
                    cur = next;
                    // down a run of one colour, straight to the longest
                    // entry of it the table has
                    if (i + 1 < n && px[i + 1] == px[i] && runlen[static_cast<size_t>(cur)]) {
                        size_t c = px[i], had = runlen[static_cast<size_t>(cur)];
                        size_t j = i + 1, stop = std::min(n, j + runmax[c] - had);
                        while (j < stop && px[j] == c) j++;
                        cur = runcode[c * 4096 + had + (j - i - 1)];
                        i = j - 1;
                    }
                    continue;
                }
                emit(cur);
                if (nextcode < 4096) add(cur, px[i]);
                else whenfullat(whenfull, i, 0);
                cur = px[i];
            }
            emit(cur);
            out.push_back(end());
            if (!filled) break;
            first = false;
        }
        return out;
    }

    // Codes by longest match, a pixel that may be either its colour or
    // the transparent index t (free) trying both: from each string's
    // start, the entry that covers the most pixels (within a bound of
    // steps), and of the two ways a string may start, the one that
    // reaches further (or as far, with t when tfirst). A stream for each
    // way, as encode gives them.
    std::vector<std::string> search(const std::vector<uint8_t> &px, const std::vector<uint8_t> &free, int t,
                                    std::initializer_list<full> ways, bool tfirst) {
        std::vector<std::string> out;
        begin();
        size_t n = px.size();
        bool first = true;
        for (full whenfull : ways) {
            size_t i = 0;
            int sym = n ? px[0] : 0;
            if (first) {
                if (n && free[0] && t >= 0 && better(px, free, t, 0, tfirst)) sym = t;
            } else {
                i = resume(whenfull);
                sym = atfill.sym;
            }
            // the next string when it is known already
            bool known = false;
            size_t len = 0;
            int code = 0;
            while (i < n) {
                if (!known) code = longest(px, free, t, i, sym, len);
                known = false;
                emit(code);
                i += len;
                if (i >= n) break;
                sym = px[i];
                int sent = code;
                if (free[i] && t >= 0 && t != px[i]) {
                    // Both starts tried, the one that reaches further
                    // kept. The entry made next changes where it goes
                    // only if its search went through the code just sent.
                    bool through[2] = {false, false};
                    size_t reach[2];
                    int ends[2] = {longest(px, free, t, i, t, reach[0], sent, &through[0]),
                                   longest(px, free, t, i, px[i], reach[1], sent, &through[1])};
                    int w = (tfirst ? reach[0] >= reach[1] : reach[0] > reach[1]) ? 0 : 1;
                    if (w == 0) sym = t;
                    known = !through[w];
                    len = reach[w];
                    code = ends[w];
                }
                if (nextcode < 4096) add(sent, sym);
                // a fresh table: the string found is not its string
                else if (whenfullat(whenfull, i, sym)) known = false;
            }
            out.push_back(end());
            if (!filled) break;
            first = false;
        }
        return out;
    }

private:
    // The table full after the code that ends at pixel i, the next
    // string starting with sym: kept for the other ways the first time,
    // then cleared or not as whenfull says; true when cleared.
    bool whenfullat(full whenfull, size_t i, int sym) {
        if (!filled) save(i, sym);
        if (!clearing(whenfull, i)) return false;
        emit(CLEAR);
        reset();
        return true;
    }
    // Another way from where the table first filled: the pixel to go on at.
    size_t resume(full whenfull) {
        size_t i = restore();
        if (clearing(whenfull, i)) {
            emit(CLEAR);
            reset();
        }
        return i;
    }
    // The stream's end: the decoder makes an entry for the last code too,
    // and may widen.
    std::string end() {
        if (nextcode == (1 << width) && width < 12) width++;
        emit(EOI);
        return flush();
    }

    // the watch over a full table: codes since the span began at pixel
    // spanstart, and the pixels a code of the span before (< 0: none)
    static constexpr int SPAN = 128;
    int spancodes = 0;
    size_t spanstart = 0;
    double before = -1;

    // Whether a full table is cleared after the code that ends at pixel i.
    bool clearing(full whenfull, size_t i) {
        if (whenfull != full::watch) return whenfull == full::clear;
        if (spancodes == 0 && before < 0) spanstart = i;
        if (++spancodes < SPAN) return false;
        double now = static_cast<double>(i - spanstart) / SPAN;
        spancodes = 0;
        spanstart = i;
        if (before >= 0 && now < before * 0.9) return true;
        before = now;
        return false;
    }

    enum { BUDGET = 2048, SYMBOLS = 17 }; // the 16 colours and the spare transparent index
    int CLEAR = 16, EOI = 17, bits = 4;
    struct place {
        int code;
        size_t depth;
    };
    std::vector<place> stack;

    // Whether a string starting at i with t reaches further than with
    // the pixel's colour (or as far, when tfirst).
    bool better(const std::vector<uint8_t> &px, const std::vector<uint8_t> &free, int t, size_t i, bool tfirst) {
        size_t a = reach(px, free, t, i, t), b = reach(px, free, t, i, px[i]);
        return tfirst ? a >= b : a > b;
    }
    size_t reach(const std::vector<uint8_t> &px, const std::vector<uint8_t> &free, int t, size_t i, int sym) {
        size_t len = 0;
        longest(px, free, t, i, sym, len);
        return len;
    }
    // The deepest entry below the string starting sym at px[i]: its code,
    // and in len the pixels it covers.
    // Whether it went through the entry watch told in through.
    int longest(const std::vector<uint8_t> &px, const std::vector<uint8_t> &free, int t, size_t i, int sym,
                size_t &len, int watch = -1, bool *through = nullptr) {
        int best = sym;
        len = 1;
        stack.clear();
        stack.push_back({sym, 1});
        int steps = 0;
        size_t n = px.size();
        while (!stack.empty() && steps < BUDGET) {
            place at = stack.back();
            stack.pop_back();
            // down one way while there is only one, without the stack
            while (steps++ < BUDGET) {
                if (at.code == watch) *through = true;
                if (at.depth > len) {
                    len = at.depth;
                    best = at.code;
                }
                size_t k = i + at.depth;
                if (k >= n) break;
                int a = child(at.code, px[k]);
                int b = free[k] && t >= 0 && t != px[k] ? child(at.code, t) : -1;
                // the transparent way first, the other kept for later
                if (b >= 0) {
                    if (a >= 0) stack.push_back({a, at.depth + 1});
                    at = {b, at.depth + 1};
                } else if (a >= 0) {
                    at = {a, at.depth + 1};
                } else {
                    break;
                }
            }
        }
        return best;
    }

    std::vector<int16_t> children = std::vector<int16_t>(4096 * SYMBOLS, -1);
    int nextcode = 18, width = 5;

public:
    // Pixels below 1 << b only: the codes start one bit wider than that.
    void setbits(int b) {
        std::fill(children.begin(), children.end(), static_cast<int16_t>(-1));
        bits = b;
        CLEAR = 1 << b;
        EOI = CLEAR + 1;
        nextcode = CLEAR + 2;
        std::fill(runlen.begin(), runlen.end(), static_cast<uint16_t>(0));
        for (size_t c = 0; c < SYMBOLS && c < static_cast<size_t>(CLEAR); c++) {
            runlen[c] = 1;
            runcode[c * 4096 + 1] = static_cast<int16_t>(c);
        }
    }

private:
    std::string bytes;
    uint32_t acc = 0;
    int nbits = 0;

    // The coder as the table first filled, before its way went on: at
    // pixel i, the next string starting with sym.
    struct mark {
        size_t i = 0;
        int sym = 0;
        std::string bytes;
        uint32_t acc = 0;
        int nbits = 0, nextcode = 0, width = 0, spancodes = 0;
        size_t spanstart = 0;
        double before = -1;
        std::vector<int16_t> children, runcode;
        std::vector<uint16_t> runlen;
        std::array<size_t, SYMBOLS> runmax{};
    } atfill;
    void save(size_t i, int sym) {
        filled = true;
        atfill.i = i;
        atfill.sym = sym;
        atfill.bytes = bytes;
        atfill.acc = acc;
        atfill.nbits = nbits;
        atfill.nextcode = nextcode;
        atfill.width = width;
        atfill.spancodes = spancodes;
        atfill.spanstart = spanstart;
        atfill.before = before;
        atfill.children = children;
        atfill.runcode = runcode;
        atfill.runlen = runlen;
        atfill.runmax = runmax;
    }
    size_t restore() {
        bytes = atfill.bytes;
        acc = atfill.acc;
        nbits = atfill.nbits;
        nextcode = atfill.nextcode;
        width = atfill.width;
        spancodes = atfill.spancodes;
        spanstart = atfill.spanstart;
        before = atfill.before;
        children = atfill.children;
        runcode = atfill.runcode;
        runlen = atfill.runlen;
        runmax = atfill.runmax;
        return atfill.i;
    }

    void reset() {
        spancodes = 0;
        before = -1;
        runmax.fill(1);
        std::fill(children.begin(), children.begin() + nextcode * SYMBOLS, static_cast<int16_t>(-1));
        nextcode = CLEAR + 2;
        width = bits + 1;
    }
    // Runs of one colour: an entry's length when it is one (else 0), the
    // entry for each colour and length, and the longest there is.
    std::vector<uint16_t> runlen = std::vector<uint16_t>(4096, 0);
    std::vector<int16_t> runcode = std::vector<int16_t>(4096 * SYMBOLS, -1);
    std::array<size_t, SYMBOLS> runmax{};
    int child(int code, int sym) const { return children[static_cast<size_t>(code * SYMBOLS + sym)]; }
    void add(int code, int sym) {
        children[static_cast<size_t>(code * SYMBOLS + sym)] = static_cast<int16_t>(nextcode);
        // a run of one colour a pixel longer, or no run
        size_t c = static_cast<size_t>(code), s = static_cast<size_t>(sym), made = static_cast<size_t>(nextcode);
        bool single = c < static_cast<size_t>(CLEAR);
        if (runlen[c] && (single ? c == s : runlen[c] <= runmax[s] && runcode[s * 4096 + runlen[c]] == code)) {
            runlen[made] = static_cast<uint16_t>(runlen[c] + 1);
            runcode[s * 4096 + runlen[made]] = static_cast<int16_t>(made);
            runmax[s] = runlen[made];
        } else {
            runlen[made] = 0;
        }
        // the decoder widens its codes once it has made the entry that
        // needs the wider width, one code behind the encoder
        if (nextcode == (1 << width) && width < 12) width++;
        nextcode++;
    }
    void emit(int code) {
        acc |= static_cast<uint32_t>(code) << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            nbits -= 8;
        }
    }
    std::string flush() {
        if (nbits > 0) bytes += static_cast<char>(acc & 0xFF);
        nbits = 0;
        acc = 0;
        return bytes;
    }
};

// What a frame's codes are made from: its rectangle's palette indexes,
// and which of them the frame before already shows.
struct rectangle {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> index, same;
    bool first = false;
};

// A frame's rectangle and its codes.
struct way {
    std::string codes;
    int transparent = -1, bits = 4;
    int x0 = 0, y0 = 0, w = 0, h = 0;
};

// The narrowest code size for indexes up to top (GIF's least is 2).
int bitsfor(int top) {
    int b = 2;
    while (top >= 1 << b) b++;
    return b;
}

// Each way of sending a rectangle tried, the shortest kept. It depends on
// the rectangle alone, so frames may be chosen on other threads and the
// file stays the same.
class chooser {
public:
    way choose(const rectangle &r) {
        best = {};
        best.x0 = r.x0;
        best.y0 = r.y0;
        best.w = r.w;
        best.h = r.h;
        size_t changed[16] = {}, kept[16] = {};
        int top = 0;
        for (size_t i = 0; i < r.index.size(); i++) {
            (r.same[i] ? kept : changed)[r.index[i]]++;
            top = std::max<int>(top, r.index[i]);
        }
        trial(r, -1, bitsfor(top));
        if (r.first) return best;
        // Unchanged pixels as a transparent index: a colour no changed pixel
        // takes, the one most unchanged pixels have, so that they are one
        // symbol.
        int t = -1;
        for (int c = 0; c < 16; c++)
            if (!changed[c] && (t < 0 || kept[c] > kept[t])) t = c;
        // every colour changed somewhere: the spare index, in wider codes
        if (t < 0) {
            trial(r, 16, 5, false);
            return best;
        }
        int used = t;
        for (int c = 0; c < 16; c++)
            if (changed[c]) used = std::max(used, c);
        trial(r, t, bitsfor(used));
        return best;
    }

private:
    lzw coder;
    way best;

    // The rectangle's pixels in each way the coder has, codes of bits
    // (an unchanged pixel whose index does not fit goes as transparent);
    // best kept.
    void trial(const rectangle &r, int transparent, int bits, bool searching = true) {
        const std::vector<uint8_t> &px = r.index;
        std::vector<uint8_t> sent(px.size()), free(px.size(), 0);
        for (size_t i = 0; i < px.size(); i++) {
            bool unchanged = transparent >= 0 && r.same[i];
            if (unchanged && px[i] >= 1 << bits) {
                sent[i] = static_cast<uint8_t>(transparent);
            } else {
                sent[i] = px[i];
                free[i] = unchanged;
            }
        }
        coder.setbits(bits);
        auto consider = [&](std::string codes) {
            if (best.codes.empty() || codes.size() < best.codes.size()) {
                best.codes = std::move(codes);
                best.transparent = transparent;
                best.bits = bits;
            }
        };
        // Each way with a clear code when the table fills, and, only if it
        // did fill, the other ways of going on with a full table (those
        // that ever came out shortest on the demos).
        using full = lzw::full;
        auto all = [&](std::vector<std::string> streams) {
            for (std::string &codes : streams) consider(std::move(codes));
        };
        if (transparent < 0) {
            all(coder.encode(sent, {full::clear, full::watch}));
            return;
        }
        // the search gains a little and costs the most: not on the
        // large frames of a scaled recording
        if (searching && sent.size() <= 300000)
            all(coder.search(sent, free, transparent, {full::clear, full::watch}, true));
        // Runs of unchanged pixels decided whole: sent as they are when
        // all one colour (or, stricter, when also the colour just sent),
        // else transparent; or every one transparent.
        enum { ONECOLOUR, STRICT, NONE };
        for (int kind : {ONECOLOUR, STRICT, NONE}) {
            std::vector<uint8_t> runs = sent;
            for (size_t i = 0; i < runs.size();) {
                if (!free[i]) {
                    i++;
                    continue;
                }
                size_t end = i;
                bool one = kind != NONE;
                for (; end < runs.size() && free[end]; end++) one = one && sent[end] == sent[i];
                if (kind == STRICT && (i == 0 || runs[i - 1] != sent[i])) one = false;
                if (!one)
                    std::fill(runs.begin() + static_cast<ptrdiff_t>(i), runs.begin() + static_cast<ptrdiff_t>(end),
                              static_cast<uint8_t>(transparent));
                i = end;
            }
            if (kind == ONECOLOUR) all(coder.encode(runs, {full::clear, full::keep, full::watch}));
            else all(coder.encode(runs, {full::clear}));
        }
    }
};

class gif : public picturesink {
public:
    gif(const pictureinfo &i, output &o) : picturesink(i, o, 10000, 2) {
        unsigned n = i.threads > 0 ? static_cast<unsigned>(i.threads) : std::min(4u, std::thread::hardware_concurrency());
        workers = std::max(1u, n);
    }
    ~gif() override {
        // the frames still being chosen finish before their futures go
        queue.clear();
        made.clear();
        int err = 0;
        if (g) EGifCloseFile(g, &err);
    }

protected:
    bool put(const bitmap &b, const bitmap &before, int64_t cs, std::string &error) override {
        if (!g && !open(b, error)) return false;
        // a blinking screen goes between the same two pictures: their
        // frames are made once
        uint64_t key[2] = {fingerprint(before), fingerprint(b)};
        auto known = std::find_if(made.begin(), made.end(),
                                  [&](const madeframe &k) { return k.before == key[0] && k.now == key[1]; });
        std::shared_future<way> frame;
        if (known != made.end()) {
            frame = known->frame;
        } else {
            frame = start(cut(b, before));
            if (made.size() == 4) made.erase(made.begin());
            made.push_back({key[0], key[1], frame});
        }
        queue.push_back({frame, cs, order[b.at(0, 0) & 15]});
        // as many frames being chosen as there are workers; the file
        // written in their order
        return drain(workers > 1 ? workers : 0, error);
    }
    bool close(std::string &error) override {
        if (!drain(0, error)) return false;
        int err = 0;
        int result = EGifCloseFile(g, &err);
        g = nullptr;
        if (result != GIF_OK) {
            lasterror = err;
            return fail(error);
        }
        return true;
    }

private:
    GifFileType *g = nullptr;
    unsigned workers = 1;
    // each VGA colour's place in the palette
    std::array<uint8_t, 16> order{};

    struct queued {
        std::shared_future<way> frame;
        int64_t cs;
        uint8_t corner; // the index a hold split in more frames repeats
    };
    std::deque<queued> queue;
    struct madeframe {
        uint64_t before, now;
        std::shared_future<way> frame;
    };
    std::vector<madeframe> made;

    // The rectangle that changed from before to b, in palette indexes.
    rectangle cut(const bitmap &b, const bitmap &before) const {
        // the sink sends only pictures that change; a hold split in frames
        // is the only frame that changes nothing
        auto [x0, y0, x1, y1] = changedbox(b, before);
        rectangle r;
        r.x0 = x0;
        r.y0 = y0;
        r.w = x1 - x0 + 1;
        r.h = y1 - y0 + 1;
        r.first = before.pixels.empty();
        r.index.resize(static_cast<size_t>(r.w * r.h));
        r.same.assign(r.index.size(), 0);
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++) {
                size_t i = static_cast<size_t>(y * r.w + x);
                uint8_t c = b.at(x0 + x, y0 + y) & 15;
                r.index[i] = order[c];
                r.same[i] = !r.first && before.at(x0 + x, y0 + y) == c;
            }
        return r;
    }

    std::shared_future<way> start(rectangle r) {
        auto work = [r = std::move(r)] { return chooser().choose(r); };
        if (workers > 1) {
            try {
                return std::async(std::launch::async, std::move(work)).share();
            } catch (const std::system_error &) {
                // no thread to be had: chosen here when written
            }
        }
        return std::async(std::launch::deferred, std::move(work)).share();
    }

    // Writes the oldest frames until keep are left.
    bool drain(size_t keep, std::string &error) {
        while (queue.size() > keep) {
            queued q = std::move(queue.front());
            queue.pop_front();
            const way &w = q.frame.get();
            // the delay field holds at most 65535 cs: a longer hold repeats a pixel
            int64_t cs = q.cs, first = std::min<int64_t>(cs, 65535);
            if (!image(w.x0, w.y0, w.w, w.h, first, w.transparent, w.bits, w.codes)) return fail(error);
            for (cs -= first; cs > 0; cs -= std::min<int64_t>(cs, 65535)) {
                std::vector<uint8_t> one{q.corner};
                int bits = bitsfor(q.corner);
                repeat.setbits(bits);
                if (!image(0, 0, 1, 1, std::min<int64_t>(cs, 65535), -1, bits, repeat.encode(one, {lzw::full::clear})[0]))
                    return fail(error);
            }
        }
        return true;
    }
    lzw repeat;
    int lasterror = 0;

    bool fail(std::string &error) {
        int code = g ? g->Error : lasterror;
        const char *text = GifErrorString(code);
        error = std::string("the GIF encoder failed: ") + (text ? text : "unknown error");
        out.good(error);
        return false;
    }

    bool open(const bitmap &first, std::string &error) {
        int err = 0;
        g = EGifOpen(&out, drift::put, &err);
        if (!g) {
            lasterror = err;
            return fail(error);
        }
        EGifSetGifVersion(g, true);
        // The palette's order: the first picture's colours, the most used
        // first, for the frames that follow it tend to use the same few,
        // and fewer places take shorter codes.
        size_t count[16] = {};
        for (uint8_t p : first.pixels) count[p & 15]++;
        std::array<uint8_t, 16> colour{};
        for (int c = 0; c < 16; c++) colour[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
        std::stable_sort(colour.begin(), colour.end(), [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
        for (int i = 0; i < 16; i++) order[colour[static_cast<size_t>(i)]] = static_cast<uint8_t>(i);
        // 32 places: the 16 colours, and a 17th for a transparent index
        // when a frame changes pixels to all 16 (the rest unused)
        GifColorType colours[32] = {};
        for (int i = 0; i < 16; i++) {
            const uint8_t *rgb = vgapalette[colour[static_cast<size_t>(i)]];
            colours[i] = {rgb[0], rgb[1], rgb[2]};
        }
        ColorMapObject *map = GifMakeMapObject(32, colours);
        bool ok = map && EGifPutScreenDesc(g, first.width, first.height, 4, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        // the Netscape block: a loop count of 0 plays for ever
        static const GifByteType loop[3] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(g, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(g, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(g) == GIF_OK;
        return ok || fail(error);
    }

    bool image(int left, int top, int width, int height, int64_t cs, int transparent, int bits,
               const std::string &codes) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = static_cast<int>(cs);
        gcb.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK) return false;
        // The image itself written here: giflib would take the code size
        // from the palette's depth, not from the indexes the frame uses.
        std::string desc(1, ',');
        for (int v : {left, top, width, height}) {
            desc += static_cast<char>(v & 0xFF);
            desc += static_cast<char>(v >> 8);
        }
        desc += '\0'; // the global palette, not interlaced
        desc += static_cast<char>(bits);
        for (size_t at = 0; at < codes.size(); at += 255) {
            size_t len = std::min<size_t>(255, codes.size() - at);
            desc += static_cast<char>(len);
            desc.append(codes, at, len);
        }
        desc += '\0';
        out.write(desc);
        std::string ignored;
        return out.good(ignored);
    }
};

} // namespace

std::unique_ptr<sink> gifsink(const pictureinfo &info, output &out) { return std::make_unique<gif>(info, out); }

} // namespace drift
