// Why this equals the plain scan (distance 16 * max + sum of the channel
// distances, ties to the later index):
// - The cube entry with each channel rounded to its nearest level has the
//   least distance among cube entries, and no other cube entry ties it:
//   levels are 51 apart, so each channel's nearest level is unique, and any
//   other choice makes that channel's distance, and the sum, strictly larger.
// - Entries 9-17 and 39 repeat cube colours at lower indices, so they never
//   win: the cube entry is as near and comes later.
// - That leaves the grey ramp (18-38) and entries 1-8. Both come before the
//   cube, so they win only when strictly nearer. Each is skipped when a lower
//   bound on its distance already reaches the cube's.
#include "color/fixed_match.h"

#include <cstring>

namespace {

struct Tables {
  uint8_t level[256];          // nearest cube level 0..5
  uint8_t cube_distance[256];  // to that level
  uint8_t classic_distance[256];  // to the nearest of 0, 128, 192
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    const int level = (c + 25) / 51;
    t.level[c] = static_cast<uint8_t>(level);
    t.cube_distance[c] = static_cast<uint8_t>(c > 51 * level ? c - 51 * level : 51 * level - c);
    const int to_128 = c > 128 ? c - 128 : 128 - c;
    const int to_192 = c > 192 ? c - 192 : 192 - c;
    int nearest = c < to_128 ? c : to_128;
    t.classic_distance[c] = static_cast<uint8_t>(nearest < to_192 ? nearest : to_192);
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// Entries 1-8: the only classic colours not repeated in the cube.
constexpr uint8_t kClassic[8][3] = {{128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},   {128, 0, 128}, {0, 128, 128},
                                    {128, 128, 128}, {192, 192, 192}};

inline int Abs(int v) { return v < 0 ? -v : v; }
inline int Max3(int a, int b, int c) {
  const int m = a > b ? a : b;
  return m > c ? m : c;
}
inline int Min3(int a, int b, int c) {
  const int m = a < b ? a : b;
  return m < c ? m : c;
}
inline int Distance(int dr, int dg, int db) { return 16 * Max3(dr, dg, db) + dr + dg + db; }

inline int GreyDistance(int r, int g, int b, int ramp) {
  const int v = 6 + 12 * ramp;
  return Distance(Abs(r - v), Abs(g - v), Abs(b - v));
}

}  // namespace

bool IsFixedPalette(const FixedPalette *palette) {
  static const FixedPalette fixed = [] {
    FixedPalette p;
    BuildPalette(&p);
    return p;
  }();
  return std::memcmp(palette, &fixed, sizeof fixed) == 0;
}

int MatchFixedColor(uint32_t colour) {
  const int r = (colour >> 16) & 0xFF;
  const int g = (colour >> 8) & 0xFF;
  const int b = colour & 0xFF;

  const int dr = kTables.cube_distance[r];
  const int dg = kTables.cube_distance[g];
  const int db = kTables.cube_distance[b];
  int best_distance = Distance(dr, dg, db);
  int best_index = CubeIndex(kTables.level[r], kTables.level[g], kTables.level[b]);

  // Any grey v is at least half the spread away in the channel farthest
  // from it, and the three distances add up to at least the spread.
  const int high = Max3(r, g, b);
  const int low = Min3(r, g, b);
  const int spread = high - low;
  if (16 * ((spread + 1) / 2) + spread < best_distance) {
    // The distance to v is convex in v: walk from the ramp step nearest the
    // middle of the channels to the latest step of least distance.
    int ramp = (high + low) / 2 / 12;
    if (ramp > 20) ramp = 20;
    int d = GreyDistance(r, g, b, ramp);
    bool moved_up = false;
    while (ramp < 20) {
      const int up = GreyDistance(r, g, b, ramp + 1);
      if (up > d) break;
      d = up;
      ++ramp;
      moved_up = true;
    }
    while (!moved_up && ramp > 0) {
      const int down = GreyDistance(r, g, b, ramp - 1);
      if (down >= d) break;
      d = down;
      --ramp;
    }
    if (d < best_distance) {
      best_distance = d;
      best_index = kGreyRampFirst + ramp;
    }
  }

  const int cr = kTables.classic_distance[r];
  const int cg = kTables.classic_distance[g];
  const int cb = kTables.classic_distance[b];
  if (Distance(cr, cg, cb) < best_distance) {
    // Entries 1-8 must be strictly nearer than the later entry found so
    // far; among themselves the later one wins a tie.
    int limit = best_distance - 1;
    for (int i = 0; i < 8; ++i) {
      const int d =
          Distance(Abs(r - kClassic[i][0]), Abs(g - kClassic[i][1]), Abs(b - kClassic[i][2]));
      if (d <= limit) {
        limit = d;
        best_index = i + 1;
      }
    }
  }
  return best_index;
}
