// The command-line host's reader on its own: every frame of a clip through
// the read-ahead, as the export asks for them, per frame: as the clip is,
// and scaled to 480 pixels wide (--width 480) through the filter graph,
// with as many frames ahead and frame makers as vantrel takes at most. The
// clip's path comes from VANTREL_BENCH_CLIP (side_by_side.sh reads a 1080p
// BGRA one and a phone's H.264 one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "reader/read_ahead.h"
#include "reader/video_source.h"

namespace {

// state.range(0): the width to scale to, 0 for none.
void BM_ReadAhead(benchmark::State &state) {
  const char *clip = std::getenv("VANTREL_BENCH_CLIP");
  if (!clip) {
    state.SkipWithError("VANTREL_BENCH_CLIP is not set");
    return;
  }
  SourceChoice choice;
  choice.filter.width = static_cast<int>(state.range(0));
  choice.decoder_threads = 16;
  VideoInfo info{};
  std::string error;
  VideoSource *source = OpenVideoSource(clip, choice, &info, &error);
  if (!source) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int makers = info.read_straight ? 2 : 3;
  ReadAhead frames(source, info, makers + 1, makers);
  int64_t delivered = 0;
  for (auto _ : state) {
    for (int n = 0; n < info.frame_count; ++n) {
      uint8_t *frame = frames.Get(n);
      if (!frame) state.SkipWithError("a frame was not delivered");
      benchmark::DoNotOptimize(frame);
    }
    delivered += info.frame_count;
  }
  state.SetItemsProcessed(delivered);  // frames per second of real time
  state.SetLabel(std::to_string(info.width) + "x" + std::to_string(info.height));
}
BENCHMARK(BM_ReadAhead)
    ->ArgName("width")
    ->Arg(0)
    ->Arg(480)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
