#include "console/terminal_backend.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/signals.h"
#include "console/terminal_type.h"

namespace calvox {
namespace {

// PC colour numbers 0 to 7 (black, blue, green, cyan, red, magenta, brown,
// light grey) as curses colours.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Any extended key the program has no meaning for.
constexpr KeyWord kUnknownExtended = extended_key(0xFF);

// How long the rest of a key's escape sequence may take to arrive.
constexpr int kSequenceTailMs = 25;
// Parameter bytes after which an escape sequence is given up.
constexpr std::size_t kMaxSequenceParams = 16;

// The key of an escape sequence that curses did not recognise: ESC, then
// `intro` ("[" or "O"), the parameter bytes and the final byte. These are the
// common xterm, VT220, rxvt and Linux console forms of the cursor, editing
// and function keys, which arrive whether or not the terminfo entry lists
// them (a terminal inside another whose keys it passes on in their own form,
// keys typed before start-up while the keypad was in its normal mode).
// Others, the modified keys among them, are an unknown extended key.
KeyWord escape_key(wint_t intro, const std::string& params, wint_t final_byte) {
  if (params.empty() && intro == 'O') {
    if (final_byte >= 'P' && final_byte <= 'S')
      return extended_key(static_cast<std::uint8_t>(kScanF1 + (final_byte - 'P')));
    if (final_byte == 'M') return key_word(13, 0x1C);  // the keypad's Enter
  }
  if (params.empty()) {
    switch (final_byte) {
      case 'A': return extended_key(kScanUp);
      case 'B': return extended_key(kScanDown);
      case 'C': return extended_key(kScanRight);
      case 'D': return extended_key(kScanLeft);
      case 'H': return extended_key(kScanHome);
      case 'F': return extended_key(kScanEnd);
      case 'Z': return intro == '[' ? extended_key(kScanBackTab) : kUnknownExtended;
      default: return kUnknownExtended;
    }
  }
  if (intro != '[' || final_byte != '~' || params.size() > 2 ||
      params.find_first_not_of("0123456789") != std::string::npos)
    return kUnknownExtended;
  const int n = std::atoi(params.c_str());
  if (n >= 11 && n <= 15) return extended_key(static_cast<std::uint8_t>(kScanF1 + (n - 11)));
  if (n >= 17 && n <= 21) return extended_key(static_cast<std::uint8_t>(kScanF1 + 5 + (n - 17)));
  switch (n) {
    case 1:
    case 7: return extended_key(kScanHome);
    case 2: return extended_key(kScanIns);
    case 3: return extended_key(kScanDel);
    case 4:
    case 8: return extended_key(kScanEnd);
    case 5: return extended_key(kScanPgUp);
    case 6: return extended_key(kScanPgDn);
    default: return kUnknownExtended;
  }
}

// The text split into lines of at most `width` characters at blanks (a word
// longer than that is cut).
std::vector<std::string> wrap_text(const std::string& text, int width) {
  std::vector<std::string> lines;
  const std::size_t w = static_cast<std::size_t>(width < 1 ? 1 : width);
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (line.size() > w) {
      lines.push_back(line.substr(0, w));
      line.erase(0, w);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

enum class ColourMode { kMono, kEight, kSixteen };

}  // namespace

struct TerminalBackend::Impl {
  SCREEN* term = nullptr;
  bool utf8 = false;
  ColourMode colour = ColourMode::kMono;
  // The colour pair of each foreground (16 in kSixteen, else 8) and
  // background colour, 0 until the screen first uses it; pairs are numbered
  // from 1 in that order, as long as the terminal has them.
  short pair_of[16][8] = {};
  int next_pair = 1;
  std::string failure;  // why open() failed
  bool ended = false;
  bool too_small = false;
  bool shadow_valid = false;
  ScreenImage shadow;
  ScreenImage last;
  bool have_last = false;
  std::deque<KeyWord> queue;

  void check_size() { too_small = LINES < kScreenRows || COLS < kScreenCols; }

  // What a terminal too small for the screen shows instead, wrapped to its
  // width: the size needed, its size, and the key that quits.
  void notice() {
    erase();
    const std::string text = "Calvox needs a terminal of at least " + std::to_string(kScreenCols) +
                             " columns and " + std::to_string(kScreenRows) +
                             " rows; this one has " + std::to_string(COLS) + " columns and " +
                             std::to_string(LINES) +
                             " rows. Enlarge it, or press Q to quit (changes not saved are " +
                             "then kept in a recovery file).";
    int row = 0;
    for (const std::string& line : wrap_text(text, COLS)) {
      if (row >= LINES) break;
      mvaddnstr(row++, 0, line.c_str(), COLS);
    }
    curs_set(0);
    refresh();
    shadow_valid = false;
  }

  void cell_style(std::uint8_t a, attr_t& attrs, short& pair) {
    int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    bool blink = a & 0x80;
    attrs = blink ? A_BLINK : A_NORMAL;
    pair = 0;
    if (colour == ColourMode::kMono) {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      if (bg == 0 && (fg & 7) == 1) attrs |= A_UNDERLINE;
      return;
    }
    short cf = kPcToCurses[fg & 7];
    int index = fg & 7;
    if (colour == ColourMode::kSixteen) {
      if (fg & 8) cf = static_cast<short>(cf + 8);
      index = fg;
    } else if (fg & 8) {
      attrs |= A_BOLD;
    }
    short& p = pair_of[index][bg];
    if (p == 0 && next_pair < COLOR_PAIRS) {
      init_pair(static_cast<short>(next_pair), cf, kPcToCurses[bg]);
      p = static_cast<short>(next_pair++);
    }
    pair = p;
    if (pair == 0) {  // the terminal's pairs are used up: as on a monochrome one
      if (bg != 0) attrs |= A_REVERSE;
      attrs |= (fg & 8) ? A_BOLD : A_NORMAL;
    }
  }

  void draw_cell(int row, int col, const Cell& c) {
    attr_t attrs;
    short pair;
    cell_style(c.attr, attrs, pair);
    if (utf8) {
      wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(c.ch)), L'\0'};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvadd_wch(row, col, &cc);
    } else {
      mvaddch(row, col,
              static_cast<chtype>(static_cast<unsigned char>(cp437_to_ascii(c.ch))) | attrs |
                  COLOR_PAIR(pair));
    }
  }

  void draw(const ScreenImage& image) {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) {
        const Cell& cell = image.cells[r][c];
        if (shadow_valid && shadow.cells[r][c] == cell) continue;
        draw_cell(r, c, cell);
        shadow.cells[r][c] = cell;
      }
    shadow_valid = true;
    if (image.cursor_row >= 0 && image.cursor_row < kScreenRows && image.cursor_col >= 0 &&
        image.cursor_col < kScreenCols) {
      move(image.cursor_row, image.cursor_col);
      curs_set(1);
    } else {
      curs_set(0);
    }
    refresh();
  }

  void on_resize() {
    check_size();
    if (too_small) {
      notice();
      return;
    }
    clearok(curscr, TRUE);
    erase();
    shadow_valid = false;
    if (have_last) draw(last);
  }

  // Translates one curses key; false when it is not a keystroke for the program.
  bool translate(int r, wint_t wch, KeyWord& out) {
    if (r == KEY_CODE_YES) {
      if (wch >= static_cast<wint_t>(KEY_F(1)) && wch <= static_cast<wint_t>(KEY_F(10))) {
        out = extended_key(static_cast<std::uint8_t>(kScanF1 + (wch - KEY_F(1))));
        return true;
      }
      switch (wch) {
        case KEY_RESIZE: on_resize(); return false;
        case KEY_BTAB: out = extended_key(kScanBackTab); return true;
        // The keypad's corners are its Home, PgUp, End and PgDn keys.
        case KEY_HOME:
        case KEY_FIND:
        case KEY_A1: out = extended_key(kScanHome); return true;
        case KEY_PPAGE:
        case KEY_A3: out = extended_key(kScanPgUp); return true;
        case KEY_END:
        case KEY_SELECT:
        case KEY_C1: out = extended_key(kScanEnd); return true;
        case KEY_NPAGE:
        case KEY_C3: out = extended_key(kScanPgDn); return true;
        case KEY_UP: out = extended_key(kScanUp); return true;
        case KEY_LEFT: out = extended_key(kScanLeft); return true;
        case KEY_RIGHT: out = extended_key(kScanRight); return true;
        case KEY_DOWN: out = extended_key(kScanDown); return true;
        case KEY_IC: out = extended_key(kScanIns); return true;
        case KEY_DC: out = extended_key(kScanDel); return true;
        case KEY_BACKSPACE: out = key_word(8, 0x0E); return true;
        case KEY_ENTER: out = key_word(13, 0x1C); return true;
        default: out = kUnknownExtended; return true;
      }
    }
    if (wch == 0) {  // Ctrl-2 (Ctrl-@)
      out = extended_key(kScanCtrl2);
      return true;
    }
    if (wch == 127) {
      out = key_word(8, 0x0E);
      return true;
    }
    if (wch == 27) {
      // Escape followed at once by another key is an Alt combination, or a
      // key's escape sequence that curses did not recognise: that is read
      // whole, so that no part of it is taken as typed characters.
      wint_t next;
      int r2 = next_char(next, 0);
      if (r2 == ERR)
        out = key_word(27, 0x01);
      else if (r2 == OK && (next == '[' || next == 'O'))
        out = escape_sequence(next);
      else
        out = kUnknownExtended;
      return true;
    }
    if (wch < 128) {
      out = key_word(static_cast<std::uint8_t>(wch), 0);
      return true;
    }
    int b = unicode_to_cp437(static_cast<char32_t>(wch));
    out = b < 32 ? kUnknownExtended : key_word(static_cast<std::uint8_t>(b), 0);
    return true;
  }

  // The next character of input: one waiting, or one that arrives within ms
  // milliseconds. The get_wch result: OK, KEY_CODE_YES or ERR (none came).
  int next_char(wint_t& c, int ms) {
    nodelay(stdscr, TRUE);
    int r = get_wch(&c);
    if (r != ERR || ms <= 0) return r;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return ERR;
    return get_wch(&c);
  }

  // Reads the rest of an escape sequence after ESC and `intro`: the
  // parameter and intermediate bytes up to the final byte (the Linux
  // console's F1 to F5 are "[[" and a letter).
  KeyWord escape_sequence(wint_t intro) {
    std::string params;
    wint_t c = 0;
    for (;;) {
      int r = next_char(c, kSequenceTailMs);
      if (r != OK) {
        if (r == KEY_CODE_YES && c == static_cast<wint_t>(KEY_RESIZE)) on_resize();
        return kUnknownExtended;
      }
      if (intro == '[' && c == '[' && params.empty()) {
        if (next_char(c, kSequenceTailMs) != OK) return kUnknownExtended;
        return c >= 'A' && c <= 'E' ? extended_key(static_cast<std::uint8_t>(kScanF1 + (c - 'A')))
                                    : kUnknownExtended;
      }
      // Parameters (and, after "[", intermediate bytes) up to the final byte.
      if (c < (intro == '[' ? 0x20 : 0x30) || c > 0x3F) break;
      if (params.size() == kMaxSequenceParams) return kUnknownExtended;
      params.push_back(static_cast<char>(c));
    }
    if (c < 0x40 || c > 0x7E) return kUnknownExtended;
    return escape_key(intro, params, c);
  }

  // Takes one keystroke if one is waiting.
  bool poll_key(KeyWord& out) {
    if (!queue.empty()) {
      out = queue.front();
      queue.pop_front();
      return true;
    }
    for (;;) {
      nodelay(stdscr, TRUE);
      wint_t wch;
      int r = get_wch(&wch);
      if (r == ERR) return false;
      if (too_small && !(r == KEY_CODE_YES && wch == static_cast<wint_t>(KEY_RESIZE))) {
        // Keys typed while the screen cannot be shown are dropped, but for
        // the notice's quit key, which ends input.
        if (r == OK && (wch == 'q' || wch == 'Q')) {
          ended = true;
          return false;
        }
        continue;
      }
      if (translate(r, wch, out)) return true;
    }
  }

  // Waits up to ms milliseconds for input; false when the terminal is gone.
  bool wait_input(int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = ::poll(&p, 1, ms);
    if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN))
      return false;
    return true;
  }
};

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {}

TerminalBackend::~TerminalBackend() {
  if (impl_->term) {
    endwin();
    delscreen(impl_->term);
    impl_->term = nullptr;
  }
}

bool TerminalBackend::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  impl_->failure = terminal_type_problem(STDOUT_FILENO);
  if (!impl_->failure.empty()) return false;
  impl_->term = newterm(nullptr, stdout, stdin);
  if (!impl_->term) {
    impl_->failure = "the terminal cannot be set up for the full screen";
    return false;
  }
  set_term(impl_->term);
  const char* codeset = nl_langinfo(CODESET);
  impl_->utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  // Ctrl-C, Ctrl-Z, Ctrl-Q, Ctrl-S and Ctrl-V reach the program as characters;
  // only Ctrl-\ keeps raising its signal.
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
    t.c_cc[VINTR] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VLNEXT] = _POSIX_VDISABLE;
    t.c_cc[VSTART] = _POSIX_VDISABLE;
    t.c_cc[VSTOP] = _POSIX_VDISABLE;
    t.c_cc[VDISCARD] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = 0x1C;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  install_signal_handlers();
  const char* no_colour = std::getenv("NO_COLOR");
  if (has_colors() && !(no_colour && *no_colour)) {
    start_color();
    if (COLOR_PAIRS >= 2) {
      if (COLORS >= 16)
        impl_->colour = ColourMode::kSixteen;
      else if (COLORS >= 8)
        impl_->colour = ColourMode::kEight;
    }
  }
  impl_->check_size();
  if (impl_->too_small) impl_->notice();
  return true;
}

std::string TerminalBackend::open_failure() const { return impl_->failure; }

void TerminalBackend::present(const ScreenImage& image) {
  if (!impl_->term) return;
  impl_->last = image;
  impl_->have_last = true;
  if (impl_->too_small) return;
  impl_->draw(image);
}

void TerminalBackend::invalidate() {
  if (!impl_->term) return;
  clearok(curscr, TRUE);
  impl_->shadow_valid = false;
}

int TerminalBackend::read_key() {
  for (;;) {
    if (input_ended()) return kEndOfInput;
    if (g_break_flag.load()) return kBreakWord;
    KeyWord w;
    if (impl_->poll_key(w)) return w;
    if (!impl_->wait_input(100)) {
      impl_->ended = true;
      return kEndOfInput;
    }
  }
}

bool TerminalBackend::key_available() {
  KeyWord w;
  if (!impl_->poll_key(w)) return false;
  impl_->queue.push_front(w);
  return true;
}

void TerminalBackend::flush_input() {
  if (!impl_->term) return;
  impl_->queue.clear();
  flushinp();
  KeyWord w;
  while (impl_->poll_key(w)) {
  }
}

bool TerminalBackend::input_ended() { return impl_->ended || g_end_signal.load() != 0; }

void TerminalBackend::beep(bool high) {
  (void)high;  // one bell for both tones
  if (impl_->term) ::beep();
}

bool TerminalBackend::has_colour() const { return impl_->colour != ColourMode::kMono; }

TimeOfDay TerminalBackend::time_of_day() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}

void TerminalBackend::idle() {
  if (!impl_->wait_input(20)) impl_->ended = true;
}

void TerminalBackend::close(const ScreenImage& image) {
  (void)image;
  if (!impl_->term) return;
  erase();
  move(0, 0);
  curs_set(1);
  refresh();
  endwin();
  delscreen(impl_->term);
  impl_->term = nullptr;
  restore_signal_handlers();
}

}  // namespace calvox
