# Makes a page of the site from web/index.html (run with cmake -P after each link):
#   TEMPLATE  web/index.html
#   WASM      the program's WebAssembly, whose size the loading indicator counts against
#   OUT       the page to write
#   ICON      the icon as SVG, put into the page as its tab icon, so that a browser asks for no
#             icon file before the page is shown (the PNG icon is named once it is)
#   PROGRAM   (the single file only) the program's script with its WebAssembly inside: it is
#             put into the page, which then names no other file
# or, given WORKER (web/sw.js) and FILES (the site's files), the service worker named after
# the SHA-256 of those files, so that a new build is a new cache.
if(DEFINED WORKER)
  set(sums "")
  foreach(f IN LISTS FILES)
    file(SHA256 "${f}" sum)
    string(APPEND sums "${sum}")
  endforeach()
  string(SHA256 version "${sums}")
  string(SUBSTRING "${version}" 0 16 version)
  file(READ "${WORKER}" worker)
  string(REPLACE "@EXPLOSIONS_CACHE@" "${version}" worker "${worker}")
  file(WRITE "${OUT}.tmp" "${worker}")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

file(READ "${TEMPLATE}" page)
file(READ "${ICON}" icon)
foreach(pair "%;%25" "#;%23" "\";%22" "<;%3C" ">;%3E" "\n;%0A")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" icon "${icon}")
endforeach()
string(REPLACE "@EXPLOSIONS_ICON@" "data:image/svg+xml,${icon}" page "${page}")
if(DEFINED PROGRAM)
  file(READ "${PROGRAM}" program)
  string(FIND "${program}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} holds </script and cannot be put into a page")
  endif()
  string(REPLACE "<!--program-->"
                 "<script type=\"text/plain\" id=\"explosions-program\">${program}</script>"
                 page "${page}")
  string(REPLACE "@EXPLOSIONS_WASM_BYTES@" "0" page "${page}")
else()
  file(SIZE "${WASM}" bytes)
  string(REPLACE "<!--program-->\n" "" page "${page}")
  string(REPLACE "@EXPLOSIONS_WASM_BYTES@" "${bytes}" page "${page}")
endif()
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
