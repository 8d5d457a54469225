// FFmpeg's error codes in the user's language.
#pragma once

#include <string>

// What FFmpeg's error `code` (negative) says: its own errors in words
// translated like vantrel's, a system error as the system says it.
std::string DescribeAvError(int code);
