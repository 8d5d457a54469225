// The frames --frames and the seconds options select, at the rate in force.
#include "cli/options/selection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Options Frames(int first, int last) {
  Options o;
  o.has_frames = true;
  o.first_frame = first;
  o.last_frame = last;
  return o;
}

Options Times(int64_t start_us, int64_t end_us) {
  Options o;
  o.has_times = true;
  o.start_us = start_us;
  o.end_us = end_us;
  return o;
}

// Frame ceil(T x rate) onwards, up to the last that starts before the end;
// a range past the end is cut there, one that starts past it refused.
TEST(SelectFramesTest, FramesAndTimesAtTheRateInForce) {
  struct Row {
    const char *name;
    Options options;
    int frame_count, rate, scale;
    SelectionFit fit;
    int first, last;  // for kWithin and kCut
  };
  // clang-format off
  const Row kRows[] = {
      {"every frame", Options{}, 60, 30, 1, SelectionFit::kWithin, 0, 59},
      {"frames", Frames(10, 20), 60, 30, 1, SelectionFit::kWithin, 10, 20},
      {"frames to the end", Frames(10, kToTheEnd), 60, 30, 1, SelectionFit::kWithin, 10, 59},
      {"frames past the end", Frames(55, 100), 60, 30, 1, SelectionFit::kCut, 55, 59},
      {"frames one past the end", Frames(59, 60), 60, 30, 1, SelectionFit::kCut, 59, 59},
      {"frames after the end", Frames(60, 70), 60, 30, 1, SelectionFit::kPastTheEnd, 0, 0},
      {"open frames after the end", Frames(60, kToTheEnd), 60, 30, 1,
       SelectionFit::kPastTheEnd, 0, 0},
      {"a second at 30", Times(1000000, 2000000), 90, 30, 1, SelectionFit::kWithin, 30, 59},
      // Frame 30 starts at 1.001 s, frame 89 at 2.969 s, frame 90 at 3.003 s.
      {"two seconds at 29.97", Times(1000000, 3000000), 300, 30000, 1001,
       SelectionFit::kWithin, 30, 89},
      {"a start between frames", Times(1010000, kToTheEndUs), 300, 30000, 1001,
       SelectionFit::kWithin, 31, 299},
      {"an end on a frame's start", Times(0, 1001000), 300, 30000, 1001, SelectionFit::kWithin,
       0, 29},
      {"an end just after a frame's start", Times(0, 1001001), 300, 30000, 1001,
       SelectionFit::kWithin, 0, 30},
      {"times past the end", Times(1500000, 5000000), 60, 30, 1, SelectionFit::kCut, 45, 59},
      {"a start past the end", Times(2000000, kToTheEndUs), 60, 30, 1,
       SelectionFit::kPastTheEnd, 0, 0},
      {"no frame between", Times(1010000, 1020000), 60, 30, 1, SelectionFit::kNoFrame, 0, 0},
  };
  // clang-format on
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    Selection selection;
    const SelectionFit fit = SelectFrames(r.options, r.frame_count, r.rate, r.scale, &selection);
    EXPECT_EQ(fit, r.fit);
    if (fit == SelectionFit::kWithin || fit == SelectionFit::kCut) {
      EXPECT_EQ(selection.first, r.first);
      EXPECT_EQ(selection.last, r.last);
    }
    EXPECT_EQ(
        DescribeSelectionFit(fit, r.options, r.frame_count, r.rate, r.scale, selection).empty(),
        fit == SelectionFit::kWithin);
  }
}

// What is said about a cut or refused range, and the times the completion
// line shows.
TEST(SelectFramesTest, TheLinesSayWhatWasAskedAndWhatIsWritten) {
  Selection selection;
  const Options frames = Frames(55, 100);
  SelectFrames(frames, 60, 30, 1, &selection);
  EXPECT_EQ(DescribeSelectionFit(SelectionFit::kCut, frames, 60, 30, 1, selection),
            "warning: frames 55-100 asked, but the input holds frames 0-59: writing frames 55-59");
  const Options times = Times(1500000, 5000000);
  SelectFrames(times, 60, 30, 1, &selection);
  EXPECT_EQ(DescribeSelectionFit(SelectionFit::kCut, times, 60, 30, 1, selection),
            "warning: 1.5 s to 5 s asked, but the input ends at 2.000 s: writing frames 45-59");
  EXPECT_EQ(DescribeSelectionFit(SelectionFit::kPastTheEnd, Times(2500000, kToTheEndUs), 60, 30, 1,
                                 selection),
            "--start 2.5 is past the end of the input, at 2.000 s");
  EXPECT_EQ(DescribeSelectedTimes(Times(1000000, 3000000), 30000, 1001, Selection{30, 89}),
            "1.001-3.003 s of the input");
  EXPECT_EQ(DescribeSelectedTimes(Frames(30, 89), 30000, 1001, Selection{30, 89}), "");
}

}  // namespace
