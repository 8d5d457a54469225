// The export's frame loop: every selected frame in order, one step after
// another: fetched from the host, prepared (diffused in the host's buffer,
// still areas as the frame before left them if so set), encoded, written,
// then a 1 ms pause that yields the processor.
#include <cstdio>

#include "color/diffuse.h"
#include "color/stable_diffusion.h"
#include "encode/frame_encoder.h"
#include "export/export_gif.h"
#include "export/export_run.h"
#include "export/gif_splice.h"
#include "export/messages.h"

namespace {

// One frame on its way from the host to the file, with the settings it is
// made with, read when the host hands it over.
struct Frame {
  int64_t number = 0;  // in the source
  int64_t k = 0;       // in the export: 0 for the first frame
  uint8_t *pixels = nullptr;  // the host's buffer, valid until the next fetch
  bool diffuse = false;
  int kernel_mode = 0;
  bool stable = false;  // still areas keep the dither of the frame before
  int threshold = 0;
  uint16_t delay_cs = 0;
  GlobalBlock encoded;  // the frame as a GIF of its own, when written whole
  DWORD length = 0;
};

// Asks the host for the frame and reads the settings it is made with. False
// when the host delivers none.
bool FetchFrame(ExportRun *run, Frame *frame) {
  frame->pixels = static_cast<uint8_t *>(
      run->host->avi_file_get_video_pixelp(run->source.get(), static_cast<int>(frame->number)));
  if (!frame->pixels) return false;
  const FILTER *fp = run->fp;
  frame->diffuse = fp->check[kCheckDiffuse] != 0;
  frame->kernel_mode = fp->check[kCheckLightKernel];
  frame->stable = fp->check[kCheckStableDither] != 0;
  frame->threshold = fp->track[kTrackThreshold];
  frame->delay_cs = ClampDelay(FrameDelay(run->timing, frame->k));
  return true;
}

// Diffuses the frame in place in the host's buffer when that is set, with
// still areas kept as the frame before left them when that is set too. Each
// encoding below indexes the pixels itself, with the frame's threshold.
// False when memory for keeping still areas runs out.
bool PrepareFrame(ExportRun *run, Frame *frame) {
  const int w = run->file_info.w, h = run->file_info.h;
  if (frame->diffuse && frame->stable) {
    return DiffuseStable(&run->stable, frame->pixels, w, h, frame->kernel_mode);
  }
  ForgetStable(&run->stable);
  if (frame->diffuse) DiffuseError(frame->pixels, w, h, frame->kernel_mode);
  return true;
}

// The frame as a single-frame GIF of its own. False when it cannot be
// encoded.
bool EncodeWholeFrame(const ExportRun &run, Frame *frame) {
  frame->encoded.reset(EncodeFrame(&run.palette, frame->pixels, run.file_info.w,
                                   run.file_info.h, &frame->length, frame->threshold));
  return frame->encoded != nullptr;
}

// Splices the encoded frame into the file, after the file's header and loop
// block for the first, and lets it go. False when it cannot be read.
bool WriteWholeFrame(ExportRun *run, Frame *frame) {
  const bool spliced = SpliceFrame(run->output.file, frame->encoded.get(), frame->length,
                                   frame->k == 0, frame->delay_cs, run->loop_count);
  frame->encoded.reset();
  return spliced;
}

// Encodes and writes the prepared frame. Written as only what changed, the
// frame is held and the frame before it written, since this one decides
// how that one is disposed. False when the frame cannot be encoded or
// written; write errors are left on the stream.
bool AddFrame(ExportRun *run, Frame *frame) {
  if (run->optimize) {
    return AddOptimizedFrame(&run->optimized, &run->palette, frame->pixels, frame->threshold,
                             frame->delay_cs, run->output.file);
  }
  return EncodeWholeFrame(*run, frame) && WriteWholeFrame(run, frame);
}

// A frame that cannot be had or written ends the run: the frames before it
// make a whole GIF, which replaces the output; without any, nothing changes.
int StopAtFrame(ExportRun *run, const Frame &frame) {
  run->scratch.reset();
  if (frame.k > 0 && !FinishFile(run)) {
    return FailRun(run, kExportWriteFailed, messages::kWriteFailed);
  }
  return FailFrame(run, frame.number);
}

}  // namespace

int WriteFrames(ExportRun *run) {
  for (int64_t f = run->s; f <= run->e; ++f) {
    Frame frame;
    frame.number = f;
    frame.k = f - run->s;
    if (!FetchFrame(run, &frame) || !PrepareFrame(run, &frame) || !AddFrame(run, &frame)) {
      return StopAtFrame(run, frame);
    }
    // Stop at the first failed write instead of encoding into a broken file.
    if (std::ferror(run->output.file)) {
      return FailRun(run, kExportWriteFailed, messages::kWriteFailed);
    }
    Sleep(1);
  }
  return kExportDone;
}
