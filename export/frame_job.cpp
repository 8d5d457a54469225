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

// A table the frame may be written with: how many bits its codes take,
// where each palette index lies in it (kNotInTable: not there, or too far
// out for those bits; only free pixels may be so), and which entry is the
// transparent one: the transparent index's own, or that of a colour only
// free pixels have, which they may then be written as either way.
struct TableChoice {
  int bits = kNoTable;
  std::array<uint16_t, kPaletteEntries> position;
  uint8_t transparent = 0;
};

// How many free pixels have each palette index.
std::array<size_t, kPaletteEntries> FreeUses(const FrameJob &job) {
  std::array<size_t, kPaletteEntries> uses{};
  for (size_t i = 0; i < job.pixels.size(); ++i) uses[job.pixels[i]] += job.free[i] != 0;
  return uses;
}

// Of the colours `table` holds that only free pixels have, the one most of
// them have; kTransparentIndex when there is none.
int SharedColour(const FrameJob &job, const TableChoice &table,
                 const std::array<size_t, kPaletteEntries> &free_uses) {
  int best = kTransparentIndex;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (c == kTransparentIndex || job.colours[c] || table.position[c] == kNotInTable) continue;
    if (free_uses[c] > (best == kTransparentIndex ? 0 : free_uses[best])) best = c;
  }
  return best;
}

// The global table with the fewest bits that hold every index of the job's
// colours; its transparent entry is that of the colour most free pixels
// have where no other pixel has it.
TableChoice GlobalChoice(const FrameJob &job, const GlobalTable &global,
                         const std::array<size_t, kPaletteEntries> &free_uses) {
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
  choice.transparent = static_cast<uint8_t>(choice.position[SharedColour(job, choice, free_uses)]);
  return choice;
}

// The job's local table, the transparent entry first; without one, a local
// table of the whole palette, for a frame whose colours the global table
// lacks. Where a colour of the table only free pixels have, the
// transparent entry is that colour's.
TableChoice LocalChoice(const FrameJob &job, const std::array<size_t, kPaletteEntries> &free_uses) {
  TableChoice choice;
  choice.position.fill(kNotInTable);
  for (size_t i = 0; i < LocalColours(job); ++i) {
    choice.position[LocalIndex(job, i)] = static_cast<uint16_t>(i);
  }
  choice.bits = gif::TableBits(LocalColours(job));
  choice.transparent = static_cast<uint8_t>(choice.position[SharedColour(job, choice, free_uses)]);
  return choice;
}

// Jobs of at most this many pixels, or of at most a quarter of the screen,
// are encoded every way there is for their free pixels, with every clear
// rule, and the shortest kept: beside the whole frames the export written
// whole encodes, they take little time. So is the first, often the file's
// largest. Larger ones leave out writing every free pixel as its own index
// and the short runs transparent, choose only where their free pixels lie
// in runs, and try one more clear rule.
constexpr size_t kEveryWayPixels = size_t{1} << 17;
// Free pixels in runs shorter than this many halves of a pixel on average
// (2.5 pixels) are scattered, as in a dithered frame whose every part moves:
// there choosing what to write them as saves less than writing them as
// their own indices, and takes longer.
constexpr size_t kChoosingRunHalves = 5;
// Free runs at least this long are written as transparent in the ways that
// fix each pixel beforehand: the rows between the changed lines of a
// scrolling text, the still parts around a moving one.
constexpr size_t kShortRun = 8;
constexpr size_t kLongRun = 32;

bool EveryWay(const FrameJob &job) {
  const size_t pixels = job.pixels.size();
  return job.first || pixels <= kEveryWayPixels ||
         4 * static_cast<uint64_t>(pixels) <= job.screen_pixels;
}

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
std::vector<uint8_t> ContinueRuns(std::vector<uint8_t> p, const std::vector<uint8_t> &free,
                                  uint8_t transparent) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (!free[i]) continue;
    const uint8_t before = i > 0 ? p[i - 1] : transparent;
    p[i] = before == p[i] ? before : transparent;
  }
  return p;
}

// The longest run of free pixels.
size_t LongestFreeRun(const std::vector<uint8_t> &free) {
  size_t longest = 0, run = 0;
  for (uint8_t f : free) {
    run = f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// `pixels` with every run of at least `run` free pixels transparent.
std::vector<uint8_t> LongRunsTransparent(std::vector<uint8_t> pixels,
                                         const std::vector<uint8_t> &free, size_t run,
                                         uint8_t transparent) {
  for (size_t i = 0; i < pixels.size();) {
    if (!free[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < pixels.size() && free[end]) ++end;
    if (end - i >= run) std::fill(pixels.begin() + i, pixels.begin() + end, transparent);
    i = end;
  }
  return pixels;
}

// Whether a dictionary of codes for `min_code_size` filled in writing them.
bool Filled(const gif::LzwStats &stats, int min_code_size) {
  return stats.clears > 0 || stats.codes + (size_t{1} << min_code_size) + 2 >= 4096;
}

// A job's pixels as written: their values in a table's positions, every
// free one decided, and their LZW data.
struct Written {
  std::vector<uint8_t> image;
  std::vector<uint8_t> codes;
  gif::LzwStats stats{};
  gif::LzwClear clear = gif::LzwClear::kWhenDearer;
  int min_code_size = 2;
};

// Encodes `image` (w x h, every pixel decided) with `clear` and keeps it in
// *best when it is shorter, or when *best has no codes yet.
void KeepShorter(std::vector<uint8_t> image, int w, int h, int min_code_size, gif::LzwClear clear,
                 Written *best) {
  std::vector<uint8_t> codes;
  const gif::LzwStats stats = gif::AppendLzwCodesClearing(
      image.data(), w, h, static_cast<size_t>(w), min_code_size, clear, &codes);
  if (!best->codes.empty() && codes.size() >= best->codes.size()) return;
  *best = Written{std::move(image), std::move(codes), stats, clear, min_code_size};
}

// The best image written with the clear rules not tried yet, where its
// dictionary filled: clearing it as soon as it fills, and with every way
// also once its strings shorten.
void TryClearRules(const FrameJob &job, bool every_way, Written *best) {
  if (!Filled(best->stats, best->min_code_size)) return;
  const std::vector<uint8_t> image = best->image;
  const int w = job.rect.width, h = job.rect.height;
  KeepShorter(image, w, h, best->min_code_size, gif::LzwClear::kWhenFull, best);
  if (every_way) KeepShorter(image, w, h, best->min_code_size, gif::LzwClear::kWhenShorter, best);
}

// The job's pixels in `table`'s positions; a free pixel the table lacks is
// transparent, which leaves it no choice.
std::vector<uint8_t> InTable(const FrameJob &job, const TableChoice &table) {
  std::array<uint8_t, kPaletteEntries> value;
  for (int c = 0; c < kPaletteEntries; ++c) {
    const uint16_t at = table.position[c];
    value[c] = at == kNotInTable ? table.transparent : static_cast<uint8_t>(at);
  }
  value[kTransparentIndex] = table.transparent;
  std::vector<uint8_t> pixels(job.pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = value[job.pixels[i]];
  return pixels;
}

// The job's pixels written in `table`, the shortest of the ways to write
// its free pixels: each as its own index, the long runs of them
// transparent, or each as whichever of the two continues the compression's
// strings; with every way also the short runs transparent, every free
// pixel transparent, and each continuing the run before it. The dictionary
// is cleared once its codes cost more than a fresh one's, or by another
// rule where that comes out shorter.
Written Compress(const FrameJob &job, const TableChoice &table) {
  const std::vector<uint8_t> pixels = InTable(job, table);
  const int min_code_size = gif::MinCodeSize(table.bits);
  const int w = job.rect.width, h = job.rect.height;
  const uint8_t transparent = table.transparent;
  const gif::LzwClear dearer = gif::LzwClear::kWhenDearer;
  const bool every_way = EveryWay(job);
  const bool any_free =
      std::any_of(job.free.begin(), job.free.end(), [](uint8_t f) { return f != 0; });
  Written best;
  KeepShorter(pixels, w, h, min_code_size, dearer, &best);
  if (!any_free) {
    TryClearRules(job, every_way, &best);
    return best;
  }
  // Where no free run is that long, the image is the one just written.
  const size_t longest = LongestFreeRun(job.free);
  if (longest >= kLongRun) {
    KeepShorter(LongRunsTransparent(pixels, job.free, kLongRun, transparent), w, h, min_code_size,
                dearer, &best);
  }
  if (every_way) {
    for (size_t run : {kShortRun, size_t{1}}) {
      if (longest < run) continue;
      KeepShorter(LongRunsTransparent(pixels, job.free, run, transparent), w, h, min_code_size,
                  dearer, &best);
    }
    KeepShorter(ContinueRuns(pixels, job.free, transparent), w, h, min_code_size, dearer, &best);
  }
  if (every_way || FreeRunsAreLong(job.free)) {
    // Writes the chosen values back into the image.
    std::vector<uint8_t> image = pixels;
    std::vector<uint8_t> codes;
    const gif::LzwStats stats = gif::AppendLzwCodesChoosing(
        image.data(), job.free.data(), image.size(), min_code_size, transparent, dearer, &codes);
    if (codes.size() < best.codes.size()) {
      best = Written{std::move(image), std::move(codes), stats, dearer, min_code_size};
    }
  }
  TryClearRules(job, every_way, &best);
  return best;
}

// `written`, made for the table `from`, written for the table `to` instead,
// its free pixels as they were decided (transparent where `to` lacks their
// colour), with the clear rule that was best.
Written Rewrite(const FrameJob &job, const Written &written, const TableChoice &from,
                const TableChoice &to) {
  std::array<uint8_t, kPaletteEntries> value{};  // from's position -> to's
  for (int c = 0; c < kPaletteEntries; ++c) {
    const uint16_t at = from.position[c];
    if (at != kNotInTable) {
      value[at] =
          to.position[c] == kNotInTable ? to.transparent : static_cast<uint8_t>(to.position[c]);
    }
  }
  // Transparent, or the colour only free pixels have that shares its entry.
  value[from.transparent] = to.transparent;
  std::vector<uint8_t> image(written.image.size());
  for (size_t i = 0; i < image.size(); ++i) image[i] = value[written.image[i]];
  Written best;
  KeepShorter(std::move(image), job.rect.width, job.rect.height, gif::MinCodeSize(to.bits),
              written.clear, &best);
  return best;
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

// The job's pixels, each its own index, in a table of `colours` (every
// pixel's), cleared as Compress clears.
Written CompressOpaque(const FrameJob &job, const std::vector<uint8_t> &colours, int bits) {
  std::array<uint8_t, kPaletteEntries> value{};
  for (size_t i = 0; i < colours.size(); ++i) value[colours[i]] = static_cast<uint8_t>(i);
  std::vector<uint8_t> pixels(job.pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = value[job.pixels[i]];
  Written best;
  KeepShorter(std::move(pixels), job.rect.width, job.rect.height, gif::MinCodeSize(bits),
              gif::LzwClear::kWhenDearer, &best);
  TryClearRules(job, EveryWay(job), &best);
  return best;
}

}  // namespace

void EncodeFrameJob(const FrameJob &job, const FixedPalette &palette, const GlobalTable &global,
                    std::vector<uint8_t> *bytes) {
  const std::array<size_t, kPaletteEntries> free_uses = FreeUses(job);
  const TableChoice from_global = GlobalChoice(job, global, free_uses);
  const TableChoice local = LocalChoice(job, free_uses);
  // The global table wins where it needs no more bits than the local one;
  // it may lack the frame's colours, a local table never does.
  const bool prefer_local = local.bits < from_global.bits;
  Written written = Compress(job, prefer_local ? local : from_global);
  bool use_local = prefer_local;
  const size_t local_table = size_t{3} << local.bits;
  if (prefer_local && from_global.bits != kNoTable) {
    // The same strings with the global table's wider codes: estimated
    // while the dictionary does not fill, written out where it does.
    const bool estimate = !Filled(written.stats, written.min_code_size) && !job.first;
    if (estimate) {
      if (gif::LzwBytes(written.stats.codes, gif::MinCodeSize(from_global.bits)) <=
          written.codes.size() + local_table) {
        written = Compress(job, from_global);
        use_local = false;
      }
    } else {
      Written global_written = Rewrite(job, written, local, from_global);
      if (global_written.codes.size() <= written.codes.size() + local_table) {
        written = std::move(global_written);
        use_local = false;
      }
    }
  }
  const int chosen_bits = use_local ? local.bits : from_global.bits;
  const size_t chosen_table = use_local ? local_table : 0;
  // Without a transparent entry of its own, a table of only the frame's
  // colours still needs a spare entry to name as transparent where the
  // frame is disposed to the background: decoders that clear to the
  // background colour otherwise fill its rectangle with the table's
  // first colour.
  const std::vector<uint8_t> opaque = OpaqueColours(job);
  const bool needs_spare = job.disposal == gif::kDisposeToBackground;
  const int opaque_bits = gif::TableBits(opaque.size() + (needs_spare ? 1 : 0));
  bool use_opaque = false;
  if (!opaque.empty() && opaque_bits < chosen_bits && EveryWay(job)) {
    Written opaque_written = CompressOpaque(job, opaque, opaque_bits);
    if (opaque_written.codes.size() + (size_t{3} << opaque_bits) <
        written.codes.size() + chosen_table) {
      written = std::move(opaque_written);
      use_opaque = true;
    }
  }
  // The opaque table's spare entry, past its colours, is the transparent
  // one where it needs one.
  const bool transparent = !use_opaque || needs_spare;
  const int transparent_index = use_opaque  ? static_cast<int>(opaque.size())
                                : use_local ? local.transparent
                                            : from_global.transparent;
  const gif::ControlBlock control = gif::MakeControlBlock(
      job.delay_cs, transparent ? transparent_index : 0, job.disposal, transparent);
  bytes->assign(control.begin(), control.end());
  const gif::ImageRect rect{job.rect.left, job.rect.top, job.rect.width, job.rect.height};
  if (!use_opaque && !use_local) {
    gif::AppendImage(bytes, rect, nullptr, 0, 0, written.min_code_size, written.codes);
    return;
  }
  // A table of its own: the opaque one or the local one.
  const size_t count = use_opaque ? opaque.size() : LocalColours(job);
  const int bits = use_opaque ? opaque_bits : local.bits;
  std::array<uint32_t, kPaletteEntries> colours;
  for (size_t i = 0; i < count; ++i) {
    colours[i] = palette.entries[use_opaque ? opaque[i] : LocalIndex(job, i)];
  }
  gif::AppendImage(bytes, rect, colours.data(), count, bits, written.min_code_size, written.codes);
}
