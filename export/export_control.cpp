#include "export/export_control.h"

#include <atomic>

namespace {

std::atomic<FailureListener> current_listener{nullptr};
std::atomic<bool> cancelled{false};
std::atomic<int> chosen_entries{0};
std::atomic<bool> choosing_now{false};
std::atomic<int> not_looked_at{-1};
std::atomic<FrameExchange> current_exchange{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void ListenForFailures(FailureListener listener) { current_listener.store(listener); }

void CancelExport() { cancelled.store(true); }

bool ExportCancelled() { return cancelled.load(); }

void StartUncancelled() { cancelled.store(false); }

void TellFailure(const ExportFailure &failure) {
  if (const FailureListener heard = current_listener.load()) heard(failure);
}

void ChooseColoursForSelection(int entries) { chosen_entries.store(entries); }

bool ChoosingColours() { return choosing_now.load(); }

int ChosenPaletteEntries() { return chosen_entries.load(); }

void SetChoosingColours(bool choosing) { choosing_now.store(choosing); }

int FrameNotLookedAt() { return not_looked_at.load(); }

void SetFrameNotLookedAt(int frame) { not_looked_at.store(frame); }

void ExchangeFramesWith(FrameExchange exchange) { current_exchange.store(exchange); }

bool ExchangeFrame(int frame, std::vector<uint8_t> *buffer) {
  const FrameExchange with = current_exchange.load();
  return with && with(frame, buffer);
}
