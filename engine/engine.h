// The display engine shared by the programs: their entry, document pairs,
// the document window, transitions, pop-ups, input, the viewer loop's
// shared pieces and the services behind the hot keys.
#pragma once

#include <cstdint>

#include "console.h"

enum { MAXLINES = 4000, MAXFILES = 60, IMAGEBYTES = 4000 };

// ---- document pair (files.cpp) --------------------------------------------

extern unsigned char screen[IMAGEBYTES];   // screen image of the current pair
extern int16_t winrows, wincols, wintop, winleft, docattr, blinkflag, spare7;
extern int16_t scrolldelay;
extern char *linetable[MAXLINES];
extern int16_t linecount;

// Whole host paths, each its own heap string.
extern char *filelist[MAXFILES];
extern int16_t filecount, curfile;
extern unsigned char blinkstate;

void pairpath(char *dest, const char *src, const char *ext);
int loadimage(const char *path, unsigned char *image);
int loaddoc(const char *path);
// How loaddoc reads a document opened "rt", for drift check to read it
// the same: the layout line's numbers into v (scanf's %d, so a number
// past an int wraps as there), how many were read; the rest of that line
// (at most 9 characters, up to its line feed: true when it reached it);
// then one line at a time,
// at most 80 characters up to and including a line feed, into a buffer
// of 81 (false at the end).
int readlayout(FILE *f, int v[7]);
bool skiplayout(FILE *f);
bool readrow(FILE *f, char *line);
// Why the last loadimage or loaddoc returned 0.
extern const char *loadreason;
// Releases linetable entries 0 to last inclusive.
void freelines(int16_t last);
// The window rows past the document share one blank row, never written.
bool pastdocument(const char *line);

void collectfiles(int count, char **patterns);
// The current pair (filelist[curfile]) read, its bit 7 meaning set; 0 when
// either file cannot be read, and then the run's last words on standard
// error name the file and the reason.
int loadpair(void);

// ---- entry (entry.cpp) ----------------------------------------------------

// Which program runs; each program's main sets it before anything else.
enum { LUMORA = 1, VESPIN = 2 };
extern int prog;

void askpattern(char *buffer);
// What both programs' entries share. startup takes the words that start
// with "--" (up to a lone "--") as options and the rest as patterns (at
// least argc entries), asks for one when there are none, seeds rand and
// takes the console into the viewing state; it returns -1 to go on, else
// the exit code.
int startup(int argc, char **argv, const char *name, const char *version, void (*usage)(void),
            char **patterns, int *count);
// A shared show (--share): the options, checked and taken out by startup.
// startsharing forks the first-screen renderer, binds the server and
// prints its three addresses, before the terminal is touched; -1 to go on,
// else the exit code.
int startsharing(const char *name, int count, char **patterns);
// What both programs' --help say of --share.
extern const char sharehelp[];
// The renderer of first screens (renderer.cpp): a process of its own, fed
// a pair's path and a newline on *to, answering on *from.
bool startrenderer(int count, char **patterns, int *to, int *from);
// The closing banner: a box inside columns wide around three centred rows.
void makebanner(char *out, int inside, const char *row1, const char *row2, const char *row3);

// ---- document window (window.cpp) -----------------------------------------

extern unsigned char *videobuf;
extern unsigned char drawattr, boldbit, blinkbit;

void findvideo(void);
void drawrow(int16_t col, int16_t row, char *line);
void drawpage(int16_t top);
// The page number the last drawpage showed under the window.
extern int16_t pagenumber;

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

// ---- the viewer loop's shared pieces (viewer.cpp) -------------------------

// What both viewers share. Moves are made on a wider type and held in 16
// bits, so a huge winrows or a rate key pressed thousands of times
// saturates instead of wrapping.
int16_t held(int32_t v);
// The hot keys F1, F2, F7, F8 and F10; 0 when code is none of them.
int hotkey(uint16_t code, int16_t topline);
// The end of a viewer pass: the rate floor, the auto-scroll step when it
// is due, and the top line brought into range (auto-scroll ends there).
void passend(int16_t *topline, int16_t maxtop, uint16_t *scrollon, int32_t *lasttick);

// ---- input (input.cpp) ---------------------------------------------------

// The mouse layer over the INT 33h driver; only lumora resets the mouse,
// so in vespin mousepresent stays 0.
extern unsigned char mousepresent;
extern uint16_t *mouseregs;
extern uint16_t *mouseinfo;

void mousecall(uint16_t *regs);
uint16_t mousereset(void);
void mousecursor(int16_t on);
void mousesetpos(int16_t x, int16_t y);
void mousemotion(int16_t *h, int16_t *v);
uint16_t *mousebutton(int16_t b);
void mouseratio(int16_t h, int16_t v);
// Mouse motion and buttons turned into the codes of the keys they stand
// for, then the keyboard; 0 when nothing came.
uint16_t getinput(void);
