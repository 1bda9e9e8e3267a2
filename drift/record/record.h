// drift record: one player, several sinks. The player runs the show (or
// plays art at modem speed) on the headless console's virtual clock and
// hands every frame it shows, with its time, to a sink; the sinks write
// an asciicast, an animated GIF or an animated WebP.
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

class sink {
public:
    virtual ~sink() = default;
    // The screen from us (microseconds from the start) on; times never go
    // back.
    virtual void frame(const still &s, int64_t us) = 0;
    // A screen is complete: its pair's name, with the page when keys moved
    // within the pair.
    virtual void marker(int64_t us, const std::string &label) = 0;
    // The recording ends at endus: the file's bytes, or false and why.
    virtual bool finish(int64_t endus, std::string &bytes, std::string &error) = 0;
};

struct castinfo {
    std::string title;       // UTF-8
    int64_t timestamp = 0;   // seconds since the epoch
};
struct pictureinfo {
    font glyphs;
    int scale = 1;
};

// A still's pixels as drift export draws them.
bitmap pixels(const still &s, const pictureinfo &info);

std::unique_ptr<sink> castsink(const castinfo &info);
std::unique_ptr<sink> gifsink(const pictureinfo &info);
std::unique_ptr<sink> webpsink(const pictureinfo &info);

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
