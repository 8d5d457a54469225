#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t received = 0;
volatile sig_atomic_t frames_done = 0;
volatile sig_atomic_t told = 0;
volatile sig_atomic_t holding = 0;
volatile sig_atomic_t held = 0;  // a second signal that came while holding

// The interrupted line, with calls a signal handler may make.
void WriteInterruptedLine() {
  if (told) return;
  told = 1;
  char line[64] = "vantrel: interrupted after ";
  size_t length = sizeof "vantrel: interrupted after " - 1;
  char digits[16];
  size_t count = 0;
  unsigned value = frames_done < 0 ? 0u : static_cast<unsigned>(frames_done);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (count) line[length++] = digits[--count];
  for (const char c : " frames\n") {
    if (c) line[length++] = c;
  }
  static_cast<void>(write(STDERR_FILENO, line, length));
}

void EndNow(int signal_number) {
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

int InterruptSignal() { return received; }

void SetFramesDone(int frames) { frames_done = frames; }

int ReportInterrupt() {
  WriteInterruptedLine();
  return 128 + received;
}

void HoldInterrupts() { holding = 1; }

void ReleaseInterrupts() {
  holding = 0;
  if (held) EndNow(held);
}
