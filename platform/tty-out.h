// What the presenter's plan (tty-plan.cpp) and the byte writer
// (tty-out.cpp) share inside the terminal host.
#pragma once

namespace con::tty {

// The codes a PC shows as an empty cell.
inline bool blank(unsigned char ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

} // namespace con::tty
