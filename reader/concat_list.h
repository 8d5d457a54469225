// The files a concat list ("ffconcat version 1.0", then "file NAME" lines)
// names. The demuxer that reads such a list opens each file through a
// demuxer of its own, past the reach of the list's own callbacks.
#pragma once

#include <string>
#include <vector>

// The files the concat list at `url` names, in its order: a relative name
// from the list's own folder, an absolute one or one with a protocol
// ("file:...") as written. Empty when the list cannot be read.
std::vector<std::string> ReadConcatList(const char *url);
