// Per-unit costs: matching, indexing, diffusion and encoding of one frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_frames.h"
#include "color/diffuse.h"
#include "color/fixed_match.h"
#include "encode/frame_encoder.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

std::vector<uint32_t> RandomColours() {
  std::vector<uint32_t> colours(1 << 16);
  std::mt19937 random(1);
  for (uint32_t &c : colours) c = random() & 0xFFFFFF;
  return colours;
}

void BM_MatchPlainScan(benchmark::State &state) {
  FixedPalette palette;
  BuildPalette(&palette);
  const std::vector<uint32_t> colours = RandomColours();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindNearestColor(colours[i++ & 0xFFFF], &palette));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchPlainScan);

void BM_MatchFixed(benchmark::State &state) {
  const std::vector<uint32_t> colours = RandomColours();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(MatchFixedColor(colours[i++ & 0xFFFF]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchFixed);

// The floor: one plain read of every pixel of a frame.
void BM_ReadFrame(benchmark::State &state) {
  const std::vector<uint8_t> frame = GradientFrame(kWidth, kHeight);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
      uint32_t word;
      std::memcpy(&word, &frame[i], 4);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ReadFrame);

void BM_IndexFrame(benchmark::State &state) {
  FixedPalette palette;
  BuildPalette(&palette);
  const std::vector<uint8_t> frame = GradientFrame(kWidth, kHeight);
  std::vector<uint8_t> indices(kPixels);
  for (auto _ : state) {
    IndexFrame(&palette, frame.data(), kWidth, kHeight, 127, indices.data(), kWidth);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_IndexFrame);

void BM_DiffuseError(benchmark::State &state) {
  const std::vector<uint8_t> original = GradientFrame(kWidth, kHeight);
  std::vector<uint8_t> frame = original;
  for (auto _ : state) {
    state.PauseTiming();
    frame = original;
    state.ResumeTiming();
    DiffuseError(frame.data(), kWidth, kHeight, static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetLabel(KernelForMode(static_cast<int>(state.range(0))) == DiffusionKernel::kLight ? "light" : "full");
}
BENCHMARK(BM_DiffuseError)->Arg(1)->Arg(0);

void BM_EncodeFrame(benchmark::State &state) {
  FixedPalette palette;
  BuildPalette(&palette);
  const std::vector<uint8_t> frame = GradientFrame(kWidth, kHeight);
  for (auto _ : state) {
    DWORD length = 0;
    BYTE *block = EncodeFrame(&palette, frame.data(), kWidth, kHeight, &length, 127);
    benchmark::DoNotOptimize(block);
    GlobalFree(block);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_EncodeFrame);

}  // namespace

BENCHMARK_MAIN();
