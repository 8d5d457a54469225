// The splice on arbitrary encoded bytes: either a clean refusal, or output
// that, closed, is a GIF a decoder reads. An exactly sized heap copy makes
// any read past the end visible to the address sanitizer.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "export/gif_splice.h"
#include "support/giflib_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  if (size) std::memcpy(bytes.get(), data, size);

  char *text = nullptr;
  size_t text_size = 0;
  FILE *out = open_memstream(&text, &text_size);
  const bool first = SpliceFrame(out, bytes.get(), size, true, 3, 0);
  const bool second = first && SpliceFrame(out, bytes.get(), size, false, 4, 0);
  WriteClosingBlocks(out);
  std::fclose(out);
  if (first != second) std::abort();  // the same bytes cannot be readable once only

  if (first) {
    // The splice does not decode image data, so neither does the check: it
    // walks the blocks with giflib's record reader, an independent parser.
    GifMemoryReader reader{text, text_size};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, ReadGifMemory, &error);
    if (!gif) std::abort();
    int images = 0;
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
      if (DGifGetRecordType(gif, &type) != GIF_OK) std::abort();
      GifByteType *block = nullptr;
      if (type == IMAGE_DESC_RECORD_TYPE) {
        int code_size = 0;
        if (DGifGetImageDesc(gif) != GIF_OK || DGifGetCode(gif, &code_size, &block) != GIF_OK) {
          std::abort();
        }
        ++images;
      } else if (type == EXTENSION_RECORD_TYPE) {
        int label = 0;
        if (DGifGetExtension(gif, &label, &block) != GIF_OK) std::abort();
      } else if (type != TERMINATE_RECORD_TYPE) {
        std::abort();
      }
      while (block) {
        if ((type == IMAGE_DESC_RECORD_TYPE ? DGifGetCodeNext(gif, &block)
                                            : DGifGetExtensionNext(gif, &block)) != GIF_OK) {
          std::abort();
        }
      }
    }
    if (images != 2) std::abort();
    DGifCloseFile(gif, &error);
  }
  std::free(text);
  return 0;
}
