#pragma once
// Print: a range of the current window sent to the printer, page by page.
//
// The printer device "LPT1" is a print file on this platform: printing
// appends to the file named by the environment variable CALVOX_PRINTER, or
// to LPT1.PRN in the working directory. The program decides the name
// (printer_device_name); this part only opens it through the file services
// and appends to it. Lines are written with CR LF, each with its trailing
// blanks removed (an empty line is one blank).
//
// How others use it
// -----------------
// - PrintCommand::print() is the command menu's P. Give it the program's
//   FileServices and set `device` to the print file's name.
// - PrintPages is the page layout on its own: feed it lines, then finish().
// - The lines are composed by compose_window_line (sheets/windows.h), as
//   the window draws them.

#include <string>
#include <string_view>

#include "console/file_services.h"
#include "console/text_buffer.h"
#include "sheets/range_select.h"
#include "sheets/worksheet.h"

namespace calvox {

// The print file used when CALVOX_PRINTER is not set.
inline constexpr const char* kDefaultPrinterFile = "LPT1.PRN";
// The print file for the value of CALVOX_PRINTER (null or empty: not set).
std::string printer_device_name(const char* environment_value);

// Opens the print file for appending, creating it when it does not exist;
// false with the file's error code set.
bool open_printer(File& file, std::string_view name);

// Where printed lines go.
class PrintTarget {
 public:
  // Asked before every line: true stops printing (the break key).
  virtual bool stop_requested() = 0;
  // Shows a line (at most 80 characters, as taken) on a screen row.
  virtual void echo(int row, std::string_view line) = 0;
  // Writes one line (trailing blanks removed); false when the write failed.
  virtual bool write(std::string_view line) = 0;

 protected:
  ~PrintTarget() = default;
};

// Lays printed lines out in pages of 66 lines: up to 58 printed lines, an
// empty line, the footer (36 blanks, "Page " and the page number), then
// empty lines up to line 66.
class PrintPages {
 public:
  static constexpr int kPageLines = 66;
  static constexpr int kBodyLines = 58;
  static constexpr int kFooterIndent = 36;
  static constexpr int kLineWidth = 80;
  static constexpr int kEchoRows = 24;

  enum class Outcome { kPrinting, kStopped, kWriteFailed };

  explicit PrintPages(PrintTarget& target) : target_(target) {}

  // Prints one line; false once printing has stopped.
  bool print_line(std::string_view line);
  // Fills the current page, if it has lines, and ends it.
  bool finish();

  int page() const { return page_; }
  int line_count() const { return line_; }
  Outcome outcome() const { return outcome_; }

 private:
  bool emit(std::string_view line);
  bool end_page();

  PrintTarget& target_;
  int page_ = 1;
  int line_ = 0;
  bool ending_page_ = false;
  Outcome outcome_ = Outcome::kPrinting;
  TextBuffer footer_{kLineWidth};
};

class PrintCommand {
 public:
  PrintCommand(Worksheet& worksheet, RangeSelector& selector, FileServices& files);
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  void print();  // "/" P

  // The print file.
  std::string device = kDefaultPrinterFile;
  // Lines are written in UTF-8 (the locale's character set) instead of
  // code page 437.
  bool utf8 = false;

 private:
  Worksheet& ws_;
  RangeSelector& selector_;
  FileServices& files_;
  TextBuffer line_{200};
};

}  // namespace calvox
