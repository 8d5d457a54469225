// What vantrel says of how a source's pictures are shown: turned upright,
// at the shape of their pixels, and those left out at its start.
#pragma once

#include <string>
#include <vector>

#include "reader/source_choice.h"

// The lines (without "vantrel: ") for the source `name` (as messages name
// it) that opened as `info`: a warning when pictures at its start could not
// be decoded, and unless `quiet` a note each when its pictures were turned
// upright and when they are written at the shape they are shown at.
std::vector<std::string> DescribeShownPictures(const VideoInfo &info, const std::string &name,
                                               bool quiet);
