// Rates whose GIF delays browsers do not honour: a delay under 2 hundredths
// of a second is shown for about a tenth instead, so such a GIF plays slowly.
#pragma once

#include <string>

// The one-line warning (without "vantrel: ") for a timeline of rate / scale
// frames per second that gives some frame a delay under 2 hundredths once
// the export has brought the rate into the GIF's range, saying how to keep
// the speed: the --rate that shows every k-th picture, or for an image
// `sequence` (whose pictures --rate times, one frame each) that every k-th
// picture must go; empty when every delay is 2 hundredths or more.
std::string DescribeShortDelays(int rate, int scale, bool sequence);

// The rate to suggest instead: rate / (k x scale) with k the smallest whole
// number that brings it to 50 frames per second or below, so every k-th
// picture is shown; the standard rate it is within 0.1 % of, when there is
// one (a container's rounded times make 59.94 into 19001/317); as "N" or
// "N/D".
std::string SuggestSlowerRate(int rate, int scale);

// Prints DescribeShortDelays on stderr, when it says anything.
void WarnOfShortDelays(int rate, int scale, bool sequence);
