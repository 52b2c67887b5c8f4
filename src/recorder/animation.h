// Animations from the recorder: numbered PNG files named by a printf-style pattern, and one
// animated WebP (lossless, or lossy at a quality) of a range of frames at the times they were
// shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- Numbered frame files ----
// "" when pattern holds exactly one conversion for the frame number (%d, %i or %u, with an
// optional 0 flag and a width up to 9; %% is a percent sign), otherwise what is wrong.
std::string CheckFramePattern(const std::string& pattern);
// The pattern with the frame number in place of its conversion; pattern must pass the check.
std::string FrameFileName(const std::string& pattern, int64_t frame);

// ---- Animated WebP ----
constexpr int WebpShortestFrameMs = 11;          // browsers slow frames of 10 ms or less to 100 ms
constexpr int64_t WebpLongestMs = 2'000'000'000; // the file format's time stamps end here
constexpr int64_t WebpLongestFrameMs = 0xFFFFFF; // a frame's showing time has 24 bits
constexpr int WebpLossless = -1;                 // the quality of an animation kept exact

// Where an animation's file goes as it is made: write adds bytes at the end, rewrite replaces
// bytes already written (the header's sizes, known at the end). Each returns "" or what failed.
struct WebpSink {
  std::function<std::string(const uint8_t* data, size_t size)> write;
  std::function<std::string(uint64_t offset, const uint8_t* data, size_t size)> rewrite;
};

// Starts an animation of width x height frames that loops for ever, lossless or lossy at a
// quality from 0 (smallest) to 100 (best): "" or what failed. It is encoded in pieces of a few
// dozen frames, each sent out when the next begins, so memory holds one piece at a time; too
// little memory for a piece ends the program as running out of memory does (os/os.h).
std::string StartWebpAnimation(int width, int height, int quality);
// Sends the animation now running to a sink as it is made instead of keeping it in memory.
void StreamWebpAnimation(const WebpSink& sink);
// Adds a frame (red in the low byte) shown from atMs on, counted from the first frame. A frame
// less than WebpShortestFrameMs after the last one kept is left out, so that every frame is
// shown for as long as it was: "" or what failed (time going back, past WebpLongestMs, a frame
// longer than WebpLongestFrameMs, a sink's failure).
std::string AddWebpFrame(const uint32_t* pixels, int width, int height, int64_t atMs);
// Ends the animation at endMs (at least WebpShortestFrameMs after the last frame kept) and
// hands out the file (file may be null for a streamed one): "" or what failed. The encoder is
// stopped either way.
std::string FinishWebpAnimation(int64_t endMs, std::vector<uint8_t>* file);
// Drops the encoder and every frame it holds; does nothing when none is running.
void StopWebpAnimation();
// Frames kept in the animation now running, or 0.
int WebpFramesKept();
