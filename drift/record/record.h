// drift record: one player, several sinks. The player runs the show (or
// plays art at modem speed) on the headless console's virtual clock and
// hands every frame it shows, with its time, to a sink; the sinks write
// an asciicast, an animated GIF or an animated WebP to the file as they
// go.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/font.h"
#include "shared/render.h"

namespace drift {

// The command: a show or art played into a recording.
int cmdrecord(const std::vector<std::string> &args);

// What the screen shows from a moment on.
struct still {
    std::array<unsigned char, 4000> cells{};
    bool ice = false;     // attribute bit 7 is a bright background
    bool blinkon = true;  // blinking cells in their visible phase
    bool operator==(const still &) const = default;
};

// The file a recording goes to, written as it is made: a temporary file
// beside it that takes its name only when the recording is whole, so a
// failed or cut run leaves what was there before.
class output {
public:
    output() = default;
    output(const output &) = delete;
    output &operator=(const output &) = delete;
    ~output();
    // Checks the name (not taken unless force, a regular file when it is)
    // and makes the temporary file; false and why.
    bool open(const std::string &path, bool force, std::string &error);
    // Bytes at the end, or over bytes already written; a failure is kept
    // for good() to tell.
    void write(std::string_view bytes);
    void writeat(uint64_t at, std::string_view bytes);
    uint64_t size() const { return written; }
    bool good(std::string &error) const;
    // The whole file put in place of the name; false and why.
    bool place(std::string &error);
    // Told once on stderr when the file passes this size.
    uint64_t warnat = UINT64_MAX;

private:
    std::string path, temp;
    int fd = -1;
    bool force = false;
    uint64_t written = 0;
    int err = 0;
};

class sink {
public:
    virtual ~sink() = default;
    // The screen from us (microseconds from the start) on; times never go
    // back.
    virtual void frame(const still &s, int64_t us) = 0;
    // A screen is complete: its pair's name, with the page when keys moved
    // within the pair.
    virtual void marker(int64_t us, const std::string &label) = 0;
    // The recording ends at endus: the file's last bytes written, or
    // false and why.
    virtual bool finish(int64_t endus, std::string &error) = 0;
};

struct castinfo {
    std::string title;       // UTF-8
    int64_t timestamp = 0;   // seconds since the epoch
};
struct pictureinfo {
    font glyphs;
    int scale = 1;
    // frames of a GIF encoded at once (0: as many as the machine has, up
    // to 4); the file is the same whatever the number
    int threads = 0;
};

// A still's pixels as drift export draws them.
bitmap pixels(const still &s, const pictureinfo &info);
// A hash of a picture's size and pixels (0 for none).
uint64_t fingerprint(const bitmap &b);

std::unique_ptr<sink> castsink(const castinfo &info, output &out);
std::unique_ptr<sink> gifsink(const pictureinfo &info, output &out);
std::unique_ptr<sink> webpsink(const pictureinfo &info, output &out);

// What the GIF and WebP sinks share: the show's frames as pictures, each
// starting no earlier than the show shows it, none shorter than gap units
// of unitus (a frame the show replaces sooner is left out), none that
// changes no pixel.
class picturesink : public sink {
public:
    picturesink(const pictureinfo &i, output &o, int64_t unitus, int64_t gapunits);
    void frame(const still &s, int64_t us) override;
    void marker(int64_t, const std::string &) override {}
    bool finish(int64_t endus, std::string &error) override;

protected:
    // Writes picture b, which follows before (empty for the first), shown
    // for units; false and why.
    virtual bool put(const bitmap &b, const bitmap &before, int64_t units, std::string &error) = 0;
    // The file's end.
    virtual bool close(std::string &error) = 0;
    pictureinfo info;
    output &out;

private:
    int64_t unit, gap;
    bool pending = false, held = false, failed = false;
    still next;            // the pending screen, not yet sure to be shown
    int64_t nextstart = 0; // in units
    bitmap current;        // the last picture, its length not yet known
    int64_t currentstart = 0;
    int64_t movedon = 0;   // when the show moved on from current's screen
    bitmap shown;          // what a player shows before current
    std::string why;
    void commit();
};

// The VGA's blink: 16 frames at 70 Hz a phase, the visible phase first,
// counted from the start as the terminal presenter counts it.
bool blinkvisible(int64_t us);
// Whether a cell of s blinks (bit 7 meaning blink).
bool blinks(const still &s);
// The screen s, shown from t0, held until t1 with its blinking cells
// blinking, and then on to the blink's visible phase: the end.
int64_t holdon(sink &out, still &s, int64_t t0, int64_t t1);

// Why bytes cannot be played at modem speed (only ANSI art can), or
// empty.
std::string artcheck(std::string_view bytes, const std::string &name);
// ANSI art played onto an 80x25 screen as its bytes would arrive at baud
// bits a second (10 bits a byte), then held; endus is when it ends.
bool playart(std::string_view bytes, int baud, int64_t holdus, sink &out, int64_t &endus, std::string &error);

} // namespace drift
