// Output files on Windows as a unit: finished, abandoned and refused outputs, names that are
// not ASCII, one file under two spellings, and the temporaries removed as the console
// handler removes them.
#include "files/output.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutputWin32Test : public ScratchFolderTest {
protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ResetOutputs();
  }
  void TearDown() override {
    ResetOutputs();
    for (const auto& entry : fs::directory_iterator(folder_))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    ScratchFolderTest::TearDown();
  }
  // The UTF-8 path the program is given for a name in the scratch folder.
  std::string Utf8(const std::string& name) const {
    const std::u8string text = (folder_ / fs::u8path(name)).u8string();
    return std::string(text.begin(), text.end());
  }
  int Add(const std::string& path) {
    std::string error;
    const int output = AddOutput("--test", path, true, &error);
    EXPECT_NE(output, 0) << error;
    return output;
  }
  static void WriteWhole(int output, const std::string& bytes) {
    std::string error;
    ASSERT_NE(BeginOutput(output, &error), nullptr) << error;
    ASSERT_TRUE(WriteOutput(output, bytes.data(), bytes.size(), &error)) << error;
    ASSERT_TRUE(FinishOutput(output, &error)) << error;
  }
};

// Replacing an existing file and making a new one, under names that are not ASCII, with the
// bytes exactly as written (no line ends rewritten), and nothing else left in the folder.
TEST_F(OutputWin32Test, FinishedOutputsReplaceOrCreateTheirTargetsByteForByte) {
  Write("trace-\xC3\xA9\xE2\x82\xAC.jsonl", "old");
  const int replaced = Add(Utf8("trace-\xC3\xA9\xE2\x82\xAC.jsonl"));
  const int created = Add(Utf8("\xCE\xA9-frame.png"));
  std::string error;
  ASSERT_NE(BeginOutput(replaced, &error), nullptr) << error;
  // While it is written, the target keeps its old bytes and one temporary sits beside it.
  EXPECT_EQ(Read("trace-\xC3\xA9\xE2\x82\xAC.jsonl"), "old");
  EXPECT_EQ(Names().size(), 2u);
  ASSERT_TRUE(WriteOutput(replaced, "a\nb\r\n", 5, &error)) << error;
  ASSERT_TRUE(FinishOutput(replaced, &error)) << error;
  WriteWhole(created, std::string("\x89PNG\r\n\x1A\n\0", 9));
  EXPECT_EQ(Read("trace-\xC3\xA9\xE2\x82\xAC.jsonl"), "a\nb\r\n");
  EXPECT_EQ(Read("\xCE\xA9-frame.png"), std::string("\x89PNG\r\n\x1A\n\0", 9));
  EXPECT_EQ(Names().size(), 2u);
  // An output may be written again.
  WriteWhole(created, "again");
  EXPECT_EQ(Read("\xCE\xA9-frame.png"), "again");
}

TEST_F(OutputWin32Test, AbandonedOutputsAndRemovedTemporariesLeaveTargetsAlone) {
  Write("x", "old");
  const int a = Add(Utf8("x"));
  const int b = Add(Utf8("y"));
  std::string error;
  ASSERT_NE(BeginOutput(a, &error), nullptr) << error;
  ASSERT_TRUE(WriteOutput(a, "half", 4, &error));
  AbandonOutput(a);
  EXPECT_EQ(Read("x"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"x"});
  // What the console handler does on Ctrl+C: the open temporaries go, even while open.
  ASSERT_NE(BeginOutput(a, &error), nullptr) << error;
  ASSERT_NE(BeginOutput(b, &error), nullptr) << error;
  ASSERT_TRUE(WriteOutput(b, "new", 3, &error));
  RemoveOutputTemporaries();
  ResetOutputs();
  EXPECT_EQ(Read("x"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"x"});
}

// Every refusal names the option and the path, and nothing is created.
TEST_F(OutputWin32Test, PathsThatCannotBeWrittenAreRefusedBeforeAnythingIsWritten) {
  fs::create_directories(folder_ / "sub");
  Write("locked", "keep");
  SetFileAttributesW((folder_ / "locked").c_str(), FILE_ATTRIBUTE_READONLY);
  struct Row {
    std::string path;
    const char* reason; // a part of the reason, or "" for the system's own text
    bool standardAllowed;
  };
  const Row rows[] = {
      {"", "the path is empty", true},
      {Utf8("sub"), "it is a folder", true},
      {Utf8("sub") + "\\", "the path names a folder", true},
      {Utf8("missing") + "\\x.png", "", true},
      {Utf8("locked"), "it is read-only", true},
      {"NUL", "it is not a regular file", true},
      {"-", "standard output ('-') is not allowed here", false},
  };
  for (const Row& row : rows) {
    std::string error;
    EXPECT_EQ(AddOutput("--png", row.path, row.standardAllowed, &error), 0) << row.path;
    EXPECT_EQ(error.rfind("--png: cannot write ", 0), 0u) << error;
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    EXPECT_EQ(CheckOutputPath("--png", row.path, row.standardAllowed), error) << row.path;
  }
  EXPECT_EQ(Read("locked"), "keep");
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"locked", "sub"}));
}

// One file under two spellings (letter case, separators, a detour through a folder) is
// refused the second time, as is standard output twice.
TEST_F(OutputWin32Test, OneFileUnderTwoSpellingsIsWrittenByOneOutputOnly) {
  fs::create_directories(folder_ / "sub");
  Add(Utf8("Frame.png"));
  Add("-");
  std::string forward = Utf8("FRAME.PNG");
  for (char& c : forward)
    if (c == '\\') c = '/';
  for (const std::string& path :
       {Utf8("frame.png"), forward, Utf8("sub") + "\\..\\frame.png", std::string("-")}) {
    std::string error;
    EXPECT_EQ(AddOutput("--trace", path, true, &error), 0) << path;
    EXPECT_NE(error.find("also written by --test"), std::string::npos) << error;
  }
}

// A new file under two spellings: the long-path prefix, or a folder reached through a link.
// Both resolve through the folder that exists, so the second is refused.
TEST_F(OutputWin32Test, NewFileUnderTwoSpellingsIsWrittenByOneOutputOnly) {
  fs::create_directories(folder_ / "sub");
  Add(Utf8("sub\\new.png"));
  // The prefix turns off every rewriting of the path, forward slashes included.
  const auto prefixed = [this](const std::string& name) {
    std::string path = "\\\\?\\" + Utf8(name);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  };
  std::vector<std::string> spellings = {prefixed("sub\\new.png"), prefixed("SUB\\NEW.PNG")};
  std::error_code linked;
  fs::create_directory_symlink(folder_ / "sub", folder_ / "via", linked);
  if (!linked) spellings.push_back(Utf8("via\\new.png"));
  for (const std::string& path : spellings) {
    std::string error;
    EXPECT_EQ(AddOutput("--trace", path, true, &error), 0) << path;
    EXPECT_NE(error.find("also written by --test"), std::string::npos) << error;
  }
}

// A drive-relative path ("C:frame.png") names a file in that drive's current folder, as every
// program on the system reads it: the same file as its absolute spelling, written there.
TEST_F(OutputWin32Test, DriveRelativePathNamesAFileInTheDrivesCurrentFolder) {
  const std::string absolute = Utf8("frame.png");
  if (absolute.size() < 2 || absolute[1] != ':') GTEST_SKIP() << "no drive letter: " << absolute;
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  const int output = Add(absolute.substr(0, 2) + "frame.png");
  std::string error;
  EXPECT_EQ(AddOutput("--other", absolute, false, &error), 0);
  EXPECT_NE(error.find("also written by --test"), std::string::npos) << error;
  if (output != 0) WriteWhole(output, "bytes");
  // Back before the scratch folder is removed: a process's current folder cannot be.
  fs::current_path(previous);
  EXPECT_EQ(Read("frame.png"), "bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"frame.png"});
}

} // namespace
