// Numbered frame files and the animated WebP, through Debian's libwebp and its animation
// encoder (libwebpmux).
#include "recorder/animation.h"

#include "window/core.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

namespace {

// A pattern's conversion, found by CheckFramePattern.
struct Conversion {
  size_t start;  // where the '%' is
  size_t length; // up to and including the conversion letter
  bool zeros;    // the 0 flag: pad with zeros instead of spaces
  int width;     // the least number of characters, 0 to 9
};

// The one conversion in a pattern, or length 0 when there is not exactly one.
Conversion FindConversion(const std::string& pattern, std::string* error) {
  Conversion found{0, 0, false, 0};
  int conversions = 0;
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%') continue;
    if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
      ++at;
      continue;
    }
    size_t end = at + 1;
    const bool zeros = end < pattern.size() && pattern[end] == '0';
    if (zeros) ++end;
    int width = 0;
    if (end < pattern.size() && pattern[end] >= '1' && pattern[end] <= '9')
      width = pattern[end++] - '0';
    if (end >= pattern.size() ||
        (pattern[end] != 'd' && pattern[end] != 'i' && pattern[end] != 'u')) {
      *error = "'" + pattern + "' has a conversion other than %d, %0Nd, %i or %u";
      return {0, 0, false, 0};
    }
    found = {at, end + 1 - at, zeros, width};
    ++conversions;
    at = end;
  }
  if (conversions != 1) {
    *error = "'" + pattern + "' must hold exactly one %d for the frame number";
    return {0, 0, false, 0};
  }
  return found;
}

// The literal text of part of a pattern, %% turned into %.
std::string Literal(const std::string& pattern, size_t from, size_t to) {
  std::string out;
  for (size_t at = from; at < to; ++at) {
    out += pattern[at];
    if (pattern[at] == '%' && at + 1 < to && pattern[at + 1] == '%') ++at;
  }
  return out;
}

// The lossy encoder's effort, 0 (fastest) to 6: on the demo's frames 5 is a tenth smaller
// than the default (4) in about the same time; 6 saves 3% more for five times the time.
constexpr int LossyMethod = 5;

struct WebpState {
  WebPAnimEncoder* encoder; // the animation being made, or null
  int width, height;        // its frame size
  int quality;              // 0..100 for lossy frames, WebpLossless for exact ones
  int64_t lastKeptMs;       // time stamp of the last frame kept, or -1 before the first
  int framesKept;           // frames handed to the encoder
  WebPPicture picture;      // one frame's pixels, reused; allocated while the encoder runs
};
WebpState Webp{};

std::string EncoderError(const char* what) {
  const char* reason = Webp.encoder != nullptr ? WebPAnimEncoderGetError(Webp.encoder) : nullptr;
  return std::string(what) + (reason != nullptr && *reason != 0 ? std::string(": ") + reason : "");
}

// The encoder's settings for one frame of the animation now running.
bool FrameConfig(WebPConfig* config) {
  if (!WebPConfigInit(config)) return false;
  if (Webp.quality == WebpLossless) {
    // Lossless at a light effort: on 200 frames of the demo this is half the size of the
    // lightest effort for twice its time, while the heaviest saves a further third for 3x more.
    config->lossless = 1;
    config->method = 1;
    config->quality = 10;
  } else {
    config->lossless = 0;
    config->quality = static_cast<float>(Webp.quality);
    config->method = LossyMethod;
  }
  return WebPValidateConfig(config) != 0;
}

} // namespace

std::string CheckFramePattern(const std::string& pattern) {
  std::string error;
  FindConversion(pattern, &error);
  return error;
}

std::string FrameFileName(const std::string& pattern, int64_t frame) {
  std::string error;
  const Conversion c = FindConversion(pattern, &error);
  if (c.length == 0) return pattern;
  std::string number = std::to_string(frame < 0 ? -frame : frame);
  const size_t digits = number.size() + (frame < 0 ? 1 : 0);
  if (digits < static_cast<size_t>(c.width)) {
    const size_t pad = static_cast<size_t>(c.width) - digits;
    number = c.zeros ? std::string(pad, '0') + number : number;
    if (frame < 0) number = "-" + number;
    if (!c.zeros) number = std::string(pad, ' ') + number;
  } else if (frame < 0) {
    number = "-" + number;
  }
  return Literal(pattern, 0, c.start) + number +
         Literal(pattern, c.start + c.length, pattern.size());
}

std::string StartWebpAnimation(int width, int height, int quality) {
  StopWebpAnimation();
  if (quality != WebpLossless && (quality < 0 || quality > 100))
    return "a WebP quality of " + std::to_string(quality) + " is not from 0 to 100";
  if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    return "frames of " + std::to_string(width) + "x" + std::to_string(height) +
           " do not fit a WebP";
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return "the WebP library does not match its headers";
  options.anim_params.loop_count = 0; // for ever
  options.anim_params.bgcolor = 0xFF000000;
  // Every frame may be stored whole or as the part that changed. Lossless, a key frame now
  // and then keeps seeking cheap for players; lossy, a key frame costs ten changed parts, so
  // only the first is one.
  options.kmin = quality == WebpLossless ? 30 : 0;
  options.kmax = quality == WebpLossless ? 60 : 0;
  Webp.encoder = WebPAnimEncoderNew(width, height, &options);
  if (Webp.encoder == nullptr) return "the WebP encoder could not start";
  WebPPictureInit(&Webp.picture);
  Webp.picture.use_argb = 1;
  Webp.picture.width = width;
  Webp.picture.height = height;
  if (!WebPPictureAlloc(&Webp.picture)) {
    StopWebpAnimation();
    return "no memory for a WebP frame";
  }
  Webp.width = width;
  Webp.height = height;
  Webp.quality = quality;
  Webp.lastKeptMs = -1;
  return "";
}

std::string AddWebpFrame(const uint32_t* pixels, int width, int height, int64_t atMs) {
  if (Webp.encoder == nullptr) return "no WebP animation was started";
  if (pixels == nullptr || width != Webp.width || height != Webp.height)
    return "a frame of another size than the animation's";
  if (atMs < Webp.lastKeptMs) return "the frames' times went back";
  if (atMs > WebpLongestMs) return "the animation would last longer than a WebP can";
  if (Webp.lastKeptMs >= 0 && atMs - Webp.lastKeptMs < WebpShortestFrameMs) return "";
  for (int y = 0; y < height; ++y)
    ConvertPixels(pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width),
                  PixelsArgbWords,
                  Webp.picture.argb + static_cast<size_t>(y) * Webp.picture.argb_stride);
  WebPConfig config;
  if (!FrameConfig(&config)) return "the WebP library does not match its headers";
  if (!WebPAnimEncoderAdd(Webp.encoder, &Webp.picture, static_cast<int>(atMs), &config))
    return EncoderError("the WebP encoder failed");
  Webp.lastKeptMs = atMs;
  ++Webp.framesKept;
  return "";
}

std::string FinishWebpAnimation(int64_t endMs, std::vector<uint8_t>* file) {
  if (Webp.encoder == nullptr) return "no WebP animation was started";
  if (Webp.framesKept == 0) {
    StopWebpAnimation();
    return "the animation has no frames";
  }
  const int64_t end =
      std::min(std::max(endMs, Webp.lastKeptMs + WebpShortestFrameMs), WebpLongestMs);
  std::string error;
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAdd(Webp.encoder, nullptr, static_cast<int>(end), nullptr) ||
      !WebPAnimEncoderAssemble(Webp.encoder, &data))
    error = EncoderError("the WebP encoder failed");
  else
    file->assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  StopWebpAnimation();
  return error;
}

void StopWebpAnimation() {
  if (Webp.encoder != nullptr) {
    WebPAnimEncoderDelete(Webp.encoder);
    WebPPictureFree(&Webp.picture);
  }
  Webp = WebpState{};
}

int WebpFramesKept() {
  return Webp.framesKept;
}
