// The recorder as a user runs it: its options, its errors, and runs that repeat exactly.
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RecordTest : public ScratchFolderTest {
protected:
  // The recorder's exit code; its output goes to a file in the folder.
  int Run(const std::string& arguments) const {
    return Shell("exec '" + std::string(RECORDER) + "' " + arguments + " >'" + Path("out.txt") +
                 "' 2>&1");
  }
  // A shell command's exit code, or -1 when it did not exit.
  static int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Names in the folder that are none of the given ones: temporaries left behind.
  std::vector<std::string> Strays(const std::vector<std::string>& known) const {
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) strays.push_back(name);
    }
    return strays;
  }
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(Read(name));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // The number after "key": in a JSON line of the trace.
  static long Field(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 3));
  }
};

TEST_F(RecordTest, TwoRunsGiveTheSameFrames) {
  const std::string script = "--frames 40 --press 3 --press 20x3 --start-ms 4294967000 --trace ";
  ASSERT_EQ(Run(script + Path("a.jsonl")), 0) << Read("out.txt");
  ASSERT_EQ(Run(script + Path("b.jsonl")), 0) << Read("out.txt");
  const auto a = Lines("a.jsonl");
  ASSERT_EQ(a.size(), 40u);
  EXPECT_EQ(a, Lines("b.jsonl"));
  // The start is taken modulo 2^32.
  const std::string wrapped = "--frames 40 --press 3 --press 20x3 --start-ms 8589934296 --trace ";
  ASSERT_EQ(Run(wrapped + Path("c.jsonl")), 0) << Read("out.txt");
  EXPECT_EQ(a, Lines("c.jsonl"));
  EXPECT_NE(a[0].find("\"frame\":1,"), std::string::npos) << a[0];
  EXPECT_NE(a[0].find("\"title\":\"fps: 1 - 0\""), std::string::npos) << a[0];
}

// The first frame lasts exactly --frame-ms too, so its title shows the rate of one frame of
// that length: 1000 / ms added to a smoothed rate of 0, divided by 40, or seconds per frame
// below 1 fps.
TEST_F(RecordTest, FirstTitleIsTheFigureOfOneFrameOfTheGivenLength) {
  struct Case {
    int frameMs;
    const char* title;
  };
  const Case cases[] = {
      {1, "fps: 25 - 0"}, {2, "fps: 12 - 0"}, {16, "fps: 1 - 0"}, {1000, "SPF: 40 - 0"}};
  for (const Case& c : cases) {
    ASSERT_EQ(
        Run("--frames 2 --frame-ms " + std::to_string(c.frameMs) + " --trace " + Path("t.jsonl")),
        0)
        << Read("out.txt");
    const auto t = Lines("t.jsonl");
    ASSERT_EQ(t.size(), 2u) << c.frameMs;
    EXPECT_NE(t[0].find(std::string("\"title\":\"") + c.title + "\""), std::string::npos)
        << c.frameMs << ": " << t[0];
  }
}

TEST_F(RecordTest, PressAtFrameAddsAnExplosionAfterThatFrame) {
  ASSERT_EQ(Run("--frames 8 --press 5 --press 7x2 --trace " + Path("t.jsonl")), 0);
  const auto t = Lines("t.jsonl");
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(Field(t[3], "nodes"), 34);
  EXPECT_EQ(Field(t[4], "nodes"), 68);
  EXPECT_EQ(Field(t[4], "explosionCount"), 1);
  EXPECT_EQ(Field(t[6], "nodes"), 136);
  EXPECT_EQ(Field(t[6], "explosionCount"), 3);
  // The frame that drains a press presents the same picture as without it.
  ASSERT_EQ(Run("--frames 8 --trace " + Path("u.jsonl")), 0);
  const auto u = Lines("u.jsonl");
  EXPECT_EQ(t[4].substr(t[4].find("\"hash\"")), u[4].substr(u[4].find("\"hash\"")));
  EXPECT_NE(t[5].substr(t[5].find("\"hash\"")), u[5].substr(u[5].find("\"hash\"")));
}

// Presses every K frames are the same presses, in the same drains, as the listed ones.
TEST_F(RecordTest, PressEveryMatchesTheListOfPresses) {
  struct Case {
    const char* every;
    const char* listed;
  };
  const Case cases[] = {
      {"--frames 5 --press-every 1",
       "--frames 5 --press 1 --press 2 --press 3 --press 4 --press 5"},
      {"--frames 40 --press-every 7",
       "--frames 40 --press 7 --press 14 --press 21 --press 28 --press 35"},
      {"--frames 40 --press-every 20", "--frames 40 --press 20 --press 40"},
      {"--frames 40 --press-every 41", "--frames 40"},
      {"--frames 12 --press-every 5 --press 5x2 --press 6",
       "--frames 12 --press 5x3 --press 6 --press 10"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string(c.every) + " --trace " + Path("e.jsonl")), 0) << Read("out.txt");
    ASSERT_EQ(Run(std::string(c.listed) + " --trace " + Path("l.jsonl")), 0) << Read("out.txt");
    const auto every = Lines("e.jsonl");
    EXPECT_FALSE(every.empty()) << c.every;
    EXPECT_EQ(every, Lines("l.jsonl")) << c.every;
  }
}

TEST_F(RecordTest, StatsPrintFramesTimesMemoryAndNodes) {
  ASSERT_EQ(Run("--frames 25 --press-every 10 --stats --trace " + Path("t.jsonl")), 0);
  const auto out = Lines("out.txt");
  const auto value = [&](const std::string& name) {
    for (const std::string& line : out)
      if (line.rfind(name + ": ", 0) == 0) return std::stod(line.substr(name.size() + 2));
    ADD_FAILURE() << "no line " << name << " in:\n" << Read("out.txt");
    return -1.0;
  };
  EXPECT_EQ(value("frames"), 25);
  EXPECT_GE(value("wall time"), 0);
  EXPECT_GE(value("fps"), 0);
  const double p50 = value("frame time p50");
  const double p90 = value("frame time p90");
  const double p99 = value("frame time p99");
  EXPECT_GE(p50, 0);
  EXPECT_LE(p50, p90);
  EXPECT_LE(p90, p99);
  EXPECT_LE(p99, value("frame time max"));
  EXPECT_GT(value("peak memory"), 0);
  EXPECT_EQ(value("particle nodes"), Field(Lines("t.jsonl").back(), "nodes"));
  // The times are printed in milliseconds with three decimals.
  EXPECT_NE(Read("out.txt").find(" ms\n"), std::string::npos);
  // Without --stats, the recorder says nothing.
  ASSERT_EQ(Run("--frames 3"), 0);
  EXPECT_EQ(Read("out.txt"), "");
}

TEST_F(RecordTest, RealTimeRunsItsFrames) {
  ASSERT_EQ(Run("--real-time --frames 20 --press-every 5 --stats --trace " + Path("t.jsonl")), 0)
      << Read("out.txt");
  const auto t = Lines("t.jsonl");
  ASSERT_EQ(t.size(), 20u);
  EXPECT_EQ(Field(t.back(), "explosionCount"), 4);
  EXPECT_NE(Read("out.txt").find("frames: 20\n"), std::string::npos) << Read("out.txt");
}

TEST_F(RecordTest, PngAndParticleFilesAreWritten) {
  ASSERT_EQ(Run("--frames 3 --press 1 --png 2:" + Path("f.png") + " --png last:" + Path("l.png") +
                " --particles 1:" + Path("p.jsonl")),
            0)
      << Read("out.txt");
  for (const char* name : {"f.png", "l.png"}) {
    const std::string png = Read(name);
    ASSERT_GT(png.size(), 26u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(png[i]); };
    EXPECT_EQ(byte(18) << 8 | byte(19), 600);
    EXPECT_EQ(byte(22) << 8 | byte(23), 580);
    EXPECT_EQ(byte(25), 2); // RGB
  }
  const auto p = Lines("p.jsonl");
  ASSERT_EQ(p.size(), 68u);
  EXPECT_EQ(p[34].rfind("{\"sprite\":8,", 0), 0u) << p[34];
  EXPECT_NE(p[34].find("\"x\":106,\"y\":376,"), std::string::npos) << p[34];
  EXPECT_NE(p[0].find("\"fadeStep\":"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos);
}

TEST_F(RecordTest, BadArgumentsExitWithTwoAndWriteNothing) {
  const std::string missing = Path("no/such/folder/x");
  const char* cases[] = {"--frames 0",
                         "--frames abc",
                         "--frame-ms -1",
                         "--start-ms -5",
                         "--press 0",
                         "--press 61",
                         "--press 3x0",
                         "--press 3y2",
                         "--png 3",
                         "--png 61:x.png",
                         "--particles last:x.jsonl",
                         "--press-every 0",
                         "--press-every -3",
                         "--press-every abc",
                         "--press-every 1.5",
                         "--press-every",
                         "--real-time --frame-ms 5",
                         "--real-time --start-ms 5",
                         "--unknown"};
  for (const char* arguments : cases) {
    EXPECT_EQ(Run(std::string(arguments) + " --trace " + Path("t.jsonl")), 2) << arguments;
    const auto out = Lines("out.txt");
    EXPECT_EQ(out.size(), 1u) << arguments << ": " << Read("out.txt");
    EXPECT_FALSE(fs::exists(Path("t.jsonl"))) << arguments;
  }
  for (const std::string option : {"--png 1:", "--particles 1:", "--trace "}) {
    EXPECT_EQ(Run("--frames 2 --trace " + Path("t.jsonl") + " " + option + missing), 2) << option;
    EXPECT_NE(Read("out.txt").find(option.substr(0, option.find_first_of(" 1"))), std::string::npos)
        << Read("out.txt");
    EXPECT_FALSE(fs::exists(Path("t.jsonl"))) << option;
  }
}

TEST_F(RecordTest, HelpListsTheOptions) {
  EXPECT_EQ(
      Shell("'" + std::string(RECORDER) + "' --help >" + Path("out.txt") + " 2>" + Path("err.txt")),
      0);
  const std::string help = Read("out.txt");
  for (const char* option :
       {"--frames N  (1..100000000, default 60)", "--frame-ms D", "--start-ms T", "--press F[xK]",
        "--press-every K", "--real-time", "--stats", "--png F:PATH", "--png-every K:PATTERN",
        "--webp F1-F2:PATH", "--webp-slowdown S", "--particles F:PATH", "--trace PATH"})
    EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
  EXPECT_EQ(Read("err.txt"), "");
}

// Without any option the recorder would run a minute of frames and write nothing: it prints
// its usage on standard error instead and refuses.
TEST_F(RecordTest, NoOptionPrintsTheUsage) {
  EXPECT_EQ(Shell("'" + std::string(RECORDER) + "' >" + Path("out.txt") + " 2>" + Path("err.txt")),
            2);
  EXPECT_EQ(Read("out.txt"), "");
  EXPECT_EQ(Read("err.txt").rfind("Usage: explosions-record OPTION...\n", 0), 0u)
      << Read("err.txt");
  EXPECT_NE(Read("err.txt").find("--help"), std::string::npos);
}

// Refusals of the option table as the program says them: one line, exit code 2, nothing run.
TEST_F(RecordTest, OptionRulesRefuseWithOneLine) {
  const char* const cases[][2] = {
      {"--trace - --trace -", "explosions-record: --trace given twice"},
      {"--webp-slowdown 3", "explosions-record: --webp-slowdown needs --webp"},
      {"--frames 3 --press-every", "explosions-record: --press-every needs a value: "
                                   "--press-every K"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(std::string(c[0]) + " --particles 1:" + Path("p.jsonl")), 2) << c[0];
    EXPECT_EQ(Read("out.txt"), std::string(c[1]) + "\n");
    EXPECT_FALSE(fs::exists(Path("p.jsonl")));
  }
}

// Paths the recorder must refuse before the first frame: exit code 2, one line naming the
// option and the reason, the other outputs not written, the thing at the path untouched.
TEST_F(RecordTest, OutputTargetsThatAreRefused) {
  struct Case {
    const char* name;                    // what the case is
    std::function<std::string()> option; // sets the folder up; returns the output option
    const char* reason;                  // in the error line
  };
  const std::string longName(256, 'n');
  const Case cases[] = {
      {"a device", [] { return "--png 2:/dev/full"; }, "--png: cannot write /dev/full: it is not"},
      {"the null device", [] { return "--particles 1:/dev/null"; }, "not a regular file"},
      {"a folder",
       [&] {
         fs::create_directory(Path("d"));
         return "--png 1:" + Path("d");
       },
       "it is a folder"},
      {"a path ending in a slash", [&] { return "--png 1:" + Path("new") + "/"; }, "folder"},
      {"a read-only file",
       [&] {
         Write("ro", "keep");
         fs::permissions(Path("ro"), fs::perms::owner_read);
         return "--particles 1:" + Path("ro");
       },
       "it is read-only"},
      {"a link that leads nowhere",
       [&] {
         fs::create_symlink(Path("nowhere"), Path("dangling"));
         return "--png 1:" + Path("dangling");
       },
       "a symbolic link to nothing"},
      {"a missing folder", [&] { return "--png 1:" + Path("no/such/x.png"); },
       "No such file or directory"},
      {"a name longer than the system allows", [&] { return "--png 1:" + Path(longName); },
       "File name too long"},
      {"the same path twice",
       [&] { return "--png 1:" + Path("x") + " --particles 2:" + Path("x"); }, "also written by"},
      {"the same file through a link",
       [&] {
         Write("same", "");
         fs::create_symlink(Path("same"), Path("alias"));
         return "--png 1:" + Path("same") + " --particles 1:" + Path("alias");
       },
       "also written by"},
      {"standard output twice", [] { return "--particles 1:- --particles 2:-"; },
       "also written by"},
      {"standard output for a PNG", [] { return "--png 1:-"; }, "not allowed"},
      {"an empty path", [] { return "--png 1:"; }, "the path is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string option = c.option();
    EXPECT_EQ(Run("--frames 3 --trace " + Path("t.jsonl") + " " + option), 2);
    const auto out = Lines("out.txt");
    ASSERT_EQ(out.size(), 1u) << Read("out.txt");
    EXPECT_NE(out[0].find(c.reason), std::string::npos) << out[0];
    EXPECT_EQ(out[0].rfind("explosions-record: --", 0), 0u) << out[0];
    EXPECT_FALSE(fs::exists(Path("t.jsonl")));
    EXPECT_TRUE(Strays({"out.txt", "d", "ro", "dangling", "alias", "same"}).empty());
  }
  // What was there is still there.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Run("--trace ''"), 2);
  EXPECT_NE(Read("out.txt").find("--trace: cannot write : the path is empty"), std::string::npos);
}

TEST_F(RecordTest, ReadOnlyFileKeepsItsBytes) {
  Write("ro", "keep");
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Run("--frames 2 --trace " + Path("ro")), 2);
  EXPECT_EQ(Read("ro"), "keep");
  EXPECT_EQ(fs::status(Path("ro")).permissions(), fs::perms::owner_read | fs::perms::group_read);
}

// Paths the recorder writes, and what it leaves alone while doing so.
TEST_F(RecordTest, OutputTargetsThatAreWritten) {
  ASSERT_EQ(Run("--frames 3 --trace " + Path("expected.jsonl")), 0) << Read("out.txt");
  const std::string expected = Read("expected.jsonl");

  // A link is followed: the file it leads to gets the trace, and the link stays a link.
  fs::create_directory(Path("elsewhere"));
  Write("elsewhere/target", "old");
  fs::create_symlink(Path("elsewhere/target"), Path("link"));
  ASSERT_EQ(Run("--frames 3 --trace " + Path("link")), 0) << Read("out.txt");
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Read("elsewhere/target"), expected);

  // Names that look like a temporary are not ours: a file and a planted link stay as they were.
  Write("t.jsonl.partial", "unrelated");
  Write("victim", "victim");
  fs::create_symlink(Path("victim"), Path("t.jsonl.tmp"));
  ASSERT_EQ(Run("--frames 3 --trace " + Path("t.jsonl")), 0) << Read("out.txt");
  EXPECT_EQ(Read("t.jsonl"), expected);
  EXPECT_EQ(Read("t.jsonl.partial"), "unrelated");
  EXPECT_EQ(Read("victim"), "victim");

  // An existing file keeps its permission bits.
  fs::permissions(Path("t.jsonl"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(Run("--frames 3 --trace " + Path("t.jsonl")), 0) << Read("out.txt");
  EXPECT_EQ(fs::status(Path("t.jsonl")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // Every name the system allows, up to 255 bytes, even with the temporary beside it.
  for (const size_t length : {248u, 249u, 255u}) {
    const std::string name(length, 'a');
    EXPECT_EQ(Run("--frames 2 --png 1:" + Path(name)), 0) << length << Read("out.txt");
    EXPECT_TRUE(fs::exists(Path(name))) << length;
  }

  // "-" is standard output for the trace and the particle list.
  EXPECT_EQ(Shell("'" + std::string(RECORDER) + "' --frames 3 --trace - >" + Path("stdout")), 0);
  EXPECT_EQ(Read("stdout"), expected);
  EXPECT_EQ(Shell("'" + std::string(RECORDER) + "' --frames 3 --particles 2:- >" + Path("stdout")),
            0);
  EXPECT_EQ(Lines("stdout").size(), 34u);
  EXPECT_FALSE(fs::exists(Path("-")));

  EXPECT_TRUE(Strays({"out.txt", "expected.jsonl", "elsewhere", "link", "t.jsonl",
                      "t.jsonl.partial", "victim", "t.jsonl.tmp", "stdout", std::string(248, 'a'),
                      std::string(249, 'a'), std::string(255, 'a')})
                  .empty());
}

// Writes that fail while the recorder runs: exit code 1, one line with the system's reason,
// no temporary left, and a file that was there before keeps its bytes.
TEST_F(RecordTest, WritesThatFailSayWhy) {
  const std::string recorder = "'" + std::string(RECORDER) + "'";
  struct Case {
    const char* name;
    std::string command; // run by the shell, stderr to err.txt
    std::string reason;  // in the one line on stderr, or "" for no line
  };
  Write("x.png", "old");
  const Case cases[] = {
      // A file size limit stands in for a full disk: the write fails half way.
      {"a file larger than allowed",
       "ulimit -f 8; exec " + recorder + " --frames 3 --png 2:" + Path("x.png"),
       "--png: cannot write " + std::string(Path("x.png")) + ": File too large"},
      {"a trace larger than allowed",
       "ulimit -f 1; exec " + recorder + " --frames 2000 --trace " + Path("t.jsonl"),
       "--trace: cannot write"},
      {"the trace to a full disk", "exec " + recorder + " --frames 3 --trace - >/dev/full",
       "--trace: cannot write standard output: No space left on device"},
      {"particles to a full disk", "exec " + recorder + " --frames 3 --particles 1:- >/dev/full",
       "--particles: cannot write standard output: No space left on device"},
      {"help to a full disk", "exec " + recorder + " --help >/dev/full", ""},
      {"help to a closed output", "exec " + recorder + " --help >&-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell(c.command + " 2>" + Path("err.txt")), 1);
    const auto err = Lines("err.txt");
    if (!c.reason.empty()) {
      ASSERT_EQ(err.size(), 1u) << Read("err.txt");
      EXPECT_NE(err[0].find(c.reason), std::string::npos) << err[0];
    }
    EXPECT_EQ(Read("x.png"), "old");
    EXPECT_FALSE(fs::exists(Path("t.jsonl")));
    EXPECT_TRUE(Strays({"x.png", "err.txt"}).empty());
  }
  // Standard error that cannot be written is a failure too.
  EXPECT_EQ(Shell(recorder + " --frames 2 --stats 2>/dev/full"), 1);
  EXPECT_EQ(Shell(recorder + " --frames 2 --stats 2>&-"), 1);
}

// Started with standard output closed, the recorder opens no file in its place: the particle
// list meant for standard output fails as a closed output does, and the trace is not mixed
// with it.
TEST_F(RecordTest, ClosedStandardOutputTakesNoFile) {
  const std::string recorder = "'" + std::string(RECORDER) + "'";
  EXPECT_EQ(Shell(recorder + " --frames 10 --trace " + Path("t.jsonl") + " --particles 5:- >&- 2>" +
                  Path("err.txt")),
            1);
  const auto err = Lines("err.txt");
  ASSERT_EQ(err.size(), 1u) << Read("err.txt");
  EXPECT_NE(err[0].find("--particles: cannot write standard output: Bad file descriptor"),
            std::string::npos)
      << err[0];
  EXPECT_FALSE(fs::exists(Path("t.jsonl")));
  EXPECT_TRUE(Strays({"err.txt"}).empty());
  // Without anything for standard output, a closed one changes nothing.
  EXPECT_EQ(Shell(recorder + " --frames 10 --trace " + Path("t.jsonl") + " <&- >&-"), 0);
  const auto trace = Lines("t.jsonl");
  ASSERT_EQ(trace.size(), 10u) << Read("t.jsonl");
  for (const std::string& line : trace)
    EXPECT_EQ(line.rfind("{\"frame\":", 0), 0u) << line;
}

// "-" and a path that reaches the file standard output is open on are one target: refused
// before anything is written, so neither replaces the other.
TEST_F(RecordTest, StandardOutputUnderAnotherNameIsRefused) {
  for (const std::string& path : {std::string("/dev/stdout"), Path("out.txt")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Run("--frames 5 --trace - --particles 5:" + path), 2);
    const auto out = Lines("out.txt");
    ASSERT_EQ(out.size(), 1u) << Read("out.txt");
    EXPECT_NE(out[0].find("also written by --particles " + path), std::string::npos) << out[0];
  }
}

// SIGINT and SIGTERM while files are being written: the temporaries go, the targets are not
// created, and the program ends by the signal.
TEST_F(RecordTest, InterruptRemovesTheTemporaries) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TearDown();
    SetUp();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string trace = Path("t.jsonl");
      const std::string png = "100000:" + Path("x.png");
      execl(RECORDER, RECORDER, "--frames", "100000", "--press-every", "50", "--trace",
            trace.c_str(), "--png", png.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The trace's temporary appears once the run has begun.
    bool begun = false;
    for (int i = 0; i < 500 && !begun; ++i) {
      begun = !Strays({}).empty();
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(begun);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(Strays({}).empty()) << Strays({})[0];
  }
}

// The ending signals as a bit mask of /proc's SigBlk line (bit n - 1 for signal n).
constexpr unsigned long long EndingSignalBits = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) |
                                                (1ull << (SIGQUIT - 1)) | (1ull << (SIGTERM - 1));

// The blocked-signal masks of every thread of a process, read from /proc.
std::vector<unsigned long long> BlockedSignalsOfThreads(pid_t process) {
  std::vector<unsigned long long> masks;
  const fs::path tasks = "/proc/" + std::to_string(process) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
  }
  return masks;
}

// Every signal a terminal or a user sends to end a program (HUP when the terminal closes, QUIT
// from its key) removes the temporaries and ends the recorder by that signal, at any moment of
// a run that creates and renames a file every frame. Every thread blocks them but the one that
// waits for them, so none lands on the drawing worker between a temporary's creation and its
// entry in the table.
TEST_F(RecordTest, EveryEndingSignalRemovesTheTemporariesOnEveryThread) {
  struct Case {
    int signal;
    int settleMs; // how long the run goes on after its first temporary appears
  };
  std::vector<Case> cases;
  for (const int signal : {SIGHUP, SIGQUIT, SIGINT, SIGTERM})
    for (const int settle : {0, 3, 17, 40})
      cases.push_back({signal, settle});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + " after " + std::to_string(c.settleMs) + " ms");
    TearDown();
    SetUp();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0}; // SIGQUIT's default action would leave a core file
      setrlimit(RLIMIT_CORE, &noCore);
      const std::string trace = Path("t.jsonl");
      const std::string frames = "1:" + Path("f%d.png");
      execl(RECORDER, RECORDER, "--frames", "5000", "--press-every", "7", "--trace", trace.c_str(),
            "--png-every", frames.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The first frame's file is there once a frame has been drawn: the drawing worker runs.
    bool begun = false;
    for (int i = 0; i < 1000 && !begun; ++i) {
      begun = fs::exists(Path("f1.png"));
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(begun);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.settleMs));
    const auto masks = BlockedSignalsOfThreads(child);
    EXPECT_GE(masks.size(), 3u) << "the main thread, the drawing worker and the signals' own";
    // The thread waiting for them shows them unblocked while it waits; every other blocks them.
    const auto taking = std::count_if(masks.begin(), masks.end(), [](unsigned long long mask) {
      return (mask & EndingSignalBits) != EndingSignalBits;
    });
    EXPECT_EQ(taking, 1);
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    for (const std::string& name : Strays({}))
      EXPECT_NE(name.rfind(".explosions-", 0), 0u) << name;
    EXPECT_FALSE(fs::exists(Path("t.jsonl")));
  }
}

// Numbers are decimal, within a range each option states, never wrapped or saturated.
TEST_F(RecordTest, NumbersAreDecimalWithinTheirRange) {
  struct Case {
    std::string arguments;
    const char* refusal; // in the one line of a refused run, or null for a run
    size_t frames = 0;   // a run's trace lines
    long explosions = 0; // a run's explosion count after its last frame
  };
  std::string manyPresses;
  for (int i = 0; i < 2; ++i)
    manyPresses += " --press 1x10000";
  const Case cases[] = {
      {"--frames 010", nullptr, 10, 0},
      {"--frames 0x10", "--frames: '0x10' is not a decimal whole number from 1 to 100000000"},
      {"--frames +5", "--frames: '+5'"},
      {"--frames ' 5'", "--frames: ' 5'"},
      {"--frames 5e1", "--frames: '5e1'"},
      {"--frames 100000001", "from 1 to 100000000"},
      {"--frames 18446744073709551626", "from 1 to 100000000"},
      {"--frame-ms 1000001",
       "--frame-ms: '1000001' is not a decimal whole number from 0 to 1000000"},
      {"--start-ms 99999999999999999999",
       "--start-ms: '99999999999999999999' is not a decimal whole number from 0 to "
       "9223372036854775807"},
      {"--frames 3 --start-ms 9223372036854775807", nullptr, 3, 0},
      {"--start-ms -1",
       "--start-ms: '-1' is not a decimal whole number from 0 to 9223372036854775807"},
      {"--press-every 99999999999999999999", "--press-every: '99999999999999999999'"},
      {"--frames 30 --press-every 010", nullptr, 30, 3},
      {"--frames 9 --press 010", "--press: '010': F must be a decimal whole number from 1 to 9"},
      {"--frames 12 --press 010", nullptr, 12, 1},
      {"--press 3x010001", "K must be a decimal whole number from 1 to 10000"},
      {"--frames 3 --press 3x010000", nullptr, 3, 10000},
      {"--press 3x", "K must be"},
      {"--press x3", "F must be"},
      {"--png 0x1:a.png", "--png: '0x1:a.png' is not F:PATH"},
      {"--frames 3" + manyPresses,
       "--press: the F[xK] presses add up to more than 10000 in one run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.substr(0, 60));
    fs::remove(Path("t.jsonl"));
    EXPECT_EQ(Run(c.arguments + " --trace " + Path("t.jsonl")), c.refusal == nullptr ? 0 : 2);
    if (c.refusal == nullptr) {
      const auto t = Lines("t.jsonl");
      ASSERT_EQ(t.size(), c.frames) << Read("out.txt");
      EXPECT_EQ(Field(t.back(), "explosionCount"), c.explosions);
    } else {
      const auto out = Lines("out.txt");
      ASSERT_EQ(out.size(), 1u) << Read("out.txt").substr(0, 500);
      EXPECT_NE(out[0].find(c.refusal), std::string::npos) << out[0];
      EXPECT_LT(out[0].size(), 200u);
    }
  }
  // The press of "--press 010" is handled after frame 10, not after frame 8.
  ASSERT_EQ(Run("--frames 12 --press 010 --trace " + Path("t.jsonl")), 0);
  const auto t = Lines("t.jsonl");
  EXPECT_EQ(Field(t[8], "explosionCount"), 0);
  EXPECT_EQ(Field(t[9], "explosionCount"), 1);
}

// Out of memory ends with one line and exit code 1, and removes the trace's temporary. The
// sanitizers keep their own allocator and report instead, so they skip this. The limit leaves
// room for the program's start (about 50 MB of address space) and none for the presses' 10000
// explosions (about 40 MB more).
TEST_F(RecordTest, OutOfMemoryEndsWithOneLine) {
#if EXPLOSIONS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator reports running out of memory itself";
#endif
  EXPECT_EQ(Shell("ulimit -v 70000; exec '" + std::string(RECORDER) +
                  "' --frames 3 --press 1x10000 --trace " + Path("t.jsonl") + " 2>" +
                  Path("err.txt")),
            1);
  EXPECT_EQ(Read("err.txt"), "explosions-record: out of memory\n");
  EXPECT_TRUE(Strays({"err.txt"}).empty());
}

// Without a second thread for drawing (a process limit), the run draws the same frames.
TEST_F(RecordTest, NoDrawingThreadGivesTheSameFrames) {
  const std::string arguments = " --frames 60 --press-every 3 --trace ";
  ASSERT_EQ(Run(arguments + Path("two.jsonl")), 0) << Read("out.txt");
  fs::permissions(folder_, fs::perms::all);
  // The limit counts every process of the user; root is exempt, so root runs it as nobody,
  // from a copy in the scratch folder: the build folder may lie where nobody may not go (a
  // clone in /root, say).
  const bool asRoot = ::geteuid() == 0;
  const std::string asUser = asRoot ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  std::string recorder = RECORDER;
  if (asRoot) {
    recorder = Path("explosions-record");
    fs::copy_file(RECORDER, recorder);
    fs::permissions(recorder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  }
  ASSERT_EQ(Shell(asUser + "bash -c \"ulimit -u 1; ASAN_OPTIONS=detect_leaks=0 exec '" + recorder +
                  "'" + arguments + Path("one.jsonl") + "\" >" + Path("out.txt") + " 2>&1"),
            0)
      << Read("out.txt");
  EXPECT_EQ(Read("out.txt"), "");
  EXPECT_EQ(Lines("one.jsonl"), Lines("two.jsonl"));
}

} // namespace

namespace {

// FNV-1a over R, G, B row by row, as the trace hashes a frame.
std::string HashOfRgba(const uint8_t* rgba, size_t pixels) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) {
      hash ^= rgba[4 * i + c];
      hash *= 1099511628211ull;
    }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

struct WebpFrame {
  std::string hash; // of its pixels, as the trace writes it
  int endMs;        // when it stops showing
};

std::vector<WebpFrame> DecodeWebp(const std::string& file) {
  WebPData data{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  std::vector<WebpFrame> frames;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return frames;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  uint8_t* rgba = nullptr;
  int at = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &rgba, &at))
    frames.push_back({HashOfRgba(rgba, size_t{info.canvas_width} * info.canvas_height), at});
  WebPAnimDecoderDelete(decoder);
  return frames;
}

std::string TraceHash(const std::string& line) {
  const size_t at = line.find("\"hash\":\"");
  return at == std::string::npos ? "" : line.substr(at + 8, 16);
}

} // namespace

// The animation holds exactly the frames of its range, hash for hash as the trace has them,
// each shown for the frame's time (times the slowdown); numbered PNGs are the frames K, 2K, ...
TEST_F(RecordTest, AnimationsHoldTheirFramesAtTheirTimes) {
  struct Case {
    const char* arguments;
    int first, last, frameMs, slowdown;
  };
  const Case cases[] = {
      {"--frames 40 --press 5 --press 12x2", 11, 30, 16, 1},
      {"--frames 12 --press 3 --frame-ms 40 --webp-slowdown 3", 1, 12, 40, 3},
      {"--frames 6 --frame-ms 33", 6, 6, 33, 1}, // one frame: a still picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove(Path("a.webp"));
    const std::string range = std::to_string(c.first) + "-" + std::to_string(c.last);
    ASSERT_EQ(Run(std::string(c.arguments) + " --webp " + range + ":" + Path("a.webp") +
                  " --trace " + Path("t.jsonl")),
              0)
        << Read("out.txt");
    const auto trace = Lines("t.jsonl");
    const auto frames = DecodeWebp(Read("a.webp"));
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.last - c.first + 1));
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].hash, TraceHash(trace[c.first - 1 + i])) << "frame " << c.first + i;
      if (frames.size() > 1) {
        EXPECT_EQ(frames[i].endMs, static_cast<int>(i + 1) * c.frameMs * c.slowdown) << i;
      }
    }
  }
}

// --webp-quality makes the same animation lossy: every frame at its time, close to the trace's
// picture though not equal to it, in a file smaller than the lossless one.
TEST_F(RecordTest, LossyAnimationIsSmallerWithTheSameFrames) {
  const std::string session = "--frames 30 --press 3 --press 12x2 --webp 1-30:";
  ASSERT_EQ(Run(session + Path("lossless.webp") + " --trace " + Path("t.jsonl")), 0)
      << Read("out.txt");
  ASSERT_EQ(Run(session + Path("lossy.webp") + " --webp-quality 60"), 0) << Read("out.txt");
  const auto lossless = DecodeWebp(Read("lossless.webp"));
  const auto lossy = DecodeWebp(Read("lossy.webp"));
  ASSERT_EQ(lossy.size(), 30u);
  ASSERT_EQ(lossless.size(), 30u);
  for (size_t i = 0; i < lossy.size(); ++i) {
    EXPECT_EQ(lossy[i].endMs, lossless[i].endMs) << i;
    EXPECT_NE(lossy[i].hash, lossless[i].hash) << i;
  }
  EXPECT_LT(Read("lossy.webp").size() * 2, Read("lossless.webp").size());
}

TEST_F(RecordTest, PngEveryWritesFramesKTwoKAndSoOn) {
  ASSERT_EQ(Run("--frames 35 --press 4 --png-every 10:" + Path("f-%03d.png") +
                " --png 20:" + Path("twenty.png")),
            0)
      << Read("out.txt");
  EXPECT_EQ(Strays({"out.txt", "f-010.png", "f-020.png", "f-030.png", "twenty.png"}),
            std::vector<std::string>{});
  // The same frame through both options gives the same bytes.
  EXPECT_EQ(Read("f-020.png"), Read("twenty.png"));
  EXPECT_NE(Read("f-010.png"), Read("f-020.png"));
}

// Bad animation options: exit code 2 and one line naming the option, before anything is
// written; paths follow the same rules as every other output.
TEST_F(RecordTest, AnimationOptionsThatAreRefused) {
  fs::create_directories(Path("folder"));
  const std::string f = folder_.string() + "/";
  const std::string cases[] = {
      "--png-every 0:" + f + "f%d.png",
      "--png-every 61:" + f + "f%d.png",
      "--png-every x:" + f + "f%d.png",
      "--png-every " + f + "f%d.png",
      "--png-every 10:" + f + "f.png",
      "--png-every 10:" + f + "f%s.png",
      "--png-every 10:" + f + "f%n.png",
      "--png-every 10:" + f + "%d-%d.png",
      "--frames 10001 --png-every 1:" + f + "f%d.png",
      "--png-every 10:" + f + "no/such/f%d.png",
      "--png-every 30:" + f + "fold%ser",
      "--png 30:" + f + "f30.png --png-every 30:" + f + "f%d.png",
      "--webp 5:" + f + "a.webp",
      "--webp 10-5:" + f + "a.webp",
      "--webp 0-5:" + f + "a.webp",
      "--webp 1-61:" + f + "a.webp",
      "--webp -1-5:" + f + "a.webp",
      "--webp 1-5",
      "--webp 1-5:" + f + "folder",
      "--webp 1-5:" + f + "no/such/a.webp",
      "--webp 1-5:" + f + "t.jsonl",
      "--frames 4000 --webp 1-3601:" + f + "a.webp",
      "--webp-slowdown 0",
      "--webp-slowdown 101",
      "--webp-slowdown 1.5",
      "--webp-quality 60",
      "--webp 1-5:" + f + "a.webp --webp-quality 101",
      "--webp 1-5:" + f + "a.webp --webp-quality -1",
  };
  for (const std::string& arguments : cases) {
    EXPECT_EQ(Run(arguments + " --trace " + Path("t.jsonl")), 2) << arguments;
    const auto out = Lines("out.txt");
    ASSERT_EQ(out.size(), 1u) << arguments << ": " << Read("out.txt");
    EXPECT_NE(out[0].find("--"), std::string::npos) << out[0];
    EXPECT_EQ(Strays({"out.txt", "folder"}), std::vector<std::string>{}) << arguments;
  }
}

// The file format's limits on time are checked before the first frame: one line, exit code 2,
// nothing written, rather than a failure after the whole run.
TEST_F(RecordTest, WebpTimesBeyondTheFormatAreRefusedUpFront) {
  const std::string webp = Path("a.webp");
  const struct {
    std::string arguments;
    const char* refusal;
  } cases[] = {
      {"--frames 3 --frame-ms 1000000 --webp-slowdown 17 --webp 1-3:" + webp,
       "--webp: each frame would show for 17000000 ms"},
      {"--frames 3 --frame-ms 167773 --webp-slowdown 100 --webp 1-3:" + webp,
       "--webp: each frame would show for 16777300 ms"},
      {"--frames 2100 --frame-ms 1000000 --webp 1-2100:" + webp,
       "--webp: the animation would last 2100000000 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.arguments + " --trace " + Path("t.jsonl")), 2);
    const auto out = Lines("out.txt");
    ASSERT_EQ(out.size(), 1u) << Read("out.txt");
    EXPECT_EQ(out[0].rfind(std::string("explosions-record: ") + c.refusal, 0), 0u) << out[0];
    EXPECT_EQ(Strays({"out.txt"}), std::vector<std::string>{});
  }
  // Just within both limits: the run goes through.
  EXPECT_EQ(Run("--frames 2 --frame-ms 167772 --webp-slowdown 100 --webp 1-2:" + webp), 0)
      << Read("out.txt");
  EXPECT_EQ(DecodeWebp(Read("a.webp")).size(), 2u);
}

// A WebP that fails while the run goes on is dropped alone: one line, exit code 1, and the
// trace and the other files are still written whole.
TEST_F(RecordTest, FailedWebpKeepsTheTraceAndTheOtherFiles) {
  const std::string recorder = "'" + std::string(RECORDER) + "'";
  // The WebP passes the file size limit after a few frames; the trace and a PNG stay below it.
  EXPECT_EQ(Shell("ulimit -f 600; exec " + recorder +
                  " --frames 30 --press 2 --webp 1-30:" + Path("a.webp") + " --trace " +
                  Path("t.jsonl") + " --png 30:" + Path("last.png") + " 2>" + Path("err.txt")),
            1);
  const auto err = Lines("err.txt");
  ASSERT_EQ(err.size(), 1u) << Read("err.txt");
  EXPECT_NE(err[0].find("--webp: cannot write " + Path("a.webp") + ": File too large"),
            std::string::npos)
      << err[0];
  EXPECT_EQ(Lines("t.jsonl").size(), 30u);
  EXPECT_TRUE(fs::exists(Path("last.png")));
  EXPECT_FALSE(fs::exists(Path("a.webp")));
  EXPECT_EQ(Strays({"err.txt", "t.jsonl", "last.png"}), std::vector<std::string>{});
}

TEST_F(RecordTest, VersionIsOneLine) {
  EXPECT_EQ(Run("--version"), 0);
  const auto out = Lines("out.txt");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].rfind("explosions-record ", 0), 0u) << out[0];
}
