#include "export/frame_job.h"

#include <algorithm>
#include <array>

#include "gif/gif_blocks.h"
#include "gif/lzw.h"

namespace {

constexpr int kNoTable = 9;  // more bits than any table has

size_t LocalColours(const FrameJob &job) {
  return job.local.empty() ? kPaletteEntries : job.local.size();
}
int LocalIndex(const FrameJob &job, size_t i) {
  return job.local.empty() ? static_cast<int>(i) : job.local[i];
}

// A table the frame may be written with: how many bits its codes take, and
// where each palette index lies in it (kNotInTable: not there, or too far
// out for those bits; only free pixels may be so). The transparent entry
// lies first in every table.
struct TableChoice {
  int bits = kNoTable;
  std::array<uint16_t, kPaletteEntries> position;
};

// The global table with the fewest bits that hold every index of the job's
// colours.
TableChoice GlobalChoice(const FrameJob &job, const GlobalTable &global) {
  TableChoice choice;
  choice.position = global.position;
  size_t needed = 1;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (!job.colours[c]) continue;
    const uint16_t at = global.position[c];
    if (at == kNotInTable) return TableChoice{};
    needed = std::max<size_t>(needed, at + size_t{1});
  }
  choice.bits = gif::TableBits(needed);
  for (uint16_t &at : choice.position) {
    if (at != kNotInTable && at >> choice.bits) at = kNotInTable;
  }
  return choice;
}

// The job's local table, the transparent entry first; without one, a local
// table of the whole palette, for a frame whose colours the global table
// lacks.
TableChoice LocalChoice(const FrameJob &job) {
  TableChoice choice;
  choice.position.fill(kNotInTable);
  for (size_t i = 0; i < LocalColours(job); ++i) {
    choice.position[LocalIndex(job, i)] = static_cast<uint16_t>(i);
  }
  choice.bits = gif::TableBits(LocalColours(job));
  return choice;
}

// Frames of at most this many pixels are encoded every way there is for
// their free pixels and the shortest kept: they take little time beside a
// whole frame. Larger ones are encoded one way, chosen by how the free
// pixels lie.
constexpr size_t kEveryWayPixels = size_t{1} << 17;
// Free pixels in runs shorter than this many halves of a pixel on average
// (2.5 pixels) are scattered, as in a dithered frame whose every part moves:
// there choosing what to write them as saves less than writing them as
// their own indices, and takes longer.
constexpr size_t kChoosingRunHalves = 5;

// Whether the free pixels come in runs long enough for choosing to pay.
bool FreeRunsAreLong(const std::vector<uint8_t> &free) {
  size_t pixels = 0, runs = 0;
  bool in_run = false;
  for (uint8_t f : free) {
    pixels += f != 0;
    runs += f != 0 && !in_run;
    in_run = f != 0;
  }
  return 2 * pixels >= kChoosingRunHalves * runs;
}

// Each free pixel as the pixel before it where that is its own index or
// the transparent one, and transparent otherwise: runs go on through what
// need not be written.
void ContinueRuns(std::vector<uint8_t> *pixels, const std::vector<uint8_t> &free) {
  uint8_t *p = pixels->data();
  for (size_t i = 0; i < pixels->size(); ++i) {
    if (!free[i]) continue;
    const uint8_t before = i > 0 ? p[i - 1] : kTransparentIndex;
    p[i] = before == p[i] ? before : kTransparentIndex;
  }
}

// The LZW data of the job's pixels in `table`'s positions. A free pixel the
// table lacks is transparent, which leaves it no choice. The dictionary is
// cleared only once its strings come out shorter than before it filled.
gif::LzwStats Compress(const FrameJob &job, const TableChoice &table, std::vector<uint8_t> *codes) {
  std::array<uint8_t, kPaletteEntries> value;
  for (int c = 0; c < kPaletteEntries; ++c) {
    const uint16_t at = table.position[c];
    value[c] = at == kNotInTable ? kTransparentIndex : static_cast<uint8_t>(at);
  }
  std::vector<uint8_t> pixels(job.pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = value[job.pixels[i]];
  const int min_code_size = gif::MinCodeSize(table.bits);
  // Writes the chosen values back into *image.
  auto encode = [&](std::vector<uint8_t> *image, const uint8_t *free, std::vector<uint8_t> *out) {
    out->clear();
    return gif::AppendLzwCodesChoosing(image->data(), free, image->size(), min_code_size,
                                       kTransparentIndex, gif::LzwClear::kWhenWorse, out);
  };
  const bool any_free =
      std::any_of(job.free.begin(), job.free.end(), [](uint8_t f) { return f != 0; });
  if (pixels.size() > kEveryWayPixels) {
    // One way: choosing where free runs are long, every pixel its own index
    // otherwise.
    if (any_free && FreeRunsAreLong(job.free)) return encode(&pixels, job.free.data(), codes);
    const std::vector<uint8_t> none_free(pixels.size(), 0);
    return encode(&pixels, none_free.data(), codes);
  }
  std::vector<uint8_t> image = pixels;
  gif::LzwStats best = encode(&image, job.free.data(), codes);
  if (!any_free) return best;
  const std::vector<uint8_t> none_free(pixels.size(), 0);
  std::vector<uint8_t> other;
  auto keep_shorter = [&](std::vector<uint8_t> candidate) {
    const gif::LzwStats stats = encode(&candidate, none_free.data(), &other);
    if (other.size() < codes->size()) {
      codes->swap(other);
      best = stats;
    }
  };
  keep_shorter(pixels);  // every pixel its own index
  image = pixels;
  for (size_t i = 0; i < image.size(); ++i) {
    if (job.free[i]) image[i] = kTransparentIndex;
  }
  keep_shorter(std::move(image));  // every free pixel transparent
  ContinueRuns(&pixels, job.free);
  keep_shorter(std::move(pixels));
  return best;
}

// Whether the local table costs more than its narrower codes save, from
// what the same strings take with the global table's width. Codes narrow
// only while the dictionary is young, so a frame whose dictionary filled is
// taken to win by its table.
bool TableDoesNotPay(const gif::LzwStats &local, size_t local_bytes, int local_bits,
                     int global_bits) {
  if (local.clears > 0) return false;
  return gif::LzwBytes(local.codes, gif::MinCodeSize(global_bits)) <=
         local_bytes + (size_t{3} << local_bits);
}

// A frame with no transparent pixel may also be written with a table of
// exactly its pixels' colours, free ones included, each pixel its own
// index and no transparency at all: without the transparent entry such a
// table may need a bit less. Its palette indices, in palette order; empty
// when the frame has a transparent pixel.
std::vector<uint8_t> OpaqueColours(const FrameJob &job) {
  std::array<bool, kPaletteEntries> seen{};
  for (uint8_t p : job.pixels) seen[p] = true;
  std::vector<uint8_t> colours;
  if (seen[kTransparentIndex]) return colours;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (seen[c]) colours.push_back(static_cast<uint8_t>(c));
  }
  return colours;
}

// The LZW data of the job's pixels, each its own index, in a table of
// `colours` (every pixel's).
void CompressOpaque(const FrameJob &job, const std::vector<uint8_t> &colours, int bits,
                    std::vector<uint8_t> *codes) {
  std::array<uint8_t, kPaletteEntries> value{};
  for (size_t i = 0; i < colours.size(); ++i) value[colours[i]] = static_cast<uint8_t>(i);
  std::vector<uint8_t> pixels(job.pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = value[job.pixels[i]];
  const std::vector<uint8_t> none_free(pixels.size(), 0);
  codes->clear();
  gif::AppendLzwCodesChoosing(pixels.data(), none_free.data(), pixels.size(),
                              gif::MinCodeSize(bits), 0, gif::LzwClear::kWhenWorse, codes);
}

}  // namespace

void EncodeFrameJob(const FrameJob &job, const FixedPalette &palette, const GlobalTable &global,
                    std::vector<uint8_t> *bytes) {
  const TableChoice from_global = GlobalChoice(job, global);
  const TableChoice local = LocalChoice(job);
  // The global table wins where it needs no more bits than the local one;
  // it may lack the frame's colours, a local table never does.
  const bool prefer_local = local.bits < from_global.bits;
  std::vector<uint8_t> codes;
  const gif::LzwStats stats = Compress(job, prefer_local ? local : from_global, &codes);
  bool use_local = prefer_local;
  if (prefer_local && from_global.bits != kNoTable) {
    if (job.first) {
      // The first frame is often the file's largest: both ways, exactly.
      std::vector<uint8_t> global_codes;
      Compress(job, from_global, &global_codes);
      if (global_codes.size() <= codes.size() + (size_t{3} << local.bits)) {
        codes.swap(global_codes);
        use_local = false;
      }
    } else if (TableDoesNotPay(stats, codes.size(), local.bits, from_global.bits)) {
      Compress(job, from_global, &codes);
      use_local = false;
    }
  }
  const int chosen_bits = use_local ? local.bits : from_global.bits;
  const size_t chosen_table = use_local ? size_t{3} << local.bits : 0;
  const std::vector<uint8_t> opaque = OpaqueColours(job);
  const int opaque_bits = gif::TableBits(opaque.size());
  bool use_opaque = false;
  if (!opaque.empty() && opaque_bits < chosen_bits) {
    std::vector<uint8_t> opaque_codes;
    CompressOpaque(job, opaque, opaque_bits, &opaque_codes);
    if (opaque_codes.size() + (size_t{3} << opaque_bits) < codes.size() + chosen_table) {
      codes.swap(opaque_codes);
      use_opaque = true;
    }
  }
  const gif::ControlBlock control = gif::MakeControlBlock(
      job.delay_cs, use_opaque ? 0 : kTransparentIndex, job.disposal, !use_opaque);
  bytes->assign(control.begin(), control.end());
  const gif::ImageRect rect{job.rect.left, job.rect.top, job.rect.width, job.rect.height};
  if (!use_opaque && !use_local) {
    gif::AppendImage(bytes, rect, nullptr, 0, 0, gif::MinCodeSize(from_global.bits), codes);
    return;
  }
  // A table of its own: the opaque one or the local one.
  const size_t count = use_opaque ? opaque.size() : LocalColours(job);
  const int bits = use_opaque ? opaque_bits : local.bits;
  std::array<uint32_t, kPaletteEntries> colours;
  for (size_t i = 0; i < count; ++i) {
    colours[i] = palette.entries[use_opaque ? opaque[i] : LocalIndex(job, i)];
  }
  gif::AppendImage(bytes, rect, colours.data(), count, bits, gif::MinCodeSize(bits), codes);
}
