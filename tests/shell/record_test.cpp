// The recorder as a user runs it: its options, its errors, and runs that repeat exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder, named from the process id and the test's name, so tests
// that run at the same time never share files.
class RecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("record_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run with the same process id and test name left behind, so checks
    // such as "no trace was written" start from nothing.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The recorder's exit code; its output goes to a file in the folder.
  int Run(const std::string& arguments) const {
    // The recorder's path and the output file are quoted, but the arguments go to the shell as
    // written. Standard output and standard error both land in out.txt, so error messages and
    // --stats lines are read from one file.
    const std::string command =
        std::string("'") + RECORDER + "' " + arguments + " >'" + Path("out.txt") + "' 2>&1";
    // std::system returns a wait status. A recorder killed by a signal gives -1, which matches
    // neither 0 nor 2, the codes the tests expect.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Read(const std::string& name) const {
    // Opened in binary mode so the PNG checks see the bytes as written.
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream in(Read(name));
    // getline adds no empty line after a final newline, so a trace of 40 lines ending in '\n'
    // gives 40 entries.
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // The number after "key": in a JSON line of the trace.
  static long Field(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    // The skip of key.size() + 3 passes the two quotes and the colon. For example, with key
    // "nodes" in {"nodes":34,...}, at is 1 and parsing starts at 9, the '3', and stol stops at the
    // comma to give 34. A missing key gives -1.
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 3));
  }

  fs::path folder_;
};

TEST_F(RecordTest, TwoRunsGiveTheSameFrames) {
  // 4294967000 is 296 ms below 2^32, so the run's clock wraps early in the run.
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
  // The rate is truncated to a whole number. At 2 ms, 1000 / 2 = 500, and 500 / 40 = 12.5 shows as
  // 12. At 16 ms, 62 / 40 shows as 1.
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
  // Indexes are zero-based, so t[4] is frame 5. The scene holds 34 nodes before any press, and
  // each explosion adds 34. After the press at frame 5 there are 68 nodes, and "7x2" adds two more
  // explosions at frame 7: 34 * 4 = 136 nodes with a count of 3.
  EXPECT_EQ(Field(t[3], "nodes"), 34);
  EXPECT_EQ(Field(t[4], "nodes"), 68);
  EXPECT_EQ(Field(t[4], "explosionCount"), 1);
  EXPECT_EQ(Field(t[6], "nodes"), 136);
  EXPECT_EQ(Field(t[6], "explosionCount"), 3);
  // The frame that drains a press presents the same picture as without it.
  ASSERT_EQ(Run("--frames 8 --trace " + Path("u.jsonl")), 0);
  const auto u = Lines("u.jsonl");
  // The hash is compared from its key to the line's end. Frame 5 matches the run without presses,
  // and frame 6 differs, so an explosion first shows in the frame after its drain.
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
  // The printed node count must be the node count of the last frame in the trace.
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
  // Presses every 5 frames in 20 frames drain at 5, 10, 15 and 20, giving 4 explosions.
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
    // The header reads follow the PNG layout: the signature's "PNG" sits at bytes 1 to 3, the IHDR
    // width is big-endian at 16 to 19 and the height at 20 to 23, and the colour type is at 25.
    // The size check guarantees that byte 25 exists.
    ASSERT_GT(png.size(), 26u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(png[i]); };
    EXPECT_EQ(byte(18) << 8 | byte(19), 600);
    EXPECT_EQ(byte(22) << 8 | byte(23), 580);
    EXPECT_EQ(byte(25), 2); // RGB
  }
  const auto p = Lines("p.jsonl");
  // 68 entries are the 34 nodes of the scene plus the 34 of the explosion pressed at frame 1.
  // Entry 34 is the first node of the explosion.
  ASSERT_EQ(p.size(), 68u);
  EXPECT_EQ(p[34].rfind("{\"sprite\":8,", 0), 0u) << p[34];
  EXPECT_NE(p[34].find("\"x\":106,\"y\":376,"), std::string::npos) << p[34];
  EXPECT_NE(p[0].find("\"fadeStep\":"), std::string::npos);
  // No file named with ".partial" may remain in the folder after a successful run.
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
    // A bad argument must exit with 2 and print a single line. The trace file, whose path is
    // valid, must not exist afterward, so the options are checked before anything is written.
    EXPECT_EQ(Run(std::string(arguments) + " --trace " + Path("t.jsonl")), 2) << arguments;
    const auto out = Lines("out.txt");
    EXPECT_EQ(out.size(), 1u) << arguments << ": " << Read("out.txt");
    EXPECT_FALSE(fs::exists(Path("t.jsonl"))) << arguments;
  }
  for (const std::string option : {"--png 1:", "--particles 1:", "--trace "}) {
    EXPECT_EQ(Run("--frames 2 --trace " + Path("t.jsonl") + " " + option + missing), 2) << option;
    // The name of the failing option is cut at its first space or '1': "--png 1:" gives "--png",
    // and "--trace " gives "--trace". Even with a good --trace earlier on the line, that trace
    // must not be left behind.
    EXPECT_NE(Read("out.txt").find(option.substr(0, option.find_first_of(" 1"))), std::string::npos)
        << Read("out.txt");
    EXPECT_FALSE(fs::exists(Path("t.jsonl"))) << option;
  }
}

TEST_F(RecordTest, HelpListsTheOptions) {
  // --help exits with 0, and its text must name every option the recorder takes.
  EXPECT_EQ(Run("--help"), 0);
  const std::string help = Read("out.txt");
  for (const char* option : {"--frames", "--frame-ms", "--start-ms", "--press", "--press-every",
                             "--real-time", "--stats", "--png", "--particles", "--trace"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace
