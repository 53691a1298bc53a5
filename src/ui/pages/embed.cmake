# Turns one source file into a .cpp holding its bytes as an array, so any
# content (quotes, backslashes, ")" sequences) survives untouched.
# Called as: cmake -DIN=<file> -DOUT=<cpp> -DSYMBOL=<name> [-DSNIPPETS=<a.js;b.js>] -P embed.cmake
# A "/* @<name> */" line in the document is replaced by the part file named
# <name> (any extension), so pages share one copy of a script (the shortcut
# table of the toolbar and the injected key script, the common page helpers)
# and a large document keeps its style, strings and big sections apart. The
# program serves one whole document either way.
set(doc "${IN}")
if(SNIPPETS)
  file(READ "${IN}" text)
  set(changed FALSE)
  foreach(snippet IN LISTS SNIPPETS)
    get_filename_component(name "${snippet}" NAME_WE)
    string(FIND "${text}" "/* @${name} */\n" at)
    if(NOT at EQUAL -1)
      file(READ "${snippet}" body)
      string(REPLACE "/* @${name} */\n" "${body}" text "${text}")
      set(changed TRUE)
    endif()
  endforeach()
  # A part named but not listed would leave the page without its style or
  # script, and only a browser would notice.
  string(REGEX MATCH "/\\* @[A-Za-z0-9_]+ \\*/\n" missing "${text}")
  if(missing)
    message(FATAL_ERROR "${IN} names a part that is not listed: ${missing}")
  endif()
  if(changed)
    set(doc "${OUT}.src")
    file(WRITE "${doc}" "${text}")
  endif()
endif()
file(READ "${doc}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the single long line every 32 bytes to keep compilers and diffs calm.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}; do not edit.\n"
"#include <cstddef>\n"
"#include <string_view>\n"
"namespace tovra::pages::embedded {\n"
"static const unsigned char kData[] = {\n${bytes}0x00};\n"
"std::string_view ${SYMBOL}() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kData), ${size});\n"
"}\n"
"}  // namespace tovra::pages::embedded\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
