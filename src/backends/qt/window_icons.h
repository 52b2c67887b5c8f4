// The program's icon in every drawn size, compiled in from packaging/icons/ for the window.
#pragma once

struct WindowIconPng {
  int size;                   // width and height in pixels
  const unsigned char* bytes; // the PNG file
  unsigned length;            // its size in bytes
};

extern const WindowIconPng WindowIconPngs[]; // smallest first
extern const int WindowIconPngCount;
