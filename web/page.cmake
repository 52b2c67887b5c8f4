# Makes a page of the site from web/index.html (run with cmake -P after each link):
#   TEMPLATE  web/index.html
#   WASM      the program's WebAssembly, whose size the loading indicator counts against
#   OUT       the page to write
#   PROGRAM   (the single file only) the program's script with its WebAssembly inside: it is
#             put into the page, and the lines marked <!--folder--> (files beside the page)
#             are left out, so the page needs no other file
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
if(DEFINED PROGRAM)
  file(READ "${PROGRAM}" program)
  string(FIND "${program}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} holds </script and cannot be put into a page")
  endif()
  string(REGEX REPLACE "[^\n]*<!--folder-->[^\n]*\n" "" page "${page}")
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
