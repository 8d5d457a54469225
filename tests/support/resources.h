// Whether the platform stand-in got back everything taken from it (Linux
// only): what the encoder and the export must release on every exit.
#pragma once

#include <gtest/gtest.h>
#include <winstub.h>

// Expects no global block, stream, image or GDI+ block outstanding beyond
// those of `before`, and GDI+ shut down as often as it was started since.
inline void ExpectAllReleasedSince(const winstub::Counters &before) {
  const winstub::Counters now = winstub::GetCounters();
  EXPECT_EQ(now.global_blocks, before.global_blocks);
  EXPECT_EQ(now.streams, before.streams);
  EXPECT_EQ(now.images, before.images);
  EXPECT_EQ(now.gdip_blocks, before.gdip_blocks);
  EXPECT_EQ(now.gdiplus_startups - before.gdiplus_startups,
            now.gdiplus_shutdowns - before.gdiplus_shutdowns);
}
