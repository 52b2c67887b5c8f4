// The functions the page's script defines for the program (library.js, linked with
// --js-library): the browser window back end's calls and the page program's. Every function
// library.js gives the program is declared here and nowhere else, and each one declared here
// is defined there (tests/arrows/file_graph.py checks both ways, as no linker sees them).
#pragma once

#include <cstdint>

extern "C" {
// ---- For the window back end (window_web.cpp) ----
// Sizes the block around the canvas; 1, or 0 when the page has no canvas.
int explosions_page_open(int width, int height);
// Places and labels the button and sends its clicks; 1, or 0 when the page has no button.
int explosions_page_button(int x, int y, int width, int height, const char* text);
void explosions_page_title(const char* text); // the tab's title, changed only when it differs
void explosions_page_present(const uint32_t* rgba, int width, int height); // frame to canvas
void explosions_page_close();                                              // disables the button

// ---- For the page's program (src/demo/web_main.cpp) ----
void explosions_page_trace(const char* line);       // one frame's trace line, kept by the page
void explosions_page_finished(const char* message); // the script ended; refused if not empty
void explosions_page_watch_visibility();            // no frames while the page is hidden
}
