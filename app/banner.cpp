/*
 * Draws a start-up page of fixed text and a block logo, then polls the back end until a key, the
 * end of input or the time-out. Each poll turns two clock readings into elapsed seconds and idles
 * if the wait goes on. A key already waiting on entry skips both the drawing and the wait.
 */
#include "app/banner.h"

#include <string>
#include <string_view>

#include "app/options.h"

namespace calvox {
namespace {

// "#" is a full block.
constexpr std::string_view kLogo[] = {
    " #####    ####   ##      ##    ##   #####   ##    ##",
    "##       ##  ##  ##      ##    ##  ##   ##   ##  ## ",
    "##       ######  ##      ##    ##  ##   ##    ####  ",
    "##       ##  ##  ##       ##  ##   ##   ##   ##  ## ",
    " #####   ##  ##  ######     ##      #####   ##    ##",
};

// After "Calvox " and the version.
constexpr std::string_view kTitle = " - an equation-solving worksheet for the text terminal";

constexpr std::string_view kNotice[] = {
    "",
    "You may copy this program and give it to others, provided that you pass",
    "it on whole and unchanged, with this notice, and charge nothing for it",
    "beyond the cost of copying. It comes with no warranty of any kind.",
};

constexpr std::string_view kRights[] = {
    "Calvox is the name of this program. Copyright (C) the Calvox authors.",
    "All rights reserved except as granted above.",
    "",
    "Press any key to begin.",
};

void discard_key(Backend& backend) { (void)backend.read_key(); }

}  // namespace

// From 9:41:53.20 to 9:42:08.10 the hundredths give -10, which becomes 90 with a second borrowed;
// 8 - 53 - 1 is -46, and the added minute makes it 14. One minute is added however far apart the
// times are, so the count holds for spans of up to a minute.
int banner_elapsed_seconds(const TimeOfDay& start, const TimeOfDay& now) {
  int seconds = now.second - start.second;
  int hundredths = now.hundredths - start.hundredths;
  if (hundredths < 0) {
    hundredths += 100;
    --seconds;
  }
  if (now.hour != start.hour || now.minute != start.minute) seconds += 60;
  return seconds;
}

void draw_banner(Screen& screen) {
  screen.clear();
  int row = 2;
  const std::string title = "Calvox " + std::string(kVersion) + std::string(kTitle);
  screen.write_chars(4, row++, title, kPlainAttr);
  for (std::string_view line : kNotice) screen.write_chars(4, row++, line, kPlainAttr);
  row += 2;
  for (std::string_view line : kLogo) {
    // Only the "#" cells are written; the gaps rely on the clear above. The title and notice take
    // rows 2 to 6, so the logo fills rows 9 to 13.
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == '#') screen.put_char(14 + static_cast<int>(i), row, 0xDB, kPlainAttr);
    ++row;
  }
  row += 2;
  for (std::string_view line : kRights) screen.write_chars(4, row++, line, kPlainAttr);
}

void run_banner(Screen& screen, Backend& backend) {
  if (backend.key_available()) {
    discard_key(backend);
    return;
  }
  draw_banner(screen);
  screen.refresh();
  const TimeOfDay start = backend.time_of_day();
  for (;;) {
    // Once the input has ended the wait stops at once, with no key read.
    if (backend.input_ended()) return;
    if (backend.key_available()) {
      discard_key(backend);
      return;
    }
    if (banner_elapsed_seconds(start, backend.time_of_day()) >= kBannerSeconds) return;
    backend.idle();
  }
}

}  // namespace calvox
