// The export's messages for a terminal: the export's own code page 932 words
// as UTF-8, and, for users whose lines are not in Japanese, what they say in
// English.
#pragma once

#include <string>

// What the export's message `text` (code page 932, as the plug-in shows it)
// says in English, line for line (a message of two lines has two), from one
// table of the export's texts, those with numbers (the frame message and the
// completion message) included. Empty for a text the table does not know.
std::string EnglishMessage(const char *text);
