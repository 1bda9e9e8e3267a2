// The DOS-style console and system services that the engine and both
// programs are written against. Nothing above this header touches the
// host directly: video memory, keys, mouse, clock, files, the command
// interpreter and the printer all come through here.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "keys.h"

// ---- text console -------------------------------------------------------

enum { BW40 = 0, C40 = 1, BW80 = 2, C80 = 3, MONO = 7, LASTMODE = -1 };
enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };

struct text_info {
    unsigned char winleft, wintop, winright, winbottom;
    unsigned char attribute, normattr;
    unsigned char currmode;
    unsigned char screenheight, screenwidth;
    unsigned char curx, cury;
};

// Output past the right edge: 1 goes on at the start of the next row,
// 0 at the start of the same row.
extern int _wscroll;

void textmode(int mode);
void gettextinfo(struct text_info *info);
void _setcursortype(int type);
void textattr(int attr);
void textcolor(int color);
void textbackground(int color);
void clrscr(void);
void gotoxy(int x, int y);
int wherex(void);
int wherey(void);
int gettext(int left, int top, int right, int bottom, void *dest);
int puttext(int left, int top, int right, int bottom, const void *src);
int cprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// printf as DOS programs see it: plain standard output before the viewing
// state, the BIOS teletype into video memory while it lasts.
int dosprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A line for standard error once the terminal is given back (at once
// outside the viewing state): what the closing screen must not hide.
void exitmessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The address of video memory: segment B800h (colour) or B000h (mono)
// give the console's 4000-byte cell array; anything else gives null.
unsigned char *MK_FP(unsigned segment, unsigned offset);

// What the program shows, carried with each frame for a host that passes
// its frames on: the document's name (its path) and the first line its
// window shows.
void showdocument(const char *name);
void showline(int top);

// ---- keyboard, clock ----------------------------------------------------

int kbhit(void);
int getch(void);
int bioskey(int cmd);
void delay(unsigned ms);
long biostime(int cmd, long newtime);

// ---- BIOS and mouse driver interrupts -----------------------------------

struct WORDREGS { uint16_t ax, bx, cx, dx, si, di, cflag, flags; };
struct BYTEREGS { uint8_t al, ah, bl, bh, cl, ch, dl, dh; };
union REGS {
    struct WORDREGS x;
    struct BYTEREGS h;
};

// INT 10h AX=1003h (blink or bright backgrounds) and INT 33h (mouse).
int int86(int intno, union REGS *in, union REGS *out);

// ---- files and directory search -----------------------------------------

// Host names are not cut to DOS lengths, so these hold whole host paths,
// up to the system's own limit.
enum { MAXPATH = PATH_MAX, MAXDRIVE = 3, MAXDIR = PATH_MAX, MAXFILE = 256, MAXEXT = 256 };
enum { WILDCARDS = 0x01, EXTENSION = 0x02, FILENAME = 0x04, DIRECTORY = 0x08, DRIVE = 0x10 };
enum { FA_RDONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04, FA_LABEL = 0x08,
       FA_DIREC = 0x10, FA_ARCH = 0x20 };

struct ffblk {
    char ff_attrib;
    long ff_fsize;
    char ff_name[MAXFILE];
    // search state: the matches in name order and the next to hand out
    std::vector<std::string> ff_matches;
    size_t ff_next;
};

int findfirst(const char *pattern, struct ffblk *block, int attrib);
int findnext(struct ffblk *block);
int fnsplit(const char *path, char *drive, char *dir, char *name, char *ext);

// fopen with DOS names: case-insensitive, \ or / as separator, regular
// files only (errno EISDIR for a directory, ENODEV for anything else that
// is no regular file). "rt" drops every CR and ends the file at the first
// Ctrl-Z.
FILE *dosfopen(const char *name, const char *mode);

// ---- command interpreter, printer, heap, random -------------------------

// system("") runs the interpreter named by COMSPEC, else SHELL, with no
// arguments and no shell in between; -1 when neither is set or it fails.
int dossystem(const char *command);

extern FILE *stdprn;

void farfree(void *block);

#define RAND_MAX_DOS 32767
void dossrand(unsigned seed);
int dosrand(void);
