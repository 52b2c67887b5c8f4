// The golden picture: one fixed frame of the demo rendered without a window, and the PNG
// reading, writing and comparing that the golden test and the `golden` tool share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0;                // pixels, 0 for an empty picture
  int height = 0;               // pixels
  std::vector<uint32_t> pixels; // width x height, red in the low byte, top byte 0
};

struct PictureDifference {
  bool sizesDiffer = false; // then nothing else is compared
  int64_t count = 0;        // pixels that differ
  int left = 0, top = 0;    // bounding box of the differing pixels, inclusive,
  int right = -1;           // empty (right < left) when none differ
  int bottom = -1;
};

// ---- The scene ----
// The first frame of the demo's own frame loop after its own start-up, at a fixed virtual
// time, with the start-up's explosion replaced by the one spawned at (100, 200) after
// SeedRandom(0). Starts and shuts down the demo and leaves real time in force. Empty when the
// ground sprite could not be loaded.
Picture RenderGoldenScene();
std::string GoldenScenePath(); // the committed golden file in the source tree

// ---- The trace ----
// A scripted recorder session long enough for every glow to vanish and all smoke to fade,
// with presses in several frames and two in one drain; the committed trace keeps each
// frame's number, explosion count and picture hash, one JSON object per line.
std::string GoldenTraceArguments(); // the recorder's options, without --trace
std::string GoldenTracePath();      // the committed trace in the source tree
// Runs the recorder at `recorder` on the session; true with `trace` set to the recorder's
// trace reduced to frame, explosionCount and hash, false (and the recorder's own output in
// `trace`) when it fails.
bool RecordGoldenTrace(const std::string& recorder, std::string& trace);

// ---- Pictures ----
bool ReadPicture(const std::string& path, Picture& out); // 8-bit RGB(A) PNG; false on failure
bool WritePicture(const std::string& path, const Picture& picture); // 8-bit RGB PNG
PictureDifference ComparePictures(const Picture& a, const Picture& b);
// Picture a dimmed to a third, with every pixel that differs from b in full red.
Picture DifferencePicture(const Picture& a, const Picture& b);
