// Counting the pictures of a video stream, from the container's index where
// it can be trusted to list them all, else by reading every packet.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

#include "reader/picture_count.h"

// Counts the pictures of stream `stream_index` of `format`, just opened:
// from its index when that gives what reading every packet would, else by
// reading them (with `packet` as scratch). A packet without a duration lasts
// `default_duration` units. `by_reading` always reads them, for comparing the
// two ways.
PictureCount CountPictures(AVFormatContext *format, int stream_index, AVPacket *packet,
                           int64_t default_duration, bool by_reading);
