// The output file as its owner: whatever way it is let go of before it is
// committed, the output stays as it was and no temporary file is left; a
// move hands the file over whole.
#include "export/output_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override { std::ofstream(output_, std::ios::binary) << "old"; }

  TempFolder temp_{"vantrel_output"};
  const fs::path dir_ = temp_.path();
  const std::string output_ = (dir_ / "out.gif").string();
};

TEST_F(OutputFileTest, LettingGoBeforeTheCommitLeavesTheOutputAsItWas) {
  using Owner = std::unique_ptr<OutputFile>;
  struct Row {
    const char *name;
    std::function<void(Owner &opened)> let_go;
  };
  const Row kRows[] = {
      {"destroyed", [](Owner &opened) { opened.reset(); }},
      {"assigned over", [](Owner &opened) { *opened = OutputFile{}; }},
      {"moved into another that is destroyed",
       [](Owner &opened) { OutputFile other = std::move(*opened); }},
      {"abandoned, then destroyed",
       [](Owner &opened) {
         AbandonOutputFile(opened.get());
         opened.reset();
       }},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    Owner opened = std::make_unique<OutputFile>();
    ASSERT_EQ(OpenOutputFile(output_.c_str(), opened.get()), 0);
    std::fputs("new", opened->file);
    ASSERT_EQ(Names(dir_).size(), 2u) << "written beside the output";
    r.let_go(opened);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.gif"});
    EXPECT_EQ(ReadAll(output_), "old");
  }
}

// The file moved from is left with nothing to close or remove, so letting
// go of it does not touch the file the new owner writes.
TEST_F(OutputFileTest, AMoveHandsTheFileOverWhole) {
  OutputFile moved;
  {
    OutputFile opened;
    ASSERT_EQ(OpenOutputFile(output_.c_str(), &opened), 0);
    std::fputs("ne", opened.file);
    moved = std::move(opened);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.temp_name[0], '\0');
  }
  std::fputs("w", moved.file);
  EXPECT_EQ(CommitOutputFile(&moved), 0);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.gif"});
  EXPECT_EQ(ReadAll(output_), "new");
}

// The file beside is written through the handle it was created with: a
// link another program puts in its place meanwhile is neither written
// through nor moved into the output's place, and goes with the file.
TEST_F(OutputFileTest, ALinkInPlaceOfTheFileBesideIsNeverFollowed) {
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim, std::ios::binary) << "precious";
  fs::permissions(victim, fs::perms(0640));
  OutputFile opened;
  ASSERT_EQ(OpenOutputFile(output_.c_str(), &opened), 0);
  const fs::path beside = opened.temp_name;
  fs::remove(beside);
  fs::create_symlink(victim, beside);
  std::fputs("new", opened.file);
  EXPECT_EQ(CommitOutputFile(&opened), ELOOP);
  EXPECT_EQ(ReadAll(victim), "precious");
  struct stat status;
  ASSERT_EQ(stat(victim.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(output_), "old");
  std::vector<std::string> names = Names(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.gif", "victim.txt"}));
}

}  // namespace
