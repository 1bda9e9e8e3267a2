// The PC's key codes as the BIOS hands them out: scan code times 256 plus
// the character, 0 for keys without one. getch and the engine's getinput
// give a key with a character as that character alone (keychar).
#pragma once

#include <cstdint>

enum : uint16_t {
    KESC = 0x011B, KSPACE = 0x3920, KA = 0x1E61, KQ = 0x1071,
    KF1 = 0x3B00, KF2 = 0x3C00, KF3 = 0x3D00, KF4 = 0x3E00, KF5 = 0x3F00,
    KF6 = 0x4000, KF7 = 0x4100, KF8 = 0x4200, KF9 = 0x4300, KF10 = 0x4400,
    KHOME = 0x4700, KUP = 0x4800, KPGUP = 0x4900, KLEFT = 0x4B00,
    KRIGHT = 0x4D00, KEND = 0x4F00, KDOWN = 0x5000, KPGDN = 0x5100,
    KALTX = 0x2D00,
    // the main keyboard's = and - keys, and 8, plain and with Shift
    KEQUAL = 0x0D3D, KPLUS = 0x0D2B, KMINUS = 0x0C2D, KUNDERSCORE = 0x0C5F,
    K8 = 0x0938, KSTAR = 0x092A,
    // the keypad's, 8 with NumLock on
    KPADPLUS = 0x4E2B, KPADMINUS = 0x4A2D, KPADSTAR = 0x372A, KPAD8 = 0x4838,
};

constexpr uint16_t keychar(uint16_t code) { return static_cast<uint16_t>(code & 0xFF); }
