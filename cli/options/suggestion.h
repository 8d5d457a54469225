// What a user may have meant by an option vantrel does not know: the nearest
// of its own names, or what another tool's usual spelling stands for here.
#pragma once

#include <string>

// For an unknown option `word` as it was written ("--widht", "--loopcount=3",
// "-ss"): the option to name instead ("--width", "--loop", "--start"), or
// empty when nothing is near enough to be a likely slip. Other tools'
// spellings are looked up first; otherwise the nearest long name by edit
// distance (a swap of two neighbours counts as one edit), within one edit
// for words of up to four letters and two for longer ones, the first of
// the option table's order on a tie.
std::string SuggestOption(const std::string &word);
