// The help file reader and viewer on a damaged help file: the input's first
// line is a key script typed into the viewer, the rest is the help file.
// Help opens twice, once about a message and once about a field; each time
// the screen it leaves must be the screen it found.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/file_services.h"
#include "console/headless_backend.h"
#include "console/help_file.h"
#include "console/help_viewer.h"
#include "console/key_script.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace calvox;

constexpr std::size_t kMaxKeys = 200;

struct FixedContext final : HelpContext {
  HelpPlace place;
  HelpPlace help_place() override { return place; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDir& dir = fuzz::ScratchDir::enter();
  std::string_view input = fuzz::as_text(data, size);
  const std::size_t end = input.find('\n');
  const std::string_view keys = input.substr(0, end);
  const std::string_view file = end == std::string_view::npos ? "" : input.substr(end + 1);
  dir.clear();
  fuzz::write_bytes(std::string(kHelpFileName), file);

  KeyScript script = parse_key_script(keys);
  if (!script.error.empty()) script.items.clear();
  if (script.items.size() > kMaxKeys) script.items.resize(kMaxKeys);
  std::atomic<int> flag{0};
  HeadlessBackend backend(std::move(script.items), nullptr, nullptr, false, flag);
  Screen screen(backend);
  Keyboard keyboard(backend, screen, flag);
  FileServices files(&flag);
  FixedContext context;
  HelpViewer viewer(screen, keyboard, files, context);
  viewer.locate = [] { return std::optional<std::string>(kHelpFileName); };

  screen.clear();
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; c += 7)
      screen.put_char(c, r, static_cast<std::uint8_t>('a' + r), 0x07);
  const HelpPlace places[] = {
      {.shown_message = 60},
      {.sheet_letter = 'v', .sheet_title = 'V', .field_letter = 'i'},
  };
  for (const HelpPlace& place : places) {
    context.place = place;
    const ScreenImage before = screen.image();
    viewer.run();
    if (before.cells != screen.image().cells) std::abort();
  }
  return 0;
}
