// FFmpeg's filter library, loaded when a source first needs its filters:
// most exports need none, and loading it with the libraries it needs in
// turn is about a third of what starting vantrel costs.
#pragma once

#include <cstdint>  // before FFmpeg's headers, which want its constant macros

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <string>

// The functions the reader calls, by the names FFmpeg gives them.
struct FilterLibrary {
  decltype(&avfilter_graph_alloc) graph_alloc;
  decltype(&avfilter_graph_create_filter) graph_create_filter;
  decltype(&avfilter_get_by_name) get_by_name;
  decltype(&avfilter_inout_alloc) inout_alloc;
  decltype(&avfilter_inout_free) inout_free;
  decltype(&avfilter_graph_parse_ptr) graph_parse_ptr;
  decltype(&avfilter_graph_config) graph_config;
  decltype(&avfilter_graph_free) graph_free;
  decltype(&av_buffersrc_add_frame) buffersrc_add_frame;
  decltype(&av_buffersink_get_frame) buffersink_get_frame;
};

// The library, loaded on the first call (from any thread) and kept; null,
// with the system's reason in *error, when it cannot be loaded whole.
const FilterLibrary *LoadFilterLibrary(std::string *error);
