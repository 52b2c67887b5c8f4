// The option table and the exit codes as text, in three forms from the same records: --help
// (plain, wrapped), the README's Markdown and the manual page's roff. In the help texts `...`
// marks literal text: dropped in plain text, code in Markdown, bold in the manual.
#include "recorder/recorder.h"

#include <initializer_list>
#include <string>
#include <string_view>

const ExitRecord RecorderExits[] = {
    {"0", "Every output was written (or `--help` or `--version` printed)."},
    {"1", "A write failed while running: a full disk or a file size limit (one line with the "
          "system's reason; the run ends after that frame, the trace and the file being written "
          "are dropped, the files finished before stay; a WebP that fails is dropped alone and "
          "the run goes on), standard output or standard error "
          "could not be written (also for `--help`), or memory ran out (one line: "
          "`explosions-record: out of memory`)."},
    {"2", "Refused before the first frame, with one line naming the option and the reason, and "
          "nothing written: an unknown option, an option given twice or without the one it "
          "needs, a value out of its range, a path that cannot be written. Also a run without "
          "any option, which prints the usage."},
    {"129, 130, 131, 143",
     "Ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM, as a shell shows it: the temporaries are "
     "removed and no target is created or changed by the interrupted write. On Windows, Ctrl+C, "
     "Ctrl+Break and closing the console do the same and end the program with 0xC000013A."},
};
const int RecorderExitCount = sizeof RecorderExits / sizeof RecorderExits[0];

namespace {

constexpr const char* Summary =
    "Plays the explosions demo without a window, on virtual time (or the real clock), from a "
    "script of button presses, and writes what the window would have shown.";
constexpr const char* NumberRule =
    "Numbers are decimal (`010` is ten; no `0x`, no `+`), each within the range its option "
    "states.";

// The parts one after another (the compiler warns wrongly about chains of + on temporaries).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts)
    out += part;
  return out;
}

// The session's table also holds the page's own rows, which the recorder neither takes nor
// lists.
bool RecorderTakes(int option) {
  return (SessionOptions[option].takers & TakenByRecorder) != 0;
}

// What the table says about an option besides its help: a number's range and default, and
// whether it repeats, needs another or cannot go with one (stated on either side).
std::string Facts(int option) {
  const OptionRecord& r = SessionOptions[option];
  std::string facts;
  const auto add = [&](const std::string& fact) { facts += (facts.empty() ? "" : "; ") + fact; };
  if (r.number)
    add(Cat({std::to_string(r.least), "..", std::to_string(r.most),
             r.fallback != NoDefault ? ", default " + std::to_string(r.fallback) : ""}));
  if (r.repeatable) add("may be repeated");
  if (r.needs != NoOption) add(std::string("needs `") + SessionOptions[r.needs].name + "`");
  std::string notWith;
  for (int i = 0; i < OptionCount; ++i)
    if (i == r.notWith || SessionOptions[i].notWith == option)
      notWith += Cat({notWith.empty() ? "" : " or ", "`", SessionOptions[i].name, "`"});
  if (!notWith.empty()) add(Cat({"not with ", notWith}));
  return facts.empty() ? "" : Cat({"(", facts, ")"});
}

std::string WithoutMarks(const std::string& text) {
  std::string plain;
  for (const char c : text)
    if (c != '`') plain += c;
  return plain;
}

// Plain text filled to lines of at most width characters, each after indent spaces.
std::string Fill(const std::string& text, size_t indent, size_t width) {
  std::string out;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return line.empty() ? out : out + std::string(indent, ' ') + line + "\n";
}

std::string Heading(int option) {
  const OptionRecord& r = SessionOptions[option];
  return std::string(r.name) + (r.value[0] != 0 ? std::string(" ") + r.value : "");
}

// Roff for text with `...` marks: marked parts bold with their hyphens as minus signs (as
// options are typed), backslashes escaped.
std::string Roff(const std::string& text) {
  std::string out;
  bool literal = false;
  for (const char c : text) {
    if (c == '`') {
      out += literal ? "\\fP" : "\\fB";
      literal = !literal;
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && literal) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string RoffName(const std::string& name) {
  std::string out;
  for (const char c : name)
    out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

} // namespace

std::string RecorderUsage() {
  return Cat({"Usage: explosions-record OPTION...\n", Fill(Summary, 0, 79)}) +
         "For example: explosions-record --frames 120 --press 30 --png last:last.png\n"
         "explosions-record --help lists every option.\n";
}

std::string RecorderHelp() {
  std::string help =
      Cat({"Usage: explosions-record OPTION...\n", Fill(Summary, 0, 79), "\nOptions:\n"});
  for (int i = 0; i < OptionCount; ++i) {
    if (!RecorderTakes(i)) continue;
    const std::string facts = WithoutMarks(Facts(i));
    help += Cat({"  ", Heading(i), facts.empty() ? "" : "  ", facts, "\n"});
    help += Fill(WithoutMarks(SessionOptions[i].help), 6, 79);
  }
  help += "\n";
  help += Fill(WithoutMarks(NumberRule), 0, 79) + "\nExit status:\n";
  for (int i = 0; i < RecorderExitCount; ++i) {
    help += Cat({"  ", RecorderExits[i].status, "\n"});
    help += Fill(WithoutMarks(RecorderExits[i].meaning), 6, 79);
  }
  return help;
}

std::string RecorderMarkdown() {
  std::string md = "| Option | Meaning |\n|---|---|\n";
  for (int i = 0; i < OptionCount; ++i) {
    if (!RecorderTakes(i)) continue;
    const std::string facts = Facts(i);
    md += Cat({"| `", Heading(i), "` | ", SessionOptions[i].help, facts.empty() ? "" : " ", facts,
               " |\n"});
  }
  md += Cat({"\n", NumberRule, "\n\n**Exit codes.**\n\n"});
  for (int i = 0; i < RecorderExitCount; ++i)
    md += Cat({"- ", RecorderExits[i].status, ": ", RecorderExits[i].meaning, "\n"});
  return md;
}

std::string RecorderManual() {
  std::string man = ".SH OPTIONS\n";
  for (int i = 0; i < OptionCount; ++i) {
    if (!RecorderTakes(i)) continue;
    const OptionRecord& r = SessionOptions[i];
    const std::string facts = Facts(i);
    man += ".TP\n";
    man += r.value[0] != 0 ? Cat({".BI ", RoffName(r.name), " \" ", RoffName(r.value), "\"\n"})
                           : Cat({".B ", RoffName(r.name), "\n"});
    man += Roff(r.help);
    if (!facts.empty()) man += ' ' + Roff(facts);
    man += '\n';
  }
  man += ".PP\n";
  man += Roff(NumberRule) + "\n.SH EXIT STATUS\n";
  for (int i = 0; i < RecorderExitCount; ++i) {
    man += ".TP\n.B ";
    man += Cat({RecorderExits[i].status, "\n", Roff(RecorderExits[i].meaning), "\n"});
  }
  return man;
}
