// A fixture with a scratch folder of its own for each test, named after the process and the
// test, made empty before the test and removed after it, and the reads and writes the tests
// make in it (names are UTF-8 on every system).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class ScratchFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
               std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // The bytes of a file in the folder; "" when there is none.
  std::string Read(const std::string& name) const {
    std::ifstream in(Entry(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Makes or replaces a file in the folder with exactly these bytes.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Entry(name), std::ios::binary) << bytes;
  }
  // The names the folder holds, in the order the system lists them.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    return names;
  }

  std::filesystem::path folder_;

private:
  std::filesystem::path Entry(const std::string& name) const {
    return folder_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
  }
};
