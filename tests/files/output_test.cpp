// Output files as a unit: what a started output leaves behind when it is finished, abandoned or
// overtaken by a change at its target, and paths that name one file in different spellings.
#include "files/output.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputTest : public ScratchFolderTest {
protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ResetOutputs();
  }
  void TearDown() override {
    ResetOutputs();
    ScratchFolderTest::TearDown();
  }
  // Registers a path that must be accepted.
  int Add(const std::string& path) {
    std::string error;
    const int output = AddOutput("--test", path, true, &error);
    EXPECT_NE(output, 0) << error;
    return output;
  }
};

TEST_F(OutputTest, FinishedOutputReplacesTheTargetAndNothingElseRemains) {
  std::ofstream(Path("x")) << "old";
  const int output = Add(Path("x"));
  std::string error;
  ASSERT_NE(BeginOutput(output, &error), nullptr) << error;
  // While it is written, the target keeps its old bytes and one temporary sits beside it.
  EXPECT_EQ(Read("x"), "old");
  EXPECT_EQ(Names().size(), 2u);
  ASSERT_TRUE(WriteOutput(output, "new", 3, &error)) << error;
  ASSERT_TRUE(FinishOutput(output, &error)) << error;
  EXPECT_EQ(Read("x"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"x"});
  // An output may be written again.
  ASSERT_NE(BeginOutput(output, &error), nullptr) << error;
  ASSERT_TRUE(WriteOutput(output, "again", 5, &error)) << error;
  ASSERT_TRUE(FinishOutput(output, &error)) << error;
  EXPECT_EQ(Read("x"), "again");
}

TEST_F(OutputTest, AbandonedAndResetOutputsLeaveTheTargetAlone) {
  std::ofstream(Path("x")) << "old";
  const int a = Add(Path("x"));
  const int b = Add(Path("y"));
  std::string error;
  ASSERT_NE(BeginOutput(a, &error), nullptr);
  ASSERT_NE(BeginOutput(b, &error), nullptr);
  ASSERT_TRUE(WriteOutput(a, "half", 4, &error));
  AbandonOutput(a);
  EXPECT_EQ(Read("x"), "old");
  ResetOutputs();
  EXPECT_EQ(Names(), std::vector<std::string>{"x"});
  // After a reset the numbers start again, and the paths are free again.
  EXPECT_EQ(Add(Path("y")), 1);
}

// A target replaced by something else between the check and the rename is not replaced in turn.
TEST_F(OutputTest, TargetThatBecameAFolderIsNotReplaced) {
  const int output = Add(Path("x"));
  std::string error;
  ASSERT_NE(BeginOutput(output, &error), nullptr);
  fs::create_directory(Path("x"));
  EXPECT_FALSE(FinishOutput(output, &error));
  EXPECT_NE(error.find("--test: cannot write " + Path("x") + ": "), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(Path("x")));
  EXPECT_EQ(Names(), std::vector<std::string>{"x"});
}

TEST_F(OutputTest, OneFileInOtherSpellingsIsTheSamePath) {
  fs::create_directory(Path("sub"));
  fs::create_directory_symlink(Path("sub"), Path("via"));
  Add(Path("sub/x"));
  const std::string spellings[] = {Path("sub/../sub/x"), Path("./sub/./x"), Path("via/x"),
                                   Path("sub//x")};
  for (const std::string& path : spellings) {
    std::string error;
    EXPECT_EQ(AddOutput("--other", path, false, &error), 0) << path;
    EXPECT_NE(error.find("also written by --test"), std::string::npos) << error;
    // Checking alone does not compare with what is registered.
    EXPECT_EQ(CheckOutputPath("--other", path, false), "") << path;
  }
}

// Standard output open on a file: "-" and every path that reaches that file are one target,
// in either order.
TEST_F(OutputTest, StandardOutputUnderAnyPathIsOneTarget) {
  Write("out.txt", "");
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int file = open(Path("out.txt").c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  close(file);
  const std::string spellings[] = {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", Path("out.txt")};
  for (const std::string& path : spellings) {
    SCOPED_TRACE(path);
    for (const bool standardFirst : {true, false}) {
      ResetOutputs();
      std::string error;
      ASSERT_NE(AddOutput("--first", standardFirst ? "-" : path, true, &error), 0) << error;
      EXPECT_EQ(AddOutput("--second", standardFirst ? path : "-", true, &error), 0);
      EXPECT_NE(error.find("also written by --first"), std::string::npos) << error;
    }
  }
  ResetOutputs();
  dup2(saved, STDOUT_FILENO);
  close(saved);
}

// A file with a second hard link is refused under either name: a new file would part them.
TEST_F(OutputTest, HardLinkedTargetIsRefused) {
  Write("a", "old");
  fs::create_hard_link(Path("a"), Path("b"));
  for (const char* name : {"a", "b"}) {
    std::string error;
    EXPECT_EQ(AddOutput("--test", Path(name), false, &error), 0) << name;
    EXPECT_NE(error.find("it has 2 hard links"), std::string::npos) << error;
  }
  EXPECT_EQ(Read("a"), "old");
}

// Replaces a file, in a child process with the given user and group, and exits 0 when the
// new file has the expected owner and mode, 3 when it was not written, 4 when the owner
// differs, 5 when the mode does.
[[noreturn]] void ReplaceAs(uid_t user, gid_t group, const std::string& path, uid_t owner,
                            mode_t mode) {
  if (setgid(group) != 0 || setuid(user) != 0) std::_Exit(6);
  std::string error;
  const int output = AddOutput("--test", path, false, &error);
  if (output == 0 || BeginOutput(output, &error) == nullptr ||
      !WriteOutput(output, "new", 3, &error) || !FinishOutput(output, &error))
    std::_Exit(3);
  struct stat st {};
  stat(path.c_str(), &st);
  if (st.st_uid != owner) std::_Exit(4);
  if ((st.st_mode & 07777) != mode) std::_Exit(5);
  std::_Exit(0);
}

// The replaced file's owner and its set-id bits. As root the file keeps its owner, and with
// it its bits; a user who may write another's file gets a file of their own without them.
TEST_F(OutputTest, SetIdBitsNeverGoToANewOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  // Forked, so that the child writes the file this process made and then reads.
  GTEST_FLAG_SET(death_test_style, "fast");
  constexpr uid_t Nobody = 65534;
  fs::permissions(folder_, fs::perms::all);
  const struct {
    const char* name;
    uid_t fileOwner;
    mode_t fileMode;
    uid_t writer;
    uid_t newOwner;
    mode_t newMode;
  } cases[] = {
      {"root over nobody's set-user-id file", Nobody, 04755, 0, Nobody, 04755},
      {"root over nobody's set-group-id file", Nobody, 02775, 0, Nobody, 02775},
      {"nobody over root's set-user-id file", 0, 04757, Nobody, Nobody, 0757},
      {"nobody over root's set-id file", 0, 06777, Nobody, Nobody, 0777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("target");
    fs::remove(path);
    Write("target", "old");
    ASSERT_EQ(chown(path.c_str(), c.fileOwner, c.fileOwner == 0 ? 0 : Nobody), 0);
    ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
    const gid_t group = c.writer == 0 ? 0 : Nobody;
    EXPECT_EXIT(ReplaceAs(c.writer, group, path, c.newOwner, c.newMode),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Read("target"), "new");
  }
}

TEST_F(OutputTest, StandardOutputOnlyWhereAllowed) {
  std::string error;
  const int output = AddOutput("--test", "-", true, &error);
  ASSERT_NE(output, 0) << error;
  EXPECT_TRUE(IsStandardOutput(output));
  EXPECT_EQ(OutputPath(output), "-");
  EXPECT_EQ(AddOutput("--png", "-", false, &error), 0);
  EXPECT_EQ(error, "--png: cannot write standard output: standard output ('-') is not allowed "
                   "here");
  EXPECT_FALSE(fs::exists("-"));
}

} // namespace
