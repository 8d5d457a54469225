// Inputs the fuzzers once found a fault with, each refused cleanly now.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "export/gif_splice.h"

namespace {

std::vector<std::filesystem::path> Files(const char *folder) {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  return files;
}

TEST(FuzzRegressionsTest, SpliceRefusesUnreadableFrames) {
  const auto files = Files(VANTREL_FUZZ_REGRESSIONS "/splice");
  ASSERT_FALSE(files.empty());
  for (const auto &file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Exactly sized, so a read past the end shows under the sanitizers.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(SpliceFrame(out, copy.get(), bytes.size(), true, 3, 0));
    EXPECT_EQ(std::ftell(out), 0L) << "nothing is written for a refused frame";
    std::fclose(out);
  }
}

}  // namespace
