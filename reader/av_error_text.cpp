#include "reader/av_error_text.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cstring>

#include "language/translation.h"

namespace {

struct AvError {
  int code;
  const char *text;  // FFmpeg's own words for it
};

const AvError kAvErrors[] = {
    {AVERROR_BSF_NOT_FOUND, N_("Bitstream filter not found")},
    {AVERROR_BUG, N_("Internal bug, should not have happened")},
    {AVERROR_BUG2, N_("Internal bug, should not have happened")},
    {AVERROR_BUFFER_TOO_SMALL, N_("Buffer too small")},
    {AVERROR_DECODER_NOT_FOUND, N_("Decoder not found")},
    {AVERROR_DEMUXER_NOT_FOUND, N_("Demuxer not found")},
    {AVERROR_ENCODER_NOT_FOUND, N_("Encoder not found")},
    {AVERROR_EOF, N_("End of file")},
    {AVERROR_EXIT, N_("Immediate exit requested")},
    {AVERROR_EXTERNAL, N_("Generic error in an external library")},
    {AVERROR_FILTER_NOT_FOUND, N_("Filter not found")},
    {AVERROR_INVALIDDATA, N_("Invalid data found when processing input")},
    {AVERROR_MUXER_NOT_FOUND, N_("Muxer not found")},
    {AVERROR_OPTION_NOT_FOUND, N_("Option not found")},
    {AVERROR_PATCHWELCOME, N_("Not yet implemented in FFmpeg, patches welcome")},
    {AVERROR_PROTOCOL_NOT_FOUND, N_("Protocol not found")},
    {AVERROR_STREAM_NOT_FOUND, N_("Stream not found")},
    {AVERROR_UNKNOWN, N_("Unknown error occurred")},
    {AVERROR_EXPERIMENTAL, N_("Experimental feature")},
    {AVERROR_INPUT_CHANGED, N_("Input changed")},
    {AVERROR_OUTPUT_CHANGED, N_("Output changed")},
};

}  // namespace

std::string DescribeAvError(int code) {
  for (const AvError &e : kAvErrors) {
    if (e.code == code) return _(e.text);
  }
  // AVERROR(e) is -e for the system's errors.
  if (code < 0 && code > -4096) return std::strerror(-code);
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}
