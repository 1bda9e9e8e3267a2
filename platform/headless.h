// The console without a terminal, for tests: video memory only, input from
// a script, and a virtual clock that moves only when the program waits.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace con::headless {

// Thrown when the program waits for input and the script has nothing
// left to give: a test that forgot its last key fails instead of hanging.
struct starved : std::runtime_error {
    starved() : std::runtime_error("input script exhausted") {}
};

// Fresh console: blank video memory (spaces in 07h), mode 3 (7 when mono),
// empty queues, the clock at clockus since midnight, no mouse.
void install(int64_t clockus = 12LL * 3600 * 1000000, bool mono = false);

// Script entries become visible when the virtual clock reaches atus
// (default: at once). Codes are BIOS key codes (scan x 256 + char).
void key(uint16_t code, int64_t atus = -1);
void mousemove(int col, int row, int64_t atus = -1);
void mousebutton(int button, bool down, int64_t atus = -1);
void mouseclick(int button, int64_t atus = -1);
void mousewheel(int notches, int64_t atus = -1);
void setmouse(bool capable);

// Virtual clock.
int64_t now();                // monotonic microseconds since install
int64_t midnight();           // microseconds since midnight
int32_t ticks();              // as biostime reports them
int64_t attick(int32_t tick); // monotonic time at which biostime gives tick

// What went to standard output outside the viewing state, and the rows
// reprinted on the normal screen at the end (text only, CR LF between).
std::string normalscreen();
int bells();
int presents();
bool inviewing();
bool mousereporting();
// How long the idle polls may run with nothing scripted before starved
// is thrown (virtual microseconds).
void starvelimit(int64_t us);
// Called whenever the program waits for input (an idle poll), before the
// clock moves: a test looks at the screen while a pop-up waits.
void onidle(std::function<void()> fn);

} // namespace con::headless
