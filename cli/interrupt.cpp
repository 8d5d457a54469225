#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t received = 0;

void OnSignal(int signal_number) {
  if (received) _exit(128 + signal_number);
  received = signal_number;
}

}  // namespace

void InstallInterruptHandlers() {
  received = 0;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

int InterruptSignal() { return received; }
