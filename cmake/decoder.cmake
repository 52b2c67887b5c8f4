# zlib and libpng built from Debian's source packages (scripts/fetch-debian-sources.sh) with the
# build's own flags: the fuzz build's coverage and sanitizer flags, so that the fuzzer sees
# inside the decoder, or the browser build's (web/web.cmake). They stand in for the system's
# libraries as ZLIB::ZLIB and PNG::PNG, which find_package then leaves alone. Included from the
# top CMakeLists.txt when EXPLOSIONS_FUZZ_SOURCES is set, and from web/web.cmake with
# EXPLOSIONS_DECODER_SOURCES.
if(NOT EXPLOSIONS_DECODER_SOURCES)
  set(EXPLOSIONS_DECODER_SOURCES ${EXPLOSIONS_FUZZ_SOURCES})
endif()
include(${PROJECT_SOURCE_DIR}/cmake/pins.cmake)
explosions_pinned_folder(zlib_folder zlib)
explosions_pinned_folder(png_folder libpng)
set(zlib_dir ${EXPLOSIONS_DECODER_SOURCES}/${zlib_folder})
set(png_dir ${EXPLOSIONS_DECODER_SOURCES}/${png_folder})
if(NOT EXISTS ${zlib_dir}/inflate.c OR NOT EXISTS ${png_dir}/png.c)
  message(FATAL_ERROR "no zlib and libpng sources in ${EXPLOSIONS_DECODER_SOURCES}; run "
                      "scripts/fetch-debian-sources.sh FOLDER libpng zlib")
endif()

set(zlib_names adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
               inflate inftrees trees uncompr zutil)
list(TRANSFORM zlib_names PREPEND ${zlib_dir}/ OUTPUT_VARIABLE zlib_sources)
list(TRANSFORM zlib_sources APPEND .c)
add_library(fuzz_zlib STATIC ${zlib_sources})
set_target_properties(fuzz_zlib PROPERTIES C_VISIBILITY_PRESET default)
target_include_directories(fuzz_zlib SYSTEM PUBLIC ${zlib_dir})
target_compile_options(fuzz_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS fuzz_zlib)

set(png_names png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset
              pngtrans pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM png_names PREPEND ${png_dir}/ OUTPUT_VARIABLE png_sources)
list(TRANSFORM png_sources APPEND .c)
set(png_config ${CMAKE_CURRENT_BINARY_DIR}/fuzz_png_config)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${png_config}/pnglibconf.h COPYONLY)
add_library(fuzz_png STATIC ${png_sources})
target_include_directories(fuzz_png SYSTEM PUBLIC ${png_dir} ${png_config})
# The portable code only: the same on every machine the fuzzer runs on.
target_compile_definitions(fuzz_png PRIVATE PNG_ARM_NEON_OPT=0 PNG_INTEL_SSE_OPT=0)
target_compile_options(fuzz_png PRIVATE -w)
target_link_libraries(fuzz_png PUBLIC fuzz_zlib m)
add_library(PNG::PNG ALIAS fuzz_png)
