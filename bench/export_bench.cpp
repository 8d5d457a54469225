// A whole export of a clip through the command-line host, per dither mode.
// The clip's path comes from VANTREL_BENCH_CLIP (side_by_side.sh makes it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "cli/host.h"

namespace {

void BM_Export(benchmark::State &state) {
  const char *clip = std::getenv("VANTREL_BENCH_CLIP");
  if (!clip) {
    state.SkipWithError("VANTREL_BENCH_CLIP is not set");
    return;
  }
  Options options;
  options.input = clip;
  options.output = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                   "/vantrel-export-bench.gif";
  options.quiet = true;
  options.dither = static_cast<Dither>(state.range(0));
  for (auto _ : state) {
    if (RunExport(options) != 0) state.SkipWithError("the export failed");
  }
  state.SetLabel(state.range(0) == 0 ? "none" : state.range(0) == 1 ? "light" : "full");
}
BENCHMARK(BM_Export)
    ->Arg(static_cast<int>(Dither::kNone))
    ->Arg(static_cast<int>(Dither::kLight))
    ->Arg(static_cast<int>(Dither::kFull))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
