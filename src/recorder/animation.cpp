// Numbered frame files and the animated WebP, through Debian's libwebp and its animation
// encoder (libwebpmux).
#include "recorder/animation.h"

#include "os/os.h"
#include "window/core.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>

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

// An animation is encoded in pieces of a few dozen frames, each by an encoder of its own that
// starts with a whole frame: a finished piece's frames go out to the file and its memory is
// freed, so a long animation holds one piece at a time. A lossless animation has a whole frame
// every 30 to 60 frames anyway; a lossy one pays for one more whole frame per piece, so its
// pieces are longer. A piece also ends before its times would pass the encoder's 31 bits.
constexpr int LosslessPieceFrames = 60;
constexpr int LossyPieceFrames = 300;
constexpr int64_t LongestPieceMs = 1'000'000'000;

// The file's chunks, as the container lays them out.
constexpr size_t ChunkHeader = 8;               // four letters and a 32-bit little-endian size
constexpr size_t FileHeader = 12;               // "RIFF", the size of what follows, "WEBP"
constexpr size_t ExtendedChunk = 18;            // "VP8X": flags and the canvas size
constexpr size_t AnimationFlag = 0x02;          // VP8X: the file is an animation
constexpr uint64_t LargestRiff = 0xFFFFFFFEull; // the RIFF size field's 32 bits, kept even

struct WebpState {
  WebPAnimEncoder* encoder;   // the piece being made, or null
  int width, height;          // the frame size
  int quality;                // 0..100 for lossy frames, WebpLossless for exact ones
  int64_t lastKeptMs;         // time stamp of the last frame kept, or -1 before the first
  int framesKept;             // frames handed to the encoders
  WebPPicture picture;        // one frame's pixels, reused; allocated while the encoder runs
  int64_t pieceStartMs;       // time stamp of the piece's first frame
  int pieceFrames;            // frames in the piece being made
  bool streaming;             // the file's header is out: pieces go out as frame chunks
  uint8_t flags;              // VP8X flags of every piece so far
  uint64_t written;           // bytes of the file out so far
  WebpSink sink;              // where the file goes; its functions are null for memory
  std::vector<uint8_t> bytes; // the file, when it is kept in memory
};
WebpState Webp{};

// The encoder reports a lack of memory with the encoding error's number, which is
// VP8_ENC_ERROR_OUT_OF_MEMORY; the program then ends as it does whenever memory runs out.
std::string EncoderError(const char* what) {
  const char* reason = Webp.encoder != nullptr ? WebPAnimEncoderGetError(Webp.encoder) : nullptr;
  const std::string text = reason != nullptr ? reason : "";
  const std::string memory = "WebPEncodingError: " + std::to_string(VP8_ENC_ERROR_OUT_OF_MEMORY);
  if (Webp.picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
      (text.size() >= memory.size() &&
       text.compare(text.size() - memory.size(), memory.size(), memory) == 0) ||
      text.find("memory") != std::string::npos)
    EndOutOfMemory();
  return std::string(what) + (text.empty() ? "" : ": " + text);
}

void PutLittleEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadLittleEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Bytes at the end of the file: "" or what failed.
std::string Emit(const uint8_t* data, size_t size) {
  if (Webp.written + size + 1 > LargestRiff + ChunkHeader)
    return "the animation would be larger than a WebP file can be (4 GiB)";
  Webp.written += size;
  if (!Webp.sink.write) {
    Webp.bytes.insert(Webp.bytes.end(), data, data + size);
    return "";
  }
  return Webp.sink.write(data, size);
}

// Bytes already out, replaced: "" or what failed.
std::string EmitAt(uint64_t offset, const uint8_t* data, size_t size) {
  if (!Webp.sink.rewrite) {
    std::copy(data, data + size, Webp.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return "";
  }
  return Webp.sink.rewrite(offset, data, size);
}

// A chunk of an assembled piece: its four letters, its payload and where the next begins.
struct Chunk {
  std::string name;
  const uint8_t* payload;
  size_t size;      // the payload's bytes, without the pad byte
  size_t wholeSize; // header, payload and pad byte
};

// The chunks of an assembled piece, in order; empty when it is not a WebP file.
std::vector<Chunk> ChunksOf(const WebPData& data) {
  std::vector<Chunk> chunks;
  if (data.size < FileHeader || std::memcmp(data.bytes, "RIFF", 4) != 0 ||
      std::memcmp(data.bytes + 8, "WEBP", 4) != 0)
    return chunks;
  for (size_t at = FileHeader; at + ChunkHeader <= data.size;) {
    const size_t size = ReadLittleEndian32(data.bytes + at + 4);
    if (size > data.size - at - ChunkHeader) return {};
    chunks.push_back({std::string(reinterpret_cast<const char*>(data.bytes + at), 4),
                      data.bytes + at + ChunkHeader, size, ChunkHeader + size + (size & 1)});
    at += chunks.back().wholeSize;
  }
  return chunks;
}

// The file's header, the canvas and the ANIM chunk of the first piece: "" or what failed. The
// sizes and flags are put right at the end.
std::string EmitFileHeader(const std::vector<Chunk>& chunks) {
  uint8_t header[FileHeader + ExtendedChunk] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'E',
                                                'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0,   0};
  PutLittleEndian(header + 24, static_cast<uint64_t>(Webp.width - 1), 3);
  PutLittleEndian(header + 27, static_cast<uint64_t>(Webp.height - 1), 3);
  std::string error = Emit(header, sizeof header);
  for (const Chunk& c : chunks)
    if (error.empty() && c.name == "ANIM") error = Emit(c.payload - ChunkHeader, c.wholeSize);
  return error;
}

// A still picture (a piece of one frame) as one whole-canvas frame chunk lasting durationMs.
std::string EmitStillAsFrame(const std::vector<Chunk>& chunks, int64_t durationMs) {
  size_t image = 0;
  for (const Chunk& c : chunks)
    if (c.name == "ALPH" || c.name == "VP8 " || c.name == "VP8L") image += c.wholeSize;
  uint8_t header[ChunkHeader + 16] = {'A', 'N', 'M', 'F'};
  PutLittleEndian(header + 4, 16 + image, 4);
  PutLittleEndian(header + 14, static_cast<uint64_t>(Webp.width - 1), 3);
  PutLittleEndian(header + 17, static_cast<uint64_t>(Webp.height - 1), 3);
  PutLittleEndian(header + 20, static_cast<uint64_t>(durationMs), 3);
  header[23] = 0x02; // drawn over the canvas without blending, then left in place
  std::string error = Emit(header, sizeof header);
  for (const Chunk& c : chunks)
    if (error.empty() && (c.name == "ALPH" || c.name == "VP8 " || c.name == "VP8L"))
      error = Emit(c.payload - ChunkHeader, c.wholeSize);
  return error;
}

// Ends the piece being made at endMs (from the animation's start) and sends it out: whole,
// as the file, when it is the only one (last), else as frame chunks after the file's header.
// The piece's encoder is gone afterwards. "" or what failed.
std::string EmitPiece(int64_t endMs, bool last) {
  WebPData data;
  WebPDataInit(&data);
  std::string error;
  if (!WebPAnimEncoderAdd(Webp.encoder, nullptr, static_cast<int>(endMs - Webp.pieceStartMs),
                          nullptr) ||
      !WebPAnimEncoderAssemble(Webp.encoder, &data))
    error = EncoderError("the WebP encoder failed");
  WebPAnimEncoderDelete(Webp.encoder);
  Webp.encoder = nullptr;
  if (error.empty() && last && !Webp.streaming) {
    error = Emit(data.bytes, data.size);
  } else if (error.empty()) {
    const std::vector<Chunk> chunks = ChunksOf(data);
    if (chunks.empty()) error = "the WebP encoder made no file";
    if (error.empty() && !Webp.streaming) error = EmitFileHeader(chunks);
    Webp.streaming = true;
    bool frames = false;
    for (const Chunk& c : chunks) {
      if (c.name == "VP8X") Webp.flags |= c.size > 0 ? c.payload[0] : 0;
      if (c.name == "ALPH") Webp.flags |= 0x10;
      if (error.empty() && c.name == "ANMF") {
        error = Emit(c.payload - ChunkHeader, c.wholeSize);
        frames = true;
      }
    }
    if (error.empty() && !frames) error = EmitStillAsFrame(chunks, endMs - Webp.pieceStartMs);
  }
  WebPDataClear(&data);
  return error;
}

// The sizes and flags of a file sent out in pieces, now that its length is known.
std::string CloseStreamedFile() {
  uint8_t size[4];
  PutLittleEndian(size, Webp.written - ChunkHeader, 4);
  std::string error = EmitAt(4, size, 4);
  const uint8_t flags = static_cast<uint8_t>((Webp.flags | AnimationFlag) & 0x3E);
  if (error.empty()) error = EmitAt(FileHeader + ChunkHeader, &flags, 1);
  return error;
}

// A fresh encoder for the next piece, its frames counted from startMs.
std::string StartPiece(int64_t startMs) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return "the WebP library does not match its headers";
  options.anim_params.loop_count = 0; // for ever
  options.anim_params.bgcolor = 0xFF000000;
  // Every frame may be stored whole or as the part that changed. Lossless, a key frame now
  // and then keeps seeking cheap for players; lossy, a key frame costs ten changed parts, so
  // only the first is one.
  options.kmin = Webp.quality == WebpLossless ? 30 : 0;
  options.kmax = Webp.quality == WebpLossless ? 60 : 0;
  Webp.encoder = WebPAnimEncoderNew(Webp.width, Webp.height, &options);
  if (Webp.encoder == nullptr) EndOutOfMemory(); // its only failure with checked options
  Webp.pieceStartMs = startMs;
  Webp.pieceFrames = 0;
  return "";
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
  Webp.width = width;
  Webp.height = height;
  Webp.quality = quality;
  Webp.lastKeptMs = -1;
  const std::string error = StartPiece(0);
  if (!error.empty()) return error;
  WebPPictureInit(&Webp.picture);
  Webp.picture.use_argb = 1;
  Webp.picture.width = width;
  Webp.picture.height = height;
  if (!WebPPictureAlloc(&Webp.picture)) EndOutOfMemory();
  return "";
}

void StreamWebpAnimation(const WebpSink& sink) {
  Webp.sink = sink;
}

std::string AddWebpFrame(const uint32_t* pixels, int width, int height, int64_t atMs) {
  if (Webp.encoder == nullptr) return "no WebP animation was started";
  if (pixels == nullptr || width != Webp.width || height != Webp.height)
    return "a frame of another size than the animation's";
  if (atMs < Webp.lastKeptMs) return "the frames' times went back";
  if (atMs > WebpLongestMs) return "the animation would last longer than a WebP can";
  if (Webp.lastKeptMs >= 0 && atMs - Webp.lastKeptMs < WebpShortestFrameMs) return "";
  if (atMs - Webp.lastKeptMs > WebpLongestFrameMs && Webp.lastKeptMs >= 0)
    return "a frame would show longer than a WebP frame can (" +
           std::to_string(WebpLongestFrameMs) + " ms)";
  const int pieceLength = Webp.quality == WebpLossless ? LosslessPieceFrames : LossyPieceFrames;
  if (Webp.pieceFrames == pieceLength || atMs - Webp.pieceStartMs > LongestPieceMs) {
    std::string error = EmitPiece(atMs, false);
    if (error.empty()) error = StartPiece(atMs);
    if (!error.empty()) return error;
  }
  for (int y = 0; y < height; ++y)
    ConvertPixels(pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width),
                  PixelsArgbWords,
                  Webp.picture.argb + static_cast<size_t>(y) * Webp.picture.argb_stride);
  WebPConfig config;
  if (!FrameConfig(&config)) return "the WebP library does not match its headers";
  if (!WebPAnimEncoderAdd(Webp.encoder, &Webp.picture, static_cast<int>(atMs - Webp.pieceStartMs),
                          &config))
    return EncoderError("the WebP encoder failed");
  Webp.lastKeptMs = atMs;
  ++Webp.framesKept;
  ++Webp.pieceFrames;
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
  std::string error = EmitPiece(end, true);
  if (error.empty() && Webp.streaming) error = CloseStreamedFile();
  if (error.empty() && file != nullptr) file->swap(Webp.bytes);
  StopWebpAnimation();
  return error;
}

void StopWebpAnimation() {
  if (Webp.encoder != nullptr) WebPAnimEncoderDelete(Webp.encoder);
  WebPPictureFree(&Webp.picture);
  Webp = WebpState{};
}

int WebpFramesKept() {
  return Webp.framesKept;
}
