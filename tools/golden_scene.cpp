// The golden scene, drawn by the demo's own start-up and frame loop, the scripted session
// behind the golden trace, and PNG files through libpng's simplified interface.
#include "golden_scene.h"

#include "demo/demo.h"
#include "os/os.h"
#include "particles/particles.h"
#include "random/random.h"
#include "render/render.h"
#include "sprites/sprites.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef EXPLOSIONS_SOURCE_DIR
#error "EXPLOSIONS_SOURCE_DIR must name the source tree"
#endif

namespace {

constexpr uint32_t SceneMilliseconds = 1'000'000; // the fixed virtual time of the scene

} // namespace

// The demo's own start-up and one frame of its own frame loop, so that whatever the frame
// draws (ground, icons, particles, in its order) is what the picture holds. Only the
// start-up's explosion, whose shape follows the generator's self-seeding from the clock, is
// replaced by one from a fixed seed at a known place.
Picture RenderGoldenScene() {
  UseVirtualClock(SceneMilliseconds, 0);
  StartUp(0, nullptr);

  Picture picture;
  if (GetSpriteWidth(SpriteGround) > 0 && GetSpriteHeight(SpriteGround) > 0 &&
      ScreenPixels() != nullptr) {
    FreeParticleList();
    CreateParticleList();
    SeedRandom(0);
    SpawnExplosion(100, 200);
    RunFrame();
    picture.width = ScreenWidth();
    picture.height = ScreenHeight();
    picture.pixels.assign(ScreenPixels(), ScreenPixels() + picture.width * picture.height);
  }

  ShutDown();
  FreeParticleList(); // the demo leaves its list to the process's end; a tool runs again
  UseRealClock();
  return picture;
}

std::string GoldenScenePath() {
  return std::string(EXPLOSIONS_SOURCE_DIR) + "/tests/render/golden/scene.png";
}

std::string GoldenTraceArguments() {
  return "--frames 400 --press 1 --press 3x2 --press 40 --press 41 --press 90";
}

std::string GoldenTracePath() {
  return std::string(EXPLOSIONS_SOURCE_DIR) + "/tests/recorder/golden/trace.jsonl";
}

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value after "key": in a line of the recorder's trace, up to the next comma or brace;
// "" when the key is missing.
std::string FieldText(const std::string& line, const std::string& key) {
  const std::string label = "\"" + key + "\":";
  const size_t at = line.find(label);
  if (at == std::string::npos) return "";
  const size_t from = at + label.size();
  return line.substr(from, line.find_first_of(",}", from) - from);
}

// The recorder's trace reduced to frame, explosionCount and hash; lines without them are
// dropped.
std::string ReduceTrace(const std::string& recorderTrace) {
  std::istringstream in(recorderTrace);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const std::string frame = FieldText(line, "frame");
    const std::string count = FieldText(line, "explosionCount");
    const std::string hash = FieldText(line, "hash");
    if (frame.empty() || count.empty() || hash.empty()) continue;
    out += "{\"frame\":" + frame + ",\"explosionCount\":" + count + ",\"hash\":" + hash + "}\n";
  }
  return out;
}

} // namespace

bool RecordGoldenTrace(const std::string& recorder, std::string& trace) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("golden_trace_" + std::to_string(getpid()));
  std::error_code ignored; // a folder that cannot be made shows as a recorder that fails
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path tracePath = folder / "trace.jsonl";
  const std::filesystem::path outputPath = folder / "output.txt";
  const std::string command = "'" + recorder + "' " + GoldenTraceArguments() + " --trace '" +
                              tracePath.string() + "' >'" + outputPath.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const bool ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  trace = ran ? ReduceTrace(ReadWhole(tracePath)) : ReadWhole(outputPath);
  std::filesystem::remove_all(folder, ignored);
  return ran;
}

bool ReadPicture(const std::string& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = rgb[3 * i] | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] << 16;
  return true;
}

bool WritePicture(const std::string& path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  std::vector<png_byte> rgb(picture.pixels.size() * 3);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    rgb[3 * i] = picture.pixels[i] & 0xFF;
    rgb[3 * i + 1] = (picture.pixels[i] >> 8) & 0xFF;
    rgb[3 * i + 2] = (picture.pixels[i] >> 16) & 0xFF;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

PictureDifference ComparePictures(const Picture& a, const Picture& b) {
  PictureDifference d;
  if (a.width != b.width || a.height != b.height) {
    d.sizesDiffer = true;
    return d;
  }
  d.left = a.width;
  d.top = a.height;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t i = static_cast<size_t>(y) * a.width + x;
      if ((a.pixels[i] & 0xFFFFFF) == (b.pixels[i] & 0xFFFFFF)) continue;
      ++d.count;
      d.left = std::min(d.left, x);
      d.top = std::min(d.top, y);
      d.right = std::max(d.right, x);
      d.bottom = std::max(d.bottom, y);
    }
  if (d.count == 0) d.left = d.top = 0;
  return d;
}

Picture DifferencePicture(const Picture& a, const Picture& b) {
  Picture out = a;
  const bool comparable = a.width == b.width && a.height == b.height;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint32_t p = a.pixels[i];
    if (comparable && (p & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF)) {
      out.pixels[i] = 0x0000FF;
      continue;
    }
    out.pixels[i] = (p & 0xFF) / 3 | ((p >> 8) & 0xFF) / 3 << 8 | ((p >> 16) & 0xFF) / 3 << 16;
  }
  return out;
}
