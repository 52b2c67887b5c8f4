// The recorder's options: one table of records, read by CLI11, checked by the table's own rules
// (repeats, options that need or exclude another, number ranges) with one line of our own for
// every refusal. help.cpp prints the same table as --help, the README's table and the manual.
#include "files/output.h"
#include "recorder/recorder.h"

#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int64_t Largest = std::numeric_limits<int64_t>::max();

} // namespace

// One record per option, in RecorderOption's order:
// {name, value, number, least, most, fallback, repeatable, needs, notWith, help}.
const OptionRecord RecorderOptions[OptionCount] = {
    {"--frames", "N", true, 1, MostFrames, "60", false, NoOption, NoOption,
     "Run N frames; the close request is handled in frame N."},
    {"--frame-ms", "D", true, 0, 1'000'000, "16", false, NoOption, OptRealTime,
     "Every frame lasts exactly D virtual milliseconds."},
    {"--start-ms", "T", true, 0, Largest, "10000000", false, NoOption, OptRealTime,
     "Both millisecond clocks at the start, taken modulo 2^32."},
    {"--press", "F[xK]", false, 0, 0, "", true, NoOption, NoOption,
     "1 or K button presses (K up to 10000) handled after frame F is shown; all the F[xK] "
     "presses of a run together at most 10000, and with `--press-every` at most 2147483647. "
     "Measured: one press's explosion holds up to about 5 KiB and takes about 60 us of the "
     "frames just after it and 2.6 ms of processor time over its life of some 300 frames, so "
     "10000 presses in one frame peak near 57 MiB, slow the frames after them to about 0.6 s, "
     "and a 400-frame run with them takes about 25 s of processor time."},
    {"--press-every", "K", true, 1, MostFrames, "", false, NoOption, NoOption,
     "One more press after frames K, 2K, 3K, ... are shown."},
    {"--real-time", "", false, 0, 0, "", false, NoOption, NoOption,
     "Frames on the real clock, held to the demo's frame cap, instead of virtual time."},
    {"--stats", "", false, 0, 0, "", false, NoOption, NoOption,
     "At the end, on standard error: frames, wall time, frames per second, the frame time's "
     "p50, p90, p99 and maximum in milliseconds (to the microsecond below 100 ms), peak "
     "resident memory and the particle node count. A frame's time runs from the start of one "
     "frame to the start of the next, so with `--real-time` it includes the wait for the "
     "frame cap."},
    {"--png", "F:PATH", false, 0, 0, "", true, NoOption, NoOption,
     "Frame F, or `last`, as a 600 x 580 RGB PNG."},
    {"--png-every", "K:PATTERN", false, 0, 0, "", false, NoOption, NoOption,
     "Frames K, 2K, 3K, ... as PNG files named by a printf pattern with one `%d`, `%0Nd`, `%i` "
     "or `%u` for the frame number (`%%` for a percent sign), such as `frame-%04d.png`; at "
     "most 10000 files."},
    {"--webp", "F1-F2:PATH", false, 0, 0, "", false, NoOption, NoOption,
     "Frames F1 to F2 (at most 3600) as one animated WebP that loops, lossless unless "
     "`--webp-quality` is given, each frame shown "
     "for as long as it lasted on the recorder's clock (`--frame-ms`, or real time). Frames "
     "shorter than 11 ms are left out, because browsers would hold each of them for 100 ms. "
     "A frame shows for at most 16777215 ms and the whole for at most 2000000000 ms "
     "(`--frame-ms` times `--webp-slowdown`, checked before the first frame). The file is "
     "written as the run goes, a few dozen frames at a time: 3600 frames with a press every 5 "
     "(a 492 MiB file) peaked at 68 MiB."},
    {"--webp-slowdown", "S", true, 1, MostWebpSlowdown, "1", false, OptWebp, NoOption,
     "Every frame of the WebP shown S times as long."},
    {"--webp-quality", "Q", true, 0, 100, "", false, OptWebp, NoOption,
     "A lossy WebP at quality Q, from 0 (smallest) to 100 (best), instead of a lossless one: "
     "on the demo's frames 30 gives about a ninth of the lossless size and 60 a fifth, with "
     "the ground's grain and the smoke's edges softened. A frame that the quality cannot tell "
     "from the one before is merged into it, which then shows for both."},
    {"--particles", "F:PATH", false, 0, 0, "", true, NoOption, NoOption,
     "The particle list after frame F, one JSON object per particle; PATH `-` is standard "
     "output."},
    {"--trace", "PATH", false, 0, 0, "", false, NoOption, NoOption,
     "One JSON object per frame: `frame`, `explosionCount`, `nodes`, `title`, `hash`; PATH `-` "
     "is standard output."},
    {"--version", "", false, 0, 0, "", false, NoOption, NoOption,
     "Print the program's version and exit."},
    {"--help", "", false, 0, 0, "", false, NoOption, NoOption,
     "Print the options and the exit codes, and exit."},
};

namespace {

// The table by a short name.
const OptionRecord* const Table = RecorderOptions;

// Builds the parser from the table: every value is taken as text, every repeat is kept, and
// arguments it does not know are left for RefuseExtras.
void DescribeOptions(CLI::App& app, GivenOptions* given) {
  app.set_help_flag();
  app.allow_extras();
  for (int i = 0; i < OptionCount; ++i) {
    const OptionRecord& r = Table[i];
    if (r.value[0] == 0)
      app.add_flag(r.name);
    else
      app.add_option(r.name, given->texts[i])->expected(1)->allow_extra_args(false)->take_all();
  }
}

int Find(const std::string& name) {
  for (int i = 0; i < OptionCount; ++i)
    if (name == Table[i].name) return i;
  return NoOption;
}

std::string NeedsValue(int option) {
  return std::string(Table[option].name) + " needs a value: " + Table[option].name + " " +
         Table[option].value;
}

// CLI11's own refusals, said our way: an option without its value is all it leaves to us.
std::string Translate(const CLI::ParseError& e) {
  const std::string what = e.what();
  const int option = Find(what.substr(0, what.find(':')));
  return option != NoOption && Table[option].value[0] != 0 ? NeedsValue(option) : what;
}

// CLI11 takes the argument after an option as its value even when it is another option, as in
// "--press-every --frames 3": that option's value is missing.
std::string RefuseOptionsAsValues(const GivenOptions& given) {
  for (int i = 0; i < OptionCount; ++i)
    for (const std::string& text : given.texts[i])
      if (Find(text.substr(0, text.find('='))) != NoOption) return NeedsValue(i);
  return "";
}

// Arguments the parser did not take: "" or the refusal of the first ("--", the end of the
// options, is no argument itself).
std::string RefuseExtras(const std::vector<std::string>& extras) {
  const auto found =
      std::find_if(extras.begin(), extras.end(), [](const std::string& e) { return e != "--"; });
  if (found == extras.end()) return "";
  const std::string& first = *found;
  if (first.size() > 1 && first[0] == '-')
    return "unknown option " + first.substr(0, first.find('=')) + " (--help lists them)";
  return "'" + first + "' is not an option; options start with -- (--help lists them)";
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
    if (!r.number) continue;
    const std::string text = given->count[i] > 0 ? given->texts[i].front() : r.fallback;
    given->number[i] = 0;
    if (!text.empty() && !ParseDecimal(text, r.least, r.most, &given->number[i]))
      return std::string(r.name) + ": '" + text + "' is not " + RangeText(r.least, r.most);
  }
  return "";
}

// A console that only this program uses was opened for it, as when it is started from the
// file manager: it would close with the program, before anyone could read the usage. There the
// usage waits for Enter.
void HoldOwnConsole() {
#ifdef _WIN32
  DWORD processes[2];
  DWORD mode = 0;
  if (GetConsoleProcessList(processes, 2) != 1 ||
      !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    return;
  std::fputs("Press Enter to close this window.\n", stderr);
  (void)std::getchar();
#endif
}

// Prints text to a stream: the exit code, 1 when the stream did not take it all.
int Say(FILE* stream, const std::string& text, int code) {
  std::fputs(text.c_str(), stream);
  return StandardStreamsWritten() ? code : RunFailed;
}

} // namespace

std::string ParseRecorderArguments(int argc, const char* const* argv, GivenOptions* given) {
  *given = GivenOptions{};
  CLI::App app{"", "explosions-record"};
  DescribeOptions(app, given);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return Translate(e);
  }
  for (int i = 0; i < OptionCount; ++i)
    given->count[i] = static_cast<int>(app.get_option(Table[i].name)->count());
  if (given->count[OptHelp] > 0 || given->count[OptVersion] > 0) return "";
  std::string refusal = RefuseOptionsAsValues(*given);
  if (refusal.empty()) refusal = RefuseExtras(app.remaining());
  return refusal.empty() ? CheckRules(given) : refusal;
}

int ReadRecorderOptions(int argc, const char* const* argv, GivenOptions* given) {
  if (argc == 2 && std::string(argv[1]) == "--help-markdown")
    return Say(stdout, RecorderMarkdown(), 0);
  if (argc == 2 && std::string(argv[1]) == "--help-man") return Say(stdout, RecorderManual(), 0);
  if (argc <= 1) {
    const int code = Say(stderr, RecorderUsage(), BadArguments);
    HoldOwnConsole();
    return code;
  }
  const std::string refusal = ParseRecorderArguments(argc, argv, given);
  if (!refusal.empty()) return Say(stderr, "explosions-record: " + refusal + "\n", BadArguments);
  if (given->count[OptHelp] > 0) return Say(stdout, RecorderHelp(), 0);
  if (given->count[OptVersion] > 0)
    return Say(stdout, "explosions-record " EXPLOSIONS_VERSION "\n", 0);
  return -1;
}
