#include "export/palette_pass.h"

#include <cerrno>
#include <cstdint>
#include <new>

#include "color/choose_palette.h"
#include "color/colour_count.h"
#include "export/export_control.h"
#include "export/messages.h"

namespace {

// Reads the selection into *count, and which frames repeat the one before
// into the recipe; kExportDone, or how the run ended.
int CountSelection(ExportRun *run, ColourCount *count) {
  EditSide &edit = run->edit;
  const size_t pixels =
      static_cast<size_t>(run->recipe.width) * static_cast<size_t>(run->recipe.height);
  std::vector<uint8_t> &repeats = run->recipe.repeats;
  repeats.clear();
  for (int64_t f = run->first_frame; f <= run->last_frame; ++f) {
    if (!PumpProgress(&run->progress)) return StopRun(run);
    if (ExportCancelled()) return EndCancelled(run);
    const uint8_t *frame = static_cast<const uint8_t *>(
        edit.host->avi_file_get_video_pixelp(edit.source.get(), static_cast<int>(f)));
    if (ExportCancelled()) return EndCancelled(run);
    if (!frame) return FailFrame(run, f);
    repeats.push_back(!count->AddFrame(frame, pixels, edit.fp->track[kTrackThreshold]));
  }
  return kExportDone;
}

}  // namespace

int ChooseRunPalette(ExportRun *run) {
  FrameRecipe &recipe = run->recipe;
  const int entries = ChosenPaletteEntries();
  if (entries == 0) {
    BuildPalette(&recipe.palette);
    return kExportDone;
  }
  SetChoosingColours(true);
  int code = kExportDone;
  try {
    ColourCount count;
    code = CountSelection(run, &count);
    SetChoosingColours(false);
    if (code != kExportDone) {
      run->recipe.repeats.clear();
      return code;
    }
    ChoosePalette(count.Colours(), count.DroppedBits(), entries, &recipe.palette);
    recipe.chosen = std::make_unique<PaletteSearch>(recipe.palette);
  } catch (const std::bad_alloc &) {
    SetChoosingColours(false);
    return FailRun(run, kExportOutOfMemory, messages::kOutOfMemory, ENOMEM);
  }
  return kExportDone;
}
