// Per-unit costs: matching, indexing, diffusion and encoding of one frame,
// and the GIF file of one index image by giflib and by the stand-in.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_frames.h"
#include "color/choose_palette.h"
#include "color/colour_count.h"
#include "color/diffuse.h"
#include "color/fixed_match.h"
#include "color/palette_search.h"
#include "encode/frame_encoder.h"
#include "export/frame_pipeline.h"
#include "winstub/src/gif_encoder.h"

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

// 255 colours chosen for the gradient frame, as --palette clip chooses them.
FixedPalette ChosenForGradient() {
  ColourCount count;
  const std::vector<uint8_t> frame = GradientFrame(kWidth, kHeight);
  count.AddFrame(frame.data(), static_cast<size_t>(kPixels), 127);
  FixedPalette palette;
  ChoosePalette(count.Colours(), count.DroppedBits(), kPaletteEntries, &palette);
  return palette;
}

// The nearest chosen colour: by the cells alone, and remembered (the 2^16
// colours asked fit the table of those found last).
void BM_MatchChosen(benchmark::State &state) {
  const PaletteSearch search(ChosenForGradient());
  const bool remembered = state.range(0) != 0;
  const std::vector<uint32_t> colours = RandomColours();
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t c = colours[i++ & 0xFFFF];
    benchmark::DoNotOptimize(remembered ? search.Nearest(c) : search.Search(c));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(remembered ? "remembered" : "cells");
}
BENCHMARK(BM_MatchChosen)->Arg(0)->Arg(1);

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

// Argument 0: the gradient frame; 1: saturated colours only; 2: the
// gradient frame with 255 colours chosen for it.
void BM_IndexFrame(benchmark::State &state) {
  FixedPalette palette;
  BuildPalette(&palette);
  const bool saturated = state.range(0) == 1, chosen = state.range(0) == 2;
  const std::vector<uint8_t> frame =
      saturated ? SaturatedFrame(kWidth, kHeight) : GradientFrame(kWidth, kHeight);
  if (chosen) palette = ChosenForGradient();
  const PaletteSearch search(palette);
  std::vector<uint8_t> indices(kPixels);
  for (auto _ : state) {
    IndexFrame(&palette, frame.data(), kWidth, kHeight, 127, indices.data(), kWidth,
               chosen ? &search : nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetLabel(saturated ? "saturated" : chosen ? "gradient, chosen colours" : "gradient");
}
BENCHMARK(BM_IndexFrame)->Arg(0)->Arg(1)->Arg(2);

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
  state.SetLabel(KernelForMode(static_cast<int>(state.range(0))) == DiffusionKernel::kLight
                     ? "light"
                     : "full");
}
BENCHMARK(BM_DiffuseError)->Arg(1)->Arg(0);

void BM_DiffuseOntoPalette(benchmark::State &state) {
  const std::vector<uint8_t> original = GradientFrame(kWidth, kHeight);
  const PaletteSearch search(ChosenForGradient());
  std::vector<uint8_t> frame = original;
  for (auto _ : state) {
    state.PauseTiming();
    frame = original;
    state.ResumeTiming();
    DiffuseOntoPalette(frame.data(), kWidth, kHeight, static_cast<int>(state.range(0)), search);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetLabel(state.range(0) == 1 ? "light" : "full");
}
BENCHMARK(BM_DiffuseOntoPalette)->Arg(1)->Arg(0);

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

// Frames encoded through the ordered pipeline with GDI+ held, by the number
// of workers: what frame-parallel encoding gains, and what the pipeline and
// the stand-in's locks cost with one worker against BM_EncodeFrame.
void BM_PipelineEncode(benchmark::State &state) {
  constexpr int kFrames = 16;
  const int workers = static_cast<int>(state.range(0));
  FixedPalette palette;
  BuildPalette(&palette);
  const std::vector<uint8_t> frame = GradientFrame(kWidth, kHeight);
  struct Job {
    GlobalBlock encoded;
  };
  const ULONG_PTR hold = HoldGdiplus();
  for (auto _ : state) {
    FramePipeline<Job> pipeline(
        workers,
        [&](Job &job) {
          job.encoded.reset(EncodeFrame(&palette, frame.data(), kWidth, kHeight, nullptr, 127));
          return job.encoded != nullptr;
        },
        [](Job &job) {
          job.encoded.reset();
          return true;
        });
    for (int f = 0; f < kFrames; ++f) pipeline.Submit(Job{});
    if (pipeline.Finish()) state.SkipWithError("an encoding failed");
  }
  ReleaseGdiplus(hold);
  state.SetItemsProcessed(state.iterations() * kFrames * kPixels);
}
BENCHMARK(BM_PipelineEncode)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int AppendGifBytes(GifFileType *gif, const GifByteType *bytes, int count) {
  auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// The stand-in's file as giflib wrote it, for the 256-entry palette with
// entry 0 transparent: the calls the stand-in made before it had its own
// encoder. giflib masks each row in place, which leaves 8-bit indices alone.
void GiflibGif(uint8_t *pixels, int width, int height, int stride, const FixedPalette &palette,
               std::vector<uint8_t> *out) {
  ColorMapObject *colours = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette.entries[i];
    colours->Colors[i] =
        GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                     static_cast<GifByteType>(c)};
  }
  int error = 0;
  GifFileType *gif = EGifOpen(out, AppendGifBytes, &error);
  EGifSetGifVersion(gif, true);
  GifByteType control[4] = {0x01, 0, 0, 0};
  EGifPutScreenDesc(gif, width, height, 8, 0, colours);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (int y = 0; y < height; ++y)
    EGifPutLine(gif, pixels + static_cast<size_t>(y) * stride, width);
  GifFreeMapObject(colours);
  EGifCloseFile(gif, &error);
}

// Arguments: width, height, 1 for light diffusion before indexing (0 for
// none), 1 for the stand-in's own encoder (0 for giflib). The index image is
// the gradient frame as the export indexes it: flat areas and runs without
// diffusion, texture with it.
void BM_GifEncode(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool diffuse = state.range(2) != 0;
  const bool own = state.range(3) != 0;
  FixedPalette palette;
  BuildPalette(&palette);
  std::vector<uint8_t> frame = GradientFrame(width, height);
  if (diffuse) DiffuseError(frame.data(), width, height, 1);
  const int stride = IndexStride(width);
  std::vector<uint8_t> indices(static_cast<size_t>(stride) * height);
  IndexFrame(&palette, frame.data(), width, height, 127, indices.data(), stride);
  const std::vector<Gdiplus::ARGB> entries(palette.entries, palette.entries + 256);

  std::vector<uint8_t> file;
  for (auto _ : state) {
    file.clear();
    if (own) {
      winstub::internal::BuildIndexedGif(indices.data(), width, height, stride, entries, &file);
    } else {
      GiflibGif(indices.data(), width, height, stride, palette, &file);
    }
    benchmark::DoNotOptimize(file.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
  state.SetLabel(std::string(diffuse ? "light" : "none") + (own ? " own" : " giflib") +
                 " bytes=" + std::to_string(file.size()));
}
BENCHMARK(BM_GifEncode)
    ->ArgsProduct({{640}, {480}, {0, 1}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
