// When the progress window is worth showing, and the time it says is left.
// The window itself is the platform's: the plug-in's end-to-end cases under
// Wine show it, watch it and press its button.
#include "export/progress_window.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(ProgressWindowTest, ShownOnlyPastHalfASecondWithAsMuchToGo) {
  struct Row {
    const char *name;
    int elapsed_ms;
    int64_t done, total;
    bool shown;
  };
  const Row kRows[] = {
      {"not yet half a second", 499, 1, 1000, false},
      {"half a second, half a second to go", 500, 50, 100, true},
      {"half a second, a third of a second to go", 500, 60, 100, false},
      {"long, nearly done", 20000, 299, 300, false},
      {"long, far from done", 20000, 10, 300, true},
      {"no frame written yet", 500, 0, 2, true},
      {"every frame written", 5000, 300, 300, false},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ProgressWorthShowing(milliseconds(r.elapsed_ms), r.done, r.total), r.shown);
  }
}

TEST(ProgressWindowTest, SecondsLeftAtThePaceSoFarRoundedUp) {
  struct Row {
    int elapsed_ms;
    int64_t done, total, seconds;
  };
  const Row kRows[] = {
      {1000, 0, 10, -1},  // no pace yet
      {1000, 10, 20, 1}, {1000, 10, 21, 2},     {1000, 20, 20, 0},
      {65000, 1, 2, 65}, {3000, 1, 1000, 2997},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(testing::Message() << r.elapsed_ms << " ms, " << r.done << " of " << r.total);
    EXPECT_EQ(SecondsLeft(milliseconds(r.elapsed_ms), r.done, r.total), r.seconds);
  }
}

}  // namespace
