# Writes OUT, a C++ source holding each of FILES (a ;-list) as a named
# asset: the share server's pages are built into the programs, so a viewer
# needs nothing installed beside it.
set(src "// Generated from the page sources by platform/share/embed.cmake.\n#include <cstddef>\nnamespace con::share {\nstruct asset { const char *name; const char *data; size_t size; };\n")
set(table "")
set(i 0)
foreach(f ${FILES})
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
  string(APPEND src "static const char a${i}[] = {${body} 0};\n")
  string(APPEND table "    {\"${name}\", a${i}, ${bytes}},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND src "extern const asset assets[] = {\n${table}};\nextern const size_t assetcount = ${i};\n}\n")
file(WRITE ${OUT}.tmp "${src}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
