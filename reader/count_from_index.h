// Counting the pictures of a video stream from its container's index alone,
// where that index can be trusted to list every packet.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

#include "reader/picture_count.h"

// Counts the pictures of stream `stream_index` of `format`, just opened,
// from the container's index, reading no packet, when that gives what
// reading every packet would (see the definition for when it does). A packet
// without a duration lasts `default_duration` units. False, with nothing
// counted, when the index cannot be trusted.
bool CountFromIndex(AVFormatContext *format, int stream_index, int64_t default_duration,
                    PictureCount *count);
