#pragma once
// The start-up banner: the conditions for copying, the logo, and a wait of
// 15 seconds that any key ends.

#include "console/backend.h"
#include "console/screen.h"

namespace calvox {

inline constexpr int kBannerSeconds = 15;

// Whole seconds from start to now as the banner counts them: seconds and
// hundredths subtracted, 60 seconds added when the hour and minute differ.
int banner_elapsed_seconds(const TimeOfDay& start, const TimeOfDay& now);

// Draws the banner text.
void draw_banner(Screen& screen);

// Shows the banner unless a key is already waiting, then waits for a key or
// the time-out. Every key read here is discarded.
void run_banner(Screen& screen, Backend& backend);

}  // namespace calvox
