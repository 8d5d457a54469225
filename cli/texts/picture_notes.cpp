#include "cli/texts/picture_notes.h"

#include "language/translation.h"

namespace {

// How a player turns the pictures, as a phrase; null when it does not.
const char *DescribeTurn(int degrees, bool mirrored) {
  switch (degrees) {
    case 0: return mirrored ? _("mirrored left to right") : nullptr;
    case 90: return mirrored ? _("mirrored and turned 90° clockwise") : _("turned 90° clockwise");
    case 180: return mirrored ? _("flipped top to bottom") : _("turned 180°");
    case 270:
      return mirrored ? _("mirrored and turned 90° counterclockwise")
                      : _("turned 90° counterclockwise");
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::string> DescribeShownPictures(const VideoInfo &info, const std::string &name,
                                               bool quiet) {
  std::vector<std::string> lines;
  if (info.skipped_pictures > 0) {
    lines.push_back(Format(ngettext("warning: %s starts mid-stream: its first %d picture needs "
                                    "pictures from before its start and cannot be decoded; "
                                    "frame 0 is the first whole picture",
                                    "warning: %s starts mid-stream: its first %d pictures need "
                                    "pictures from before its start and cannot be decoded; "
                                    "frame 0 is the first whole picture",
                                    static_cast<unsigned long>(info.skipped_pictures)),
                           name.c_str(), info.skipped_pictures));
  }
  if (quiet) return lines;
  if (const char *turn = DescribeTurn(info.turn_degrees, info.mirrored)) {
    lines.push_back(Format(_("note: %s is shown %s, as its display matrix says: written upright, "
                             "%d x %d; --no-rotate keeps it as stored"),
                           name.c_str(), turn, info.width, info.height));
  }
  if (info.shaped_by_aspect) {
    lines.push_back(Format(_("note: %s has pixels of %d:%d, not square: written %d x %d, the "
                             "shape it is shown at; --size %dx%d keeps one pixel for each"),
                           name.c_str(), info.pixel_aspect_num, info.pixel_aspect_den, info.width,
                           info.height, info.picture_width, info.picture_height));
  }
  return lines;
}
