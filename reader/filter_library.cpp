#include "reader/filter_library.h"

extern "C" {
#include <libavfilter/version.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

namespace {

// The library of the major version the reader was built against.
constexpr char kLibraryName[] = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

struct Loaded {
  FilterLibrary functions{};
  bool complete = false;
  std::string reason;
};

template <typename Function>
bool Find(void *library, const char *name, Function *function, std::string *reason) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  if (!*function && reason->empty()) *reason = dlerror();
  return *function != nullptr;
}

Loaded Load() {
  Loaded loaded;
  void *library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *reason = dlerror();
    loaded.reason = reason ? reason : kLibraryName;
    return loaded;
  }
  FilterLibrary &f = loaded.functions;
  std::string &r = loaded.reason;
  loaded.complete = Find(library, "avfilter_graph_alloc", &f.graph_alloc, &r) &
                    Find(library, "avfilter_graph_create_filter", &f.graph_create_filter, &r) &
                    Find(library, "avfilter_get_by_name", &f.get_by_name, &r) &
                    Find(library, "avfilter_inout_alloc", &f.inout_alloc, &r) &
                    Find(library, "avfilter_inout_free", &f.inout_free, &r) &
                    Find(library, "avfilter_graph_parse_ptr", &f.graph_parse_ptr, &r) &
                    Find(library, "avfilter_graph_config", &f.graph_config, &r) &
                    Find(library, "avfilter_graph_free", &f.graph_free, &r) &
                    Find(library, "av_buffersrc_add_frame", &f.buffersrc_add_frame, &r) &
                    Find(library, "av_buffersink_get_frame", &f.buffersink_get_frame, &r);
  return loaded;  // the library stays loaded for the process's life
}

}  // namespace

const FilterLibrary *LoadFilterLibrary(std::string *error) {
  static const Loaded loaded = Load();
  if (loaded.complete) return &loaded.functions;
  *error = loaded.reason;
  return nullptr;
}
