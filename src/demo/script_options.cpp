// The options of a scripted session: one table of records for the recorder and the page (each
// row names the programs that take it), read by one reader and checked by one checker, with
// one line of our own for every refusal. The recorder's help.cpp prints the same table as
// --help, the README's table and the manual.
#include "demo/script.h"

#include <limits>

namespace {

constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
// A WebP frame shown this many times as long as it lasted is already a slide show.
constexpr int64_t MostWebpSlowdown = 100;

} // namespace

// One record per option, in RecorderOption's order:
// {name, value, number, least, most, fallback, repeatable, needs, notWith, takers, help}.
const OptionRecord SessionOptions[OptionCount] = {
    {"--frames", "N", true, 1, MostFrames, DefaultFrames, false, NoOption, NoOption,
     TakenByRecorder | TakenByPage, "Run N frames; the close request is handled in frame N."},
    {"--frame-ms", "D", true, 0, 1'000'000, ScriptFrameMs, false, NoOption, OptRealTime,
     TakenByRecorder, "Every frame lasts exactly D virtual milliseconds."},
    {"--start-ms", "T", true, 0, Largest, ScriptStartMs, false, NoOption, OptRealTime,
     TakenByRecorder, "Both millisecond clocks at the start, taken modulo 2^32."},
    {"--press", "F[xK]", false, 0, 0, NoDefault, true, NoOption, NoOption,
     TakenByRecorder | TakenByPage,
     "1 or K button presses (K up to 10000) handled after frame F is shown; all the F[xK] "
     "presses of a run together at most 10000, and with `--press-every` at most 2147483647. "
     "Measured: one press's explosion holds up to about 5 KiB and takes about 60 us of the "
     "frames just after it and 2.6 ms of processor time over its life of some 300 frames, so "
     "10000 presses in one frame peak near 57 MiB, slow the frames after them to about 0.6 s, "
     "and a 400-frame run with them takes about 25 s of processor time."},
    {"--press-every", "K", true, 1, MostFrames, NoDefault, false, NoOption, NoOption,
     TakenByRecorder | TakenByPage, "One more press after frames K, 2K, 3K, ... are shown."},
    {"--real-time", "", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "Frames on the real clock, held to the demo's frame cap, instead of virtual time."},
    {"--stats", "", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "At the end, on standard error: frames, wall time, frames per second, the frame time's "
     "p50, p90, p99 and maximum in milliseconds (to the microsecond below 100 ms), peak "
     "resident memory and the particle node count. A frame's time runs from the start of one "
     "frame to the start of the next, so with `--real-time` it includes the wait for the "
     "frame cap."},
    {"--png", "F:PATH", false, 0, 0, NoDefault, true, NoOption, NoOption, TakenByRecorder,
     "Frame F, or `last`, as a 600 x 580 RGB PNG."},
    {"--png-every", "K:PATTERN", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "Frames K, 2K, 3K, ... as PNG files named by a printf pattern with one `%d`, `%0Nd`, `%i` "
     "or `%u` for the frame number (`%%` for a percent sign), such as `frame-%04d.png`; at "
     "most 10000 files."},
    {"--webp", "F1-F2:PATH", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "Frames F1 to F2 (at most 3600) as one animated WebP that loops, lossless unless "
     "`--webp-quality` is given, each frame shown "
     "for as long as it lasted on the recorder's clock (`--frame-ms`, or real time). Frames "
     "shorter than 11 ms are left out, because browsers would hold each of them for 100 ms. "
     "A frame shows for at most 16777215 ms and the whole for at most 2000000000 ms "
     "(`--frame-ms` times `--webp-slowdown`, checked before the first frame). The file is "
     "written as the run goes, a few dozen frames at a time: 3600 frames with a press every 5 "
     "(a 492 MiB file) peaked at 68 MiB."},
    {"--webp-slowdown", "S", true, 1, MostWebpSlowdown, 1, false, OptWebp, NoOption,
     TakenByRecorder, "Every frame of the WebP shown S times as long."},
    {"--webp-quality", "Q", true, 0, 100, NoDefault, false, OptWebp, NoOption, TakenByRecorder,
     "A lossy WebP at quality Q, from 0 (smallest) to 100 (best), instead of a lossless one: "
     "on the demo's frames 30 gives about a ninth of the lossless size and 60 a fifth, with "
     "the ground's grain and the smoke's edges softened. A frame that the quality cannot tell "
     "from the one before is merged into it, which then shows for both."},
    {"--particles", "F:PATH", false, 0, 0, NoDefault, true, NoOption, NoOption, TakenByRecorder,
     "The particle list after frame F, one JSON object per particle; PATH `-` is standard "
     "output."},
    {"--trace", "PATH", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "One JSON object per frame: `frame`, `explosionCount`, `nodes`, `title`, `hash`; PATH `-` "
     "is standard output."},
    {"--version", "", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "Print the program's version and exit."},
    {"--help", "", false, 0, 0, NoDefault, false, NoOption, NoOption, TakenByRecorder,
     "Print the options and the exit codes, and exit."},
    {"--alternate-spans", "B", true, 0, 1, 0, false, NoOption, NoOption, TakenByPage,
     "1: odd frames drawn with the per-pixel loop, even frames with the vector span kernels, "
     "so that the page can time both on the same session (the pictures are the same)."},
};

int FindOption(const std::string& name) {
  for (int i = 0; i < OptionCount; ++i)
    if (name == SessionOptions[i].name) return i;
  return NoOption;
}

namespace {

// The table by a short name.
const OptionRecord* const Table = SessionOptions;

// An argument that names an option of any program, with or without "=value".
bool IsOption(const std::string& argument) {
  return FindOption(argument.substr(0, argument.find('='))) != NoOption;
}

std::string NeedsValue(int option) {
  return std::string(Table[option].name) + " needs a value: " + Table[option].name + " " +
         Table[option].value;
}

// Where a refused argument sends the reader: the recorder's --help, or the page's own rows.
std::string Hint(int program) {
  if (program == TakenByRecorder) return "(--help lists them)";
  std::string names;
  for (int i = 0; i < OptionCount; ++i)
    if ((Table[i].takers & program) != 0)
      names += std::string(names.empty() ? "" : ", ") + Table[i].name;
  return "(the page takes " + names + ")";
}

// An argument that is no option of the program: an unknown or another program's option, or a
// bare word.
std::string Stray(const std::string& argument, int program) {
  if (argument.size() < 2 || argument[0] != '-')
    return "'" + argument + "' is not an option; options start with -- " + Hint(program);
  const std::string name = argument.substr(0, argument.find('='));
  if (program == TakenByPage && FindOption(name) != NoOption)
    return name + " is not an option of the page " + Hint(program);
  return "unknown option " + name + " " + Hint(program);
}

// One argument (and the value after it) read into *given: "" or what is wrong with its shape.
// *at moves past a value taken from the next argument; *ended is set by "--", after which
// every argument is a stray.
std::string ReadArgument(int argc, const char* const* argv, int program, int* at, bool* ended,
                         GivenOptions* given) {
  const std::string argument = argv[*at];
  if (argument == "--") {
    *ended = true;
    return "";
  }
  const size_t equals = argument.find('=');
  const int option = *ended ? NoOption : FindOption(argument.substr(0, equals));
  if (option == NoOption || (Table[option].takers & program) == 0) return Stray(argument, program);
  ++given->count[option];
  const OptionRecord& r = Table[option];
  if (r.value[0] == 0)
    return equals == std::string::npos ? "" : std::string(r.name) + " takes no value";
  std::string value;
  if (equals != std::string::npos) {
    value = argument.substr(equals + 1);
    if (value.empty() || IsOption(value)) return NeedsValue(option);
  } else {
    // The next argument is the value, unless it is an option itself: that is read as one.
    if (*at + 1 >= argc || IsOption(argv[*at + 1])) return NeedsValue(option);
    value = argv[++*at];
  }
  given->texts[option].push_back(value);
  return "";
}

// The rules the table states: repeats, options that need another or exclude one, numbers.
std::string CheckRules(GivenOptions* given) {
  for (int i = 0; i < OptionCount; ++i) {
    const OptionRecord& r = Table[i];
    if (given->count[i] == 0) continue;
    if (given->count[i] > 1 && !r.repeatable) return std::string(r.name) + " given twice";
    if (r.needs != NoOption && given->count[r.needs] == 0)
      return std::string(r.name) + " needs " + Table[r.needs].name;
    if (r.notWith != NoOption && given->count[r.notWith] > 0)
      return std::string(r.name) + " cannot go with " + Table[r.notWith].name;
  }
  for (int i = 0; i < OptionCount; ++i) {
    const OptionRecord& r = Table[i];
    given->number[i] = 0;
    if (!r.number) continue;
    if (given->count[i] == 0) {
      if (r.fallback != NoDefault) given->number[i] = r.fallback;
      continue;
    }
    const std::string& text = given->texts[i].front();
    if (!ParseDecimal(text, r.least, r.most, &given->number[i]))
      return std::string(r.name) + ": '" + text + "' is not " + RangeText(r.least, r.most);
  }
  return "";
}

} // namespace

std::string ReadSessionOptions(int argc, const char* const* argv, int program,
                               GivenOptions* given) {
  *given = GivenOptions{};
  std::string refusal;
  bool ended = false;
  for (int at = 1; at < argc; ++at) {
    const std::string fault = ReadArgument(argc, argv, program, &at, &ended, given);
    if (refusal.empty()) refusal = fault;
  }
  if (given->count[OptHelp] > 0 || given->count[OptVersion] > 0) return "";
  return refusal.empty() ? CheckRules(given) : refusal;
}
