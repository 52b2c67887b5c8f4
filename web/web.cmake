# The browser build (Emscripten): libpng and zlib (cmake/decoder.cmake) and Highway
# compiled from Debian's source packages in EXPLOSIONS_WEB_SOURCES (fetched by scripts/web.sh),
# standing in for the system's libraries as PNG::PNG, ZLIB::ZLIB and hwy::hwy.
# Included from the top CMakeLists.txt instead of find_package when building with Emscripten.
set(EXPLOSIONS_WEB_SOURCES "" CACHE PATH "Folder with Debian's zlib, libpng and highway sources")
option(EXPLOSIONS_WEB_SIMD "Compile for WebAssembly SIMD (128-bit vectors)" ON)
enable_language(C)
if(EXPLOSIONS_WEB_SIMD)
  add_compile_options(-msimd128)
endif()
# Bulk memory: memcpy and memset become single instructions instead of calls out to the page's
# script (every browser with SIMD has it). Link-time optimisation inlines across the libraries,
# as the renderer's draw records reach the span kernels through them.
add_compile_options(-mbulk-memory -flto)
add_link_options(-mbulk-memory -flto)
# The linker optimises the link-time code at level 2 unless told; level 3, as the objects.
add_link_options(-Wl,--lto-O3)
# The functions' names kept in the WebAssembly, so that the browser's profiler names them.
option(EXPLOSIONS_WEB_PROFILING "Keep the functions' names for the browser's profiler" OFF)
if(EXPLOSIONS_WEB_PROFILING)
  add_link_options(--profiling-funcs)
endif()

set(EXPLOSIONS_DECODER_SOURCES ${EXPLOSIONS_WEB_SOURCES})
include(${PROJECT_SOURCE_DIR}/cmake/decoder.cmake)

explosions_pinned_folder(hwy_folder highway)
set(hwy_dir ${EXPLOSIONS_WEB_SOURCES}/${hwy_folder})
if(NOT EXISTS ${hwy_dir}/hwy/targets.cc)
  message(FATAL_ERROR "EXPLOSIONS_WEB_SOURCES: no highway sources in ${EXPLOSIONS_WEB_SOURCES}; "
                      "run scripts/web.sh")
endif()
# The target choice and the aligned allocator: what a program with dynamic dispatch links.
add_library(web_hwy STATIC ${hwy_dir}/hwy/targets.cc ${hwy_dir}/hwy/aligned_allocator.cc
                           ${hwy_dir}/hwy/per_target.cc ${hwy_dir}/hwy/print.cc)
target_include_directories(web_hwy SYSTEM PUBLIC ${hwy_dir})
target_compile_options(web_hwy PRIVATE -w)
add_library(hwy::hwy ALIAS web_hwy)
