#include "cli/run/progress.h"

#include <unistd.h>

#include <cmath>

#include "language/translation.h"

namespace {

// Back to the line's start, and the line emptied.
constexpr char kClearLine[] = "\r\033[K";

}  // namespace

Progress::Progress(FILE *stream, bool enabled)
    : stream_(stream), enabled_(enabled && isatty(fileno(stream))) {}

void Progress::Start(int total_frames) {
  total_ = total_frames > 0 ? total_frames : 0;
  started_ = Clock::now();
  last_drawn_ = started_ - std::chrono::seconds(1);
}

void Progress::Pass(int pass, int passes) {
  if (pass == pass_ && passes == passes_) return;
  pass_ = pass;
  passes_ = passes;
  Start(total_);
}

void Progress::Update(int done) {
  if (!enabled_ || total_ == 0) return;
  const Clock::time_point now = Clock::now();
  if (done < total_ && now - last_drawn_ < std::chrono::milliseconds(200)) return;
  last_drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double fps = seconds > 0 ? done / seconds : 0;
  const int left = fps > 0 ? static_cast<int>(std::lround((total_ - done) / fps)) : 0;
  // TRANSLATORS: the progress line: frames done, of all; per cent; frames
  // per second; minutes and seconds left.
  std::fputs(kClearLine, stream_);
  if (passes_ > 1) {
    // TRANSLATORS: before the progress line, where the frames are read once
    // to choose their colours and once to write them.
    std::fprintf(stream_,
                 pass_ == 1 ? _("colours, pass %d of %d: ") : _("writing, pass %d of %d: "), pass_,
                 passes_);
  }
  std::fprintf(stream_, _("%d/%d frames  %3d%%  %6.1f fps  %d:%02d left"), done, total_,
               static_cast<int>(100.0 * done / total_), fps, left / 60, left % 60);
  std::fflush(stream_);
  drawn_ = true;
}

void Progress::Read(const std::string &what, int64_t bytes, int64_t bound) {
  constexpr int64_t kManyBytes = 16'000'000;
  if (!enabled_ || bytes < kManyBytes) return;
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - last_drawn_ < std::chrono::milliseconds(200)) return;
  last_drawn_ = now;
  std::fputs(kClearLine, stream_);
  // TRANSLATORS: the progress line while an input is copied: megabytes
  // (10^6 bytes) so far, and at most.
  std::fprintf(stream_, _("reading %s: %.1f MB of at most %.0f MB"), what.c_str(), bytes / 1e6,
               bound / 1e6);
  std::fflush(stream_);
  drawn_ = true;
}

void Progress::Clear() {
  if (!drawn_) return;
  std::fputs(kClearLine, stream_);
  std::fflush(stream_);
  drawn_ = false;
}
