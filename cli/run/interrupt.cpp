#include "cli/run/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "language/translation.h"

namespace {

volatile sig_atomic_t received = 0;
volatile sig_atomic_t frames_done = 0;
volatile sig_atomic_t told = 0;
volatile sig_atomic_t holding = 0;
volatile sig_atomic_t held = 0;  // a second signal that came while holding
void (*volatile abrupt_exit_cleanup)() = nullptr;

// The interrupted line around its number, in the user's language once
// TranslateInterruptedLine has run.
constexpr size_t kPartBytes = 256;
char before_number[kPartBytes] = "vantrel: interrupted after ";
char after_number[kPartBytes] = " frames\n";

// The interrupted line, with calls a signal handler may make.
void WriteInterruptedLine() {
  if (told) return;
  told = 1;
  char line[2 * kPartBytes + 16];
  size_t length = 0;
  for (const char *c = before_number; *c; ++c) line[length++] = *c;
  char digits[16];
  size_t count = 0;
  unsigned value = frames_done < 0 ? 0u : static_cast<unsigned>(frames_done);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (count) line[length++] = digits[--count];
  for (const char *c = after_number; *c; ++c) line[length++] = *c;
  static_cast<void>(write(STDERR_FILENO, line, length));
}

void EndNow(int signal_number) {
  if (void (*cleanup)() = abrupt_exit_cleanup) cleanup();
  WriteInterruptedLine();
  _exit(128 + signal_number);
}

void OnSignal(int signal_number) {
  if (!received) {
    received = signal_number;
  } else if (holding) {
    held = signal_number;
  } else {
    EndNow(signal_number);
  }
}

}  // namespace

void InstallInterruptHandlers() {
  received = 0;
  told = 0;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before;
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

void TranslateInterruptedLine() {
  // TRANSLATORS: written when Ctrl-C stops vantrel; %d is the number of
  // frames written, and must stay as it is, once.
  const char *text = _("interrupted after %d frames");
  const char *number = std::strstr(text, "%d");
  const std::string before = "vantrel: " + std::string(text, number ? number - text : 0);
  const std::string after = std::string(number ? number + 2 : "") + "\n";
  if (!number || std::strstr(number + 2, "%") || before.size() >= kPartBytes ||
      after.size() >= kPartBytes) {
    return;
  }
  // Signals wait while the parts change, so none reads one half written.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  std::memcpy(before_number, before.c_str(), before.size() + 1);
  std::memcpy(after_number, after.c_str(), after.size() + 1);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int InterruptSignal() { return received; }

void SetFramesDone(int frames) { frames_done = frames; }

int FramesDone() { return frames_done; }

void SetAbruptExitCleanup(void (*cleanup)()) { abrupt_exit_cleanup = cleanup; }

int ReportInterrupt(const std::string &line) {
  const std::string text = "vantrel: " + line + "\n";
  // A second signal, on whichever thread it lands, waits until the line is
  // out: it must neither cut the line off nor end the program without one.
  const sig_atomic_t was_holding = holding;
  holding = 1;
  if (!told) {
    told = 1;
    static_cast<void>(write(STDERR_FILENO, text.data(), text.size()));
  }
  holding = was_holding;
  if (!was_holding && held) EndNow(held);
  return 128 + received;
}

void HoldInterrupts() { holding = 1; }

void ReleaseInterrupts() {
  holding = 0;
  if (held) EndNow(held);
}
