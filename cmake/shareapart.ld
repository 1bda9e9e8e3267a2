/* The share server's code and constants, away from the viewer's own: a
   page of code that a run touches brings its neighbours in with it, so a
   viewer that never shares pays for the server only where the two lie
   side by side. Added to the linker's own script (INSERT); the server's
   static initialisers and the calls the console makes on every frame stay
   with the rest. The constants start a fresh 64 KB so that the pages
   around the viewer's own (the unwinding tables) stay out too. */
SECTIONS
{
  .text.sharehot : {
    *libshare.a:server.cpp.o(.text.startup .text.startup.*)
    *libshare.a:server.cpp.o(.text._ZN3con5share7publishERKNS_5frameE .text._ZN3con5share8takekeys*)
    *libshare.a:server.cpp.o(.text._ZN3con5share6wakefdEv .text._ZN3con5share6activeEv)
  }
}
INSERT BEFORE .text;
SECTIONS
{
  .text.share ALIGN(0x10000) : { *libshare.a:*(.text .text.*) }
}
INSERT AFTER .text;
SECTIONS
{
  .rodata.share ALIGN(0x10000) : { *libshare.a:*(.rodata .rodata.*) }
}
INSERT AFTER .rodata;
