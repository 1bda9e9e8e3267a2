// lumora's mouse layer over the INT 33h driver.
#pragma once

#include <cstdint>

extern uint16_t *mouseregs;
extern uint16_t *mouseinfo;

void mousecall(uint16_t *regs);
uint16_t mousereset(void);
void mousecursor(int16_t on);
void mousesetpos(int16_t x, int16_t y);
void mousemotion(int16_t *h, int16_t *v);
uint16_t *mousebutton(int16_t b);
void mouseratio(int16_t h, int16_t v);
