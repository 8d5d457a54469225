#include "reader/avi_straight.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "reader/avi_index.h"
#include "reader/picture_decoder.h"

namespace {

// The file FFmpeg reads, opened for reading where it is a file on disk: a
// name of FFmpeg's file protocol, with or without its prefix. -1 otherwise.
int OpenFileOnDisk(const AVFormatContext *format) {
  const char *protocol = avio_find_protocol_name(format->url);
  if (!protocol || std::strcmp(protocol, "file") != 0) return -1;
  const char *name = format->url;
  if (std::strncmp(name, "file:", 5) == 0) name += 5;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads at `pos` into the iovecs, however many reads that takes. False at
// the file's end, or with the system's error in *error.
bool ReadFully(int fd, iovec *rows, int count, int64_t pos, int *error) {
  while (count > 0) {
    const ssize_t got = preadv(fd, rows, std::min(count, IOV_MAX), pos);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *error = errno;
    if (got <= 0) return false;
    pos += got;
    for (size_t left = static_cast<size_t>(got); left > 0;) {
      const size_t step = std::min(left, rows->iov_len);
      rows->iov_base = static_cast<uint8_t *>(rows->iov_base) + step;
      rows->iov_len -= step;
      left -= step;
      if (rows->iov_len == 0) {
        ++rows;
        --count;
      }
    }
  }
  return true;
}

}  // namespace

void PlanStraightReads(VideoSource *s) {
  s->straight.clear();
  const AVFrame *first = s->held;
  const int row_bytes = first ? 4 * first->width : 0;
  if (!s->format || std::strcmp(s->format->iformat->name, "avi") != 0 || s->filter ||
      s->count.read_packets || s->count.stamps.empty() || s->count.pts.empty() || !first ||
      first->format != AV_PIX_FMT_BGRA ||
      (first->linesize[0] != -row_bytes && first->linesize[0] != row_bytes) ||
      first->width != s->frame_width || first->height != s->frame_height) {
    return;
  }
  // Rows stored top-down are read each into its place, bottom-up.
  s->straight_top_down = first->linesize[0] > 0;
  const AVStream *stream = s->format->streams[s->stream_index];
  const PictureTurn &turn = s->converter.turn;
  if (stream->codecpar->codec_id != AV_CODEC_ID_RAWVIDEO || turn.transpose || turn.from_right ||
      turn.from_bottom) {
    return;
  }
  const int64_t frame_bytes = int64_t{4} * s->frame_width * s->frame_height;
  const std::vector<PacketStamp> &stamps = s->count.stamps;
  try {
    s->straight.assign(s->count.pts.size(), -1);
  } catch (const std::bad_alloc &) {
    return;
  }
  // Picture p is the one whose packet bears its time.
  for (size_t p = 0; p < s->count.pts.size(); ++p) {
    const int64_t time = s->count.pts[p];
    const auto at = std::find_if(stamps.begin(), stamps.end(),
                                 [time](const PacketStamp &stamp) { return stamp.time == time; });
    if (at != stamps.end() && at->size == frame_bytes) s->straight[p] = at->pos;
  }
  // A descriptor of its own, read at its positions, by any thread: the
  // demuxer's reader stays where it is.
  s->straight_fd = OpenFileOnDisk(s->format);
  if (s->straight_fd < 0) s->straight.clear();
}

bool ReadsStraight(const VideoSource *s, int p) {
  return p >= 0 && static_cast<size_t>(p) < s->straight.size() && s->straight[p] >= 0;
}

bool ReadStraight(const VideoSource *s, int p, uint8_t *pixels, int *error) {
  if (!ReadsStraight(s, p)) return false;
  const size_t row_bytes = 4 * static_cast<size_t>(s->frame_width);
  const int height = s->frame_height;
  // The chunk's header with its rows: a chunk whose tag is damaged is no
  // picture, as the demuxer passes it over.
  uint8_t header[8] = {};
  std::vector<iovec> parts;
  try {
    parts.resize(static_cast<size_t>(s->straight_top_down ? height : 1) + 1);
  } catch (const std::bad_alloc &) {
    *error = AVERROR(ENOMEM);
    return false;
  }
  parts[0] = iovec{header, sizeof header};
  if (!s->straight_top_down) {
    parts[1] = iovec{pixels, row_bytes * static_cast<size_t>(height)};
  } else {
    for (int y = 0; y < height; ++y) {
      parts[static_cast<size_t>(y) + 1] =
          iovec{pixels + static_cast<size_t>(height - 1 - y) * row_bytes, row_bytes};
    }
  }
  int system_error = 0;
  if (!ReadFully(s->straight_fd, parts.data(), static_cast<int>(parts.size()),
                 s->straight[p] - static_cast<int64_t>(sizeof header), &system_error)) {
    if (system_error) *error = AVERROR(system_error);
    return false;
  }
  return IsVideoChunkHeader(header, s->stream_index,
                            static_cast<int64_t>(row_bytes) * static_cast<int64_t>(height));
}

void CloseStraightReads(VideoSource *s) {
  if (s->straight_fd >= 0) close(s->straight_fd);
  s->straight_fd = -1;
}
