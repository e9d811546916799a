/*
 * Sends a chosen row range of the current window to the print file as numbered pages.
 * PrintCommand::print asks for the range, opens the file and hands composed lines one by one to
 * PrintPages, which reaches keyboard, screen and file only through a PrintTarget. Body lines,
 * blank fill and footers all go through emit, so the break check, the echo and the line count
 * apply to each of them. Once emit has left kPrinting it writes nothing more, and print uses the
 * outcome to pick the error to show.
 */
#include "sheets/print.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "console/cp437.h"
#include "console/messages.h"
#include "sheets/windows.h"

namespace calvox {

std::string printer_device_name(const char* environment_value) {
  if (environment_value && *environment_value) return environment_value;
  return kDefaultPrinterFile;
}

bool open_printer(File& file, std::string_view name) {
  // A new file, or a device (which always exists).
  if (file.open(kAccessCreateNew, kKindText, name, NewFile::kInPlace)) return true;
  // Only "exists already" leads to the second open; another error stays in the File for the
  // caller.
  if (file.error() != kFileExists) return false;
  // An existing print file: go on after what it holds.
  if (!file.open(kAccessExisting, kKindText, name)) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file.path(), ec);
  // A failed seek leaves its error code; the caller shows it and the file
  // is closed with the object.
  if (!ec && !file.seek(static_cast<long>(size))) return false;
  return true;
}

// ---- Pages ----

bool PrintPages::emit(std::string_view line) {
  if (outcome_ != Outcome::kPrinting) return false;
  // Cut before the echo, so screen and file get the same 80 columns at most.
  if (line.size() > static_cast<std::size_t>(kLineWidth)) line = line.substr(0, kLineWidth);
  if (target_.stop_requested()) {
    outcome_ = Outcome::kStopped;
    return false;
  }
  target_.echo(line_ % kEchoRows, line);
  std::size_t n = line.size();
  while (n > 0 && line[n - 1] == ' ') --n;
  line = n == 0 ? std::string_view(" ") : line.substr(0, n);
  if (!target_.write(line)) {
    outcome_ = Outcome::kWriteFailed;
    return false;
  }
  ++line_;
  // The 58th line ends its page within the same call, so false here can also mean that the footer
  // or the blank fill was not written.
  if (line_ == kBodyLines && !ending_page_) return end_page();
  return true;
}

bool PrintPages::end_page() {
  ending_page_ = true;
  bool ok = emit("");
  if (ok) {
    footer_.empty();
    footer_.pad(kFooterIndent);
    append_message(footer_, Msg::kPageWord);
    footer_.append_int(static_cast<std::int16_t>(page_));
    ok = emit(footer_.view());
  }
  while (ok && line_ < kPageLines) ok = emit("");
  ending_page_ = false;
  // A page that was broken off keeps its line and page numbers.
  if (!ok) return false;
  line_ = 0;
  ++page_;
  return true;
}

bool PrintPages::print_line(std::string_view line) { return emit(line); }

// Blank lines run through emit until the 58th triggers end_page, which sets line_ to 0. After 57
// lines one blank is enough; after 58 the page has already ended and nothing is added.
bool PrintPages::finish() {
  bool ok = outcome_ == Outcome::kPrinting;
  while (ok && line_ != 0) ok = emit("");
  return ok;
}

// ---- The command ----

PrintCommand::PrintCommand(Worksheet& worksheet, RangeSelector& selector, FileServices& files)
    : ws_(worksheet), selector_(selector), files_(files) {}

void PrintCommand::print() {
  Windows& windows = ws_.windows;
  RangeOptions o;
  o.prompt = Msg::kPrintPrompt;
  o.same_sheet_switch = true;
  if (selector_.select(o) != RangeResult::kConfirmed) {
    windows.remove_temporary_window();
    return;
  }
  const int end = selector_.back_to_temporary_window();
  const int first = std::min(selector_.anchor_row(), end);
  // The user may point upwards: anchor 7 and end 3 print rows 3 to 7.
  const int last = std::max(selector_.anchor_row(), end);
  windows.remove_temporary_window();
  windows.place_cursor();

  File printer(files_);
  if (!open_printer(printer, device)) {
    ws_.show_file_error(printer.error());
    return;
  }
  Screen& screen = ws_.screen();
  Keyboard& keyboard = ws_.keyboard();
  screen.clear();
  // The print file, with the lines echoed on the screen.
  struct Target final : PrintTarget {
    Keyboard& keyboard;
    Screen& screen;
    File& printer;
    bool utf8;
    Target(Keyboard& k, Screen& s, File& p, bool u) : keyboard(k), screen(s), printer(p), utf8(u) {}
    bool stop_requested() override { return keyboard.acknowledge_break(); }
    void echo(int row, std::string_view text) override {
      screen.fill_area(0, row, kScreenCols, 1, kPlainAttr);
      screen.write_chars(0, row, text, kPlainAttr);
    }
    bool write(std::string_view text) override {
      if (!utf8) return printer.write_line(text) != 0;
      return printer.write_line(cp437_text_to_utf8(text)) != 0;
    }
  } target(keyboard, screen, printer, utf8);
  PrintPages pages(target);

  const Window& w = *windows.current();
  auto print = [&](int index) {
    line_.empty();
    compose_window_line(w, index, windows.plain_lines, line_);
    return pages.print_line(line_.view());
  };
  // Title and heading are printed once, not on each page, and count towards the first page's 58
  // lines.
  bool ok = print(kTitleIndex);
  if (ok && !w.in_form()) ok = print(kHeadingIndex);
  for (int i = first; ok && i <= last; ++i) ok = print(i);
  if (ok) ok = pages.finish();

  // The error of a failed write, or else of a failed close.
  int error = pages.outcome() == PrintPages::Outcome::kWriteFailed ? printer.error() : 0;
  if (!printer.close() && !error) error = printer.error();
  screen.clear();
  ws_.draw_status();
  ws_.redraw_all();
  // Shown last, because clearing and redrawing the screen would wipe the message. A stop by the
  // break key alone leaves error at 0.
  if (error) ws_.show_file_error(error);
}

}  // namespace calvox
