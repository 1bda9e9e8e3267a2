// The display engine shared by both programs: document pairs, the
// document window, transitions, pop-ups and the viewer services.
#pragma once

#include <cstdint>

#include "console.h"

// Which program runs; each program's main sets it before anything else.
enum { LUMORA = 1, VESPIN = 2 };
extern int prog;

enum { MAXLINES = 4000, MAXFILES = 60, IMAGEBYTES = 4000 };

// ---- document pair (files.cpp) --------------------------------------------

extern unsigned char screen[IMAGEBYTES];   // screen image of the current pair
extern int16_t winrows, wincols, wintop, winleft, docattr, blinkflag, spare7;
extern int16_t scrolldelay;
extern char *linetable[MAXLINES];
extern int16_t linecount;

extern char filelist[MAXFILES][MAXPATH];
extern int16_t filecount, curfile;
extern unsigned char blinkstate;

void pairpath(char *dest, const char *src, const char *ext);
int loadimage(const char *path, unsigned char *image);
int loaddoc(const char *path);
// Releases linetable entries 0 to last inclusive.
void freelines(int16_t last);

void askpattern(char *buffer);
void collectfiles(int count, char **patterns);

// ---- document window (window.cpp) -----------------------------------------

extern unsigned char *videobuf;
extern unsigned char drawattr, boldbit, blinkbit;

void findvideo(void);
void drawrow(int16_t col, int16_t row, char *line);
void drawpage(int16_t top);

// ---- transitions (transitions.cpp) ----------------------------------------

extern int16_t lasteffect;
extern uint16_t clockorder[2000];

void transition(const unsigned char *image);
void fxcharattr(const unsigned char *image);
void fxweave(const unsigned char *image);
void fxpushleft(const unsigned char *image);
void fxpushdown(const unsigned char *image);
void fxscatter(const unsigned char *image);
void fxvblinds(const unsigned char *image);
void fxhblinds(const unsigned char *image);
void fxdrop(const unsigned char *image);
void fxrings(const unsigned char *image);
void fxcomb(const unsigned char *image);
void fxclock(const unsigned char *image);

// ---- pop-ups (popups.cpp) -------------------------------------------------

void showhelp(void);
void nofunction(void);

// ---- services (services.cpp) ----------------------------------------------

void dosshell(void);
void blankscreen(void);
void printdoc(void);
void setblink(int flag);

// ---- lumora's input (lumora/input.cpp), which the pop-ups wait on ---------

extern unsigned char mousepresent;
uint16_t getinput(void);
