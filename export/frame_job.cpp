#include "export/frame_job.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "gif/gif_blocks.h"
#include "gif/lzw.h"

namespace {

constexpr int kNoTable = 9;  // more code bits than any table takes
constexpr size_t kNone = ~size_t{0};

// How many of a job's pixels have each palette index, among those that are
// not free and among the free ones.
struct Uses {
  std::array<size_t, kPaletteEntries> fixed{};
  std::array<size_t, kPaletteEntries> free{};
  bool any_free = false;
};

Uses CountUses(const FrameJob &job) {
  // Four histograms side by side, so that a run of one index is not one
  // chain of increments of one counter; the free byte chooses the half.
  std::array<std::array<uint32_t, size_t{2} * kPaletteEntries>, 4> parts{};
  const size_t n = job.pixels.size();
  const uint8_t *p = job.pixels.data();
  const uint8_t *f = job.free.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (size_t k = 0; k < 4; ++k) ++parts[k][size_t{f[i + k] != 0} << 8 | p[i + k]];
  }
  for (; i < n; ++i) ++parts[0][size_t{f[i] != 0} << 8 | p[i]];
  Uses uses;
  for (int c = 0; c < kPaletteEntries; ++c) {
    for (const auto &part : parts) {
      uses.fixed[c] += part[c];
      uses.free[c] += part[kPaletteEntries + c];
    }
    uses.any_free |= uses.free[c] != 0;
  }
  return uses;
}

// Whether some index of the job must be or may be transparent: a pixel is
// transparent, or free.
bool NeedsTransparency(const Uses &uses) {
  return uses.fixed[kTransparentIndex] != 0 || uses.any_free;
}

// A table the frame may be written with: the LZW minimum code size, the
// value each palette index is written as (kNotInTable: the table lacks it
// within the codes' reach; only free pixels may be so, and they are
// written as transparent), and the value named transparent, if any: a
// place no pixel that is not free uses, best one holding a colour only free
// pixels have, which they may then be written as either way. A local table
// also has its palette indices, in order, in 2^table_bits entries.
struct TableChoice {
  int code_size = kNoTable;
  std::array<uint16_t, kPaletteEntries> position;
  bool transparency = false;
  uint8_t transparent = 0;
  std::vector<uint8_t> entries;  // a local table's
  int table_bits = 0;            // a local table's
};

// The palette index each place of `choice` holds, -1 for none.
std::array<int, kPaletteEntries> Holders(const TableChoice &choice) {
  std::array<int, kPaletteEntries> holder;
  holder.fill(-1);
  for (int c = 0; c < kPaletteEntries; ++c) {
    const uint16_t at = choice.position[c];
    if (at != kNotInTable) holder[at] = c;
  }
  return holder;
}

// Whether a place holding palette index `c` (-1: none, which a table pads
// with black) of `palette` shows black; any place where `palette` is null.
// A decoder that keeps a transparent pixel's colour beside its alpha shows
// it so on the first frame and where a frame is disposed to the background,
// as in the file written whole, whose transparent entry is black.
bool Black(const FixedPalette *palette, int c) {
  return palette == nullptr || c < 0 || (palette->entries[c] & 0xFFFFFFu) == 0;
}

// Names the transparent value of `choice`, whose positions are set and
// whose code size reaches every place a pixel that is not free uses: of
// the black places within the codes' reach that no such pixel uses, the one
// whose colour most free pixels have, else the first; where there is none,
// the first one code bit further out.
void NameTransparent(const Uses &uses, const FixedPalette *black, TableChoice *choice) {
  choice->transparency = true;
  const std::array<int, kPaletteEntries> holder = Holders(*choice);
  for (; choice->code_size <= 8; ++choice->code_size) {
    const size_t reach = size_t{1} << choice->code_size;
    size_t best = kNone, best_free = 0;
    for (size_t at = 0; at < reach; ++at) {
      const int c = holder[at];
      // A colour drawn (index 0 is transparent), or one not shown black.
      if ((c > 0 && uses.fixed[c] != 0) || !Black(black, c)) continue;
      const size_t free = c >= 0 ? uses.free[c] : 0;
      if (best == kNone || free > best_free) {
        best = at;
        best_free = free;
      }
    }
    if (best != kNone) {
      choice->transparent = static_cast<uint8_t>(best);
      return;
    }
  }
  *choice = TableChoice{};  // every value is a colour the frame draws
}

// The positions within `code_size`'s reach of `position`.
void Reach(TableChoice *choice) {
  const size_t reach = size_t{1} << choice->code_size;
  for (uint16_t &at : choice->position) {
    if (at != kNotInTable && at >= reach) at = kNotInTable;
  }
}

// The global table with the fewest code bits that reach every colour of the
// job's pixels that are not free; none where it lacks one.
TableChoice GlobalChoice(const Uses &uses, const FixedPalette *black, const GlobalTable &global) {
  TableChoice choice;
  choice.position = global.position;
  size_t places = 0;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (uses.fixed[c] == 0 || c == kTransparentIndex) continue;
    const uint16_t at = global.position[c];
    if (at == kNotInTable) return TableChoice{};
    places = std::max<size_t>(places, at + size_t{1});
  }
  choice.code_size = gif::MinCodeSize(gif::TableBits(places));
  if (NeedsTransparency(uses)) NameTransparent(uses, black, &choice);
  Reach(&choice);
  return choice;
}

// A table of `entries`, in their order.
TableChoice TableOf(std::vector<uint8_t> entries) {
  TableChoice choice;
  choice.position.fill(kNotInTable);
  for (size_t i = 0; i < entries.size(); ++i)
    choice.position[entries[i]] = static_cast<uint16_t>(i);
  choice.table_bits = gif::TableBits(entries.size());
  choice.code_size = gif::MinCodeSize(choice.table_bits);
  choice.entries = std::move(entries);
  return choice;
}

// A local table: every colour of the pixels that are not free, then the
// colours most free pixels have while the places the table's size gives
// last, in palette order; its transparent value a colour only free pixels
// have, or the place after its colours. None where it would need 256
// entries, unless `whole` asks for one of the whole palette then, for a
// frame whose colours the global table lacks.
TableChoice LocalChoice(const Uses &uses, const FixedPalette *black, bool whole) {
  const bool transparency = NeedsTransparency(uses);
  std::vector<uint8_t> entries;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (uses.fixed[c] != 0 && c != kTransparentIndex) entries.push_back(static_cast<uint8_t>(c));
  }
  const size_t room = size_t{1} << gif::TableBits(entries.size() + (transparency ? 1 : 0));
  if (room >= kPaletteEntries) {
    if (!whole) return TableChoice{};
    entries.clear();
    for (int c = 0; c < kPaletteEntries; ++c) entries.push_back(static_cast<uint8_t>(c));
  } else if (transparency && uses.any_free) {
    std::array<int, kPaletteEntries> by_use;
    for (int c = 0; c < kPaletteEntries; ++c) by_use[c] = c;
    std::stable_sort(by_use.begin(), by_use.end(),
                     [&](int a, int b) { return uses.free[a] > uses.free[b]; });
    for (int c : by_use) {
      if (entries.size() == room || uses.free[c] == 0) break;
      if (uses.fixed[c] == 0 && c != kTransparentIndex) entries.push_back(static_cast<uint8_t>(c));
    }
    std::sort(entries.begin(), entries.end());
  }
  // A table of no colours would be written as none, the global one showing
  // instead: where the place named transparent must be black, one of the
  // black transparent entry.
  if (entries.empty() && black != nullptr) entries.push_back(kTransparentIndex);
  TableChoice choice = TableOf(std::move(entries));
  if (transparency) NameTransparent(uses, black, &choice);
  return choice;
}

// A frame with no transparent pixel may also be written with a table of
// exactly its pixels' colours, free ones included, each pixel its own
// index and no transparency: without it such a table may need a bit less.
// None where a pixel is transparent.
TableChoice OpaqueChoice(const Uses &uses) {
  if (uses.fixed[kTransparentIndex] != 0) return TableChoice{};
  std::vector<uint8_t> entries;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (uses.fixed[c] != 0 || uses.free[c] != 0) entries.push_back(static_cast<uint8_t>(c));
  }
  return TableOf(std::move(entries));
}

// For a frame written with `choice` without transparency that must name a
// transparent index all the same, a black place no pixel is written as: the
// first its codes cannot write, else the first none of its colours holds.
uint8_t UnwrittenValue(const Uses &uses, const FixedPalette &palette, const TableChoice &choice) {
  const std::array<int, kPaletteEntries> holder = Holders(choice);
  const size_t reach = size_t{1} << choice.code_size;
  size_t first = kNone;
  for (size_t at = 0; at < kPaletteEntries; ++at) {
    const int c = holder[at];
    if (!Black(&palette, c) || (c >= 0 && (uses.fixed[c] != 0 || uses.free[c] != 0))) continue;
    if (at >= reach) return static_cast<uint8_t>(at);
    if (first == kNone) first = at;
  }
  return static_cast<uint8_t>(first == kNone ? 0 : first);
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

// Calls run(i, end) for each run of free pixels, i to end - 1.
template <typename Run>
void ForEachFreeRun(const std::vector<uint8_t> &free, Run run) {
  for (size_t i = 0; i < free.size();) {
    if (!free[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < free.size() && free[end]) ++end;
    run(i, end);
    i = end;
  }
}

// Each run of free pixels whose pixels all have one index as its own,
// every other one transparent: a still area of one colour continues the
// colour around it, a still area of several is skipped.
std::vector<uint8_t> MixedRunsTransparent(std::vector<uint8_t> p, const std::vector<uint8_t> &free,
                                          uint8_t transparent) {
  ForEachFreeRun(free, [&](size_t i, size_t end) {
    if (std::any_of(p.begin() + i, p.begin() + end, [&](uint8_t v) { return v != p[i]; })) {
      std::fill(p.begin() + i, p.begin() + end, transparent);
    }
  });
  return p;
}

// Each run of free pixels that a transparent pixel borders, before it or
// after it, transparent, every other one its own indices: a still part at
// the edge of what is clear goes with the clear, one inside what is drawn
// goes with the drawing.
std::vector<uint8_t> RunsBesideTransparent(std::vector<uint8_t> p, const std::vector<uint8_t> &free,
                                           uint8_t transparent) {
  ForEachFreeRun(free, [&](size_t i, size_t end) {
    if ((i == 0 || p[i - 1] == transparent) || (end == p.size() || p[end] == transparent)) {
      std::fill(p.begin() + i, p.begin() + end, transparent);
    }
  });
  return p;
}

// `pixels` with every run of at least `run` free pixels transparent.
std::vector<uint8_t> LongRunsTransparent(std::vector<uint8_t> pixels,
                                         const std::vector<uint8_t> &free, size_t run,
                                         uint8_t transparent) {
  ForEachFreeRun(free, [&](size_t i, size_t end) {
    if (end - i >= run) std::fill(pixels.begin() + i, pixels.begin() + end, transparent);
  });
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

// The ways to write a job's free pixels before its compression: each as
// its own index; every run of at least kLongRun, kShortRun or one free
// pixels transparent; each continuing the run before it; the runs of
// several colours transparent; those beside transparent pixels; or each as
// whichever of its own index and the transparent one continues the
// compression's strings (the choosing encoder).
enum class Way {
  kOwn,
  kLongRuns,
  kShortRuns,
  kEveryFree,
  kContinued,
  kMixedRuns,
  kBeside,
  kChosen
};

// A frame not written every way writes its long free runs transparent only
// where they hold at least a kLongRunShare-th of its pixels: fewer change
// too little to pay for an encoding of their own.
constexpr size_t kLongRunShare = 100;

// The ways worth trying for `job`: where it is written every way, all that
// can differ from its own indices; otherwise its own indices, the long runs
// transparent where they are many, and choosing where its free runs are
// long enough to pay.
std::vector<Way> WaysFor(const FrameJob &job) {
  const bool every_way = EveryWay(job);
  // The free runs, in one pass: the longest, the pixels in long ones, and
  // how long they are on the whole, which decides whether choosing pays.
  size_t longest = 0, in_long_runs = 0, free_pixels = 0, runs = 0;
  ForEachFreeRun(job.free, [&](size_t i, size_t end) {
    longest = std::max(longest, end - i);
    if (end - i >= kLongRun) in_long_runs += end - i;
    free_pixels += end - i;
    ++runs;
  });
  std::vector<Way> ways{Way::kOwn};
  if (longest >= kLongRun && (every_way || kLongRunShare * in_long_runs >= job.free.size())) {
    ways.push_back(Way::kLongRuns);
  }
  if (every_way) {
    if (longest >= kShortRun) ways.push_back(Way::kShortRuns);
    for (Way way : {Way::kEveryFree, Way::kContinued, Way::kMixedRuns, Way::kBeside}) {
      ways.push_back(way);
    }
  }
  if (every_way || 2 * free_pixels >= kChoosingRunHalves * runs) ways.push_back(Way::kChosen);
  return ways;
}

// `pixels` (w x h) with their free pixels written `way`'s way, encoded with
// the dearer clear rule.
Written WriteWay(Way way, std::vector<uint8_t> pixels, const std::vector<uint8_t> &free, int w,
                 int h, const TableChoice &table) {
  const uint8_t t = table.transparent;
  const gif::LzwClear dearer = gif::LzwClear::kWhenDearer;
  switch (way) {
    case Way::kLongRuns: pixels = LongRunsTransparent(std::move(pixels), free, kLongRun, t); break;
    case Way::kShortRuns:
      pixels = LongRunsTransparent(std::move(pixels), free, kShortRun, t);
      break;
    case Way::kEveryFree: pixels = LongRunsTransparent(std::move(pixels), free, 1, t); break;
    case Way::kContinued: pixels = ContinueRuns(std::move(pixels), free, t); break;
    case Way::kMixedRuns: pixels = MixedRunsTransparent(std::move(pixels), free, t); break;
    case Way::kBeside: pixels = RunsBesideTransparent(std::move(pixels), free, t); break;
    case Way::kOwn: break;
    case Way::kChosen: {
      // Writes the chosen values back into the image.
      std::vector<uint8_t> codes;
      const gif::LzwStats stats = gif::AppendLzwCodesChoosing(
          pixels.data(), free.data(), pixels.size(), table.code_size, t, dearer, &codes);
      return Written{std::move(pixels), std::move(codes), stats, dearer, table.code_size};
    }
  }
  Written written;
  KeepShorter(std::move(pixels), w, h, table.code_size, dearer, &written);
  return written;
}

// Jobs of more pixels than this try their ways on a sample of their rows,
// kSampleBands bands spread over them, a kSampleShare-th of their rows in
// all, and only those at most kSampleSlackPercent per cent longer there
// than the shortest are written whole: a way that is much shorter on the
// sample is shorter on the whole, and a large job's encodings are most of
// the time the file written as only what changed takes beyond the file
// written whole.
constexpr size_t kSampledPixels = size_t{1} << 15;
constexpr int kSampleBands = 8;
constexpr int kSampleShare = 8;
constexpr size_t kSampleSlackPercent = 5;
// The choosing encoder takes about three plain encodings: it is written
// whole only where it is this many per cent shorter on the sample than
// every other way.
constexpr size_t kChosenGainPercent = 2;

// The rows of `image` (w x h) in the sample's bands, together.
std::vector<uint8_t> SampleRows(const std::vector<uint8_t> &image, int w, int h) {
  const int band = std::max(1, h / (kSampleBands * kSampleShare));
  std::vector<uint8_t> sample;
  int end = 0;  // of the band taken last
  for (int b = 0; b < kSampleBands; ++b) {
    const int top = std::clamp((2 * b + 1) * h / (2 * kSampleBands) - band / 2, 0, h - band);
    if (top < end) continue;  // within the band before, in a job of few rows
    const auto from = static_cast<ptrdiff_t>(top) * w;
    sample.insert(sample.end(), image.begin() + from,
                  image.begin() + from + static_cast<ptrdiff_t>(band) * w);
    end = top + band;
  }
  return sample;
}

// The job's pixels written in `table`: the shortest of the ways to write
// its free pixels (WaysFor), ranked on a sample of its rows where the job
// is large, the dictionary cleared once its codes cost more than a fresh
// one's, or, unless the choosing encoder's is shortest, by another rule
// where that comes out shorter. Without transparency every pixel is its
// own index.
Written Compress(const FrameJob &job, const TableChoice &table, bool any_free) {
  const std::vector<uint8_t> pixels = InTable(job, table);
  const int w = job.rect.width, h = job.rect.height;
  const bool every_way = EveryWay(job);
  std::vector<Way> ways{Way::kOwn};
  if (any_free && table.transparency) ways = WaysFor(job);
  if (ways.size() > 1 && pixels.size() > kSampledPixels) {
    const std::vector<uint8_t> sample = SampleRows(pixels, w, h);
    const std::vector<uint8_t> free = SampleRows(job.free, w, h);
    const int rows = static_cast<int>(sample.size() / static_cast<size_t>(w));
    std::vector<size_t> lengths;
    size_t plain = SIZE_MAX;  // the shortest of the ways other than choosing
    for (Way way : ways) {
      lengths.push_back(WriteWay(way, sample, free, w, rows, table).codes.size());
      if (way != Way::kChosen) plain = std::min(plain, lengths.back());
    }
    std::vector<Way> kept;
    std::vector<size_t> kept_lengths;
    for (size_t i = 0; i < ways.size(); ++i) {
      if (ways[i] == Way::kChosen && 100 * lengths[i] > (100 - kChosenGainPercent) * plain)
        continue;
      kept.push_back(ways[i]);
      kept_lengths.push_back(lengths[i]);
    }
    const size_t shortest = *std::min_element(kept_lengths.begin(), kept_lengths.end());
    ways.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
      if (100 * kept_lengths[i] <= (100 + kSampleSlackPercent) * shortest) ways.push_back(kept[i]);
    }
  }
  Written best;
  Way best_way = Way::kOwn;
  for (Way way : ways) {
    Written written = WriteWay(way, pixels, job.free, w, h, table);
    if (best.codes.empty() || written.codes.size() < best.codes.size()) {
      best = std::move(written);
      best_way = way;
    }
  }
  // The plain encoder's other clear rules seldom beat what the choosing
  // encoder chose.
  if (best_way != Way::kChosen) TryClearRules(job, every_way, &best);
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
  // Transparent, or the colour only free pixels have that shares its place.
  if (from.transparency) value[from.transparent] = to.transparent;
  std::vector<uint8_t> image(written.image.size());
  for (size_t i = 0; i < image.size(); ++i) image[i] = value[written.image[i]];
  Written best;
  KeepShorter(std::move(image), job.rect.width, job.rect.height, to.code_size, written.clear,
              &best);
  return best;
}

// The bytes of a local table of `choice`'s size, none for the global one.
size_t TableBytes(const TableChoice &choice) {
  return choice.entries.empty() ? 0 : size_t{3} << choice.table_bits;
}

}  // namespace

ColourSet FrameColours(const FrameJob &job) {
  std::array<uint8_t, size_t{2} * kPaletteEntries> seen{};
  for (size_t i = 0; i < job.pixels.size(); ++i) {
    seen[size_t{job.free[i] != 0} << 8 | job.pixels[i]] = 1;
  }
  ColourSet colours;
  bool any_free = false;
  for (int c = 0; c < kPaletteEntries; ++c) {
    colours[c] = seen[c] != 0;
    any_free |= seen[kPaletteEntries + c] != 0;
  }
  if (any_free) colours.set(kTransparentIndex);
  return colours;
}

void AskForBlack(const FrameJob &job, const FixedPalette &palette, size_t table_colours,
                 ColourSet *colours) {
  // A frame disposed to the background must name a black place transparent
  // (see Black). (The first frame alone takes the place past the table's
  // colours, black too.)
  if (!(*colours)[kTransparentIndex] || job.disposal != gif::kDisposeToBackground) return;
  // Codes that reach past every colour of the table, and past a black
  // another frame asked for, find a padded place there.
  const size_t drawn = colours->count() - 1;
  if ((size_t{1} << gif::MinCodeSize(gif::TableBits(drawn + 1))) > table_colours + 1) return;
  for (int c = 1; c < static_cast<int>(palette.count); ++c) {
    if (Black(&palette, c) && !(*colours)[c]) {
      colours->reset(kTransparentIndex);
      colours->set(c);
      return;
    }
  }
}

void EncodeFrameJob(const FrameJob &job, const FixedPalette &palette, const GlobalTable &global,
                    std::vector<uint8_t> *bytes) {
  const Uses uses = CountUses(job);
  // The first frame and those disposed to the background name a black
  // place transparent (see Black).
  const FixedPalette *black =
      job.first || job.disposal == gif::kDisposeToBackground ? &palette : nullptr;
  const TableChoice from_global = GlobalChoice(uses, black, global);
  const TableChoice local = LocalChoice(uses, black, from_global.code_size == kNoTable);
  // The global table wins where it needs no more code bits than the local
  // one; it may lack the frame's colours, a local table never does.
  const bool prefer_local = local.code_size < from_global.code_size;
  Written written = Compress(job, prefer_local ? local : from_global, uses.any_free);
  const TableChoice *chosen = prefer_local ? &local : &from_global;
  if (prefer_local && from_global.code_size != kNoTable) {
    // The same strings with the global table's wider codes: estimated
    // while the dictionary does not fill, written out where it does.
    const bool estimate = !Filled(written.stats, written.min_code_size) && !job.first;
    if (estimate) {
      if (gif::LzwBytes(written.stats.codes, from_global.code_size) <=
          written.codes.size() + TableBytes(local)) {
        written = Compress(job, from_global, uses.any_free);
        chosen = &from_global;
      }
    } else {
      Written global_written = Rewrite(job, written, local, from_global);
      if (global_written.codes.size() <= written.codes.size() + TableBytes(local)) {
        written = std::move(global_written);
        chosen = &from_global;
      }
    }
  }
  const TableChoice opaque = OpaqueChoice(uses);
  if (opaque.code_size < chosen->code_size && EveryWay(job)) {
    Written opaque_written = Compress(job, opaque, false);
    if (opaque_written.codes.size() + TableBytes(opaque) <
        written.codes.size() + TableBytes(*chosen)) {
      written = std::move(opaque_written);
      chosen = &opaque;
    }
  }
  // Every frame disposed to the background names a transparent index, and
  // so does the first: some decoders show nothing transparent in a file
  // whose first frame names none.
  const bool transparency =
      chosen->transparency || job.disposal == gif::kDisposeToBackground || job.first;
  const uint8_t transparent = chosen->transparency ? chosen->transparent
                              : transparency       ? UnwrittenValue(uses, palette, *chosen)
                                                   : 0;
  const gif::ControlBlock control =
      gif::MakeControlBlock(job.delay_cs, transparent, job.disposal, transparency);
  bytes->assign(control.begin(), control.end());
  const gif::ImageRect rect{job.rect.left, job.rect.top, job.rect.width, job.rect.height};
  if (chosen->entries.empty()) {
    gif::AppendImage(bytes, rect, nullptr, 0, 0, written.min_code_size, written.codes);
    return;
  }
  std::array<uint32_t, kPaletteEntries> colours;
  for (size_t i = 0; i < chosen->entries.size(); ++i)
    colours[i] = palette.entries[chosen->entries[i]];
  gif::AppendImage(bytes, rect, colours.data(), chosen->entries.size(), chosen->table_bits,
                   written.min_code_size, written.codes);
}
