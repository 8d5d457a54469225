#include "cli/options/suggestion.h"

#include <algorithm>
#include <vector>

#include "cli/options/option_table.h"

namespace {

// Spellings of the ffmpeg tool and of other GIF tools, and ours for them.
struct OtherSpelling {
  const char *theirs;
  const char *ours;
};
constexpr OtherSpelling kOtherSpellings[] = {
    {"--loopcount", "--loop"},
    {"--no-loopcount", "--no-loop"},
    {"--resize", "--size"},
    {"--resize-width", "--width"},
    {"--resize-height", "--height"},
    {"-ss", "--start"},
    {"-s", "--size"},
    {"-O1", "-O"},
    {"-O2", "-O"},
    {"-O3", "-O"},
};

// Edits that make `a` into `b`: a letter added, removed or changed, or two
// neighbours swapped.
size_t EditDistance(const std::string &a, const std::string &b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string SuggestOption(const std::string &word) {
  const std::string written = word.substr(0, word.find('='));
  for (const OtherSpelling &s : kOtherSpellings) {
    if (written == s.theirs) return s.ours;
  }
  const std::string name = written.substr(std::min(written.find_first_not_of('-'), written.size()));
  if (name.size() < 3) return {};
  const size_t most = name.size() <= 4 ? 1 : 2;
  const OptionRow *nearest = nullptr;
  size_t nearest_distance = most + 1;
  for (const OptionRow &row : OptionRows()) {
    const size_t distance = EditDistance(name, row.name);
    if (distance < nearest_distance) {
      nearest = &row;
      nearest_distance = distance;
    }
  }
  return nearest ? std::string("--") + nearest->name : std::string();
}
