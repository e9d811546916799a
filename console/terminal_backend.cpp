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

#include "console/cp437.h"
#include "console/signals.h"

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
// sequences a terminal sends for the cursor, editing and function keys when
// its keypad is not in the mode curses set (keys typed before start-up).
// Others, the modified keys among them, are an unknown extended key.
KeyWord escape_key(wint_t intro, const std::string& params, wint_t final_byte) {
  if (intro == 'O' && final_byte >= 'P' && final_byte <= 'S')
    return extended_key(static_cast<std::uint8_t>(kScanF1 + (final_byte - 'P')));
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
    case 1: case 7: return extended_key(kScanHome);
    case 2: return extended_key(kScanIns);
    case 3: return extended_key(kScanDel);
    case 4: case 8: return extended_key(kScanEnd);
    case 5: return extended_key(kScanPgUp);
    case 6: return extended_key(kScanPgDn);
    default: return kUnknownExtended;
  }
}

enum class ColourMode { kMono, kEight, kSixteen };

}  // namespace

struct TerminalBackend::Impl {
  SCREEN* term = nullptr;
  bool utf8 = false;
  ColourMode colour = ColourMode::kMono;
  bool pair_ready[129] = {};
  bool ended = false;
  bool too_small = false;
  bool shadow_valid = false;
  ScreenImage shadow;
  ScreenImage last;
  bool have_last = false;
  std::deque<KeyWord> queue;

  void check_size() { too_small = LINES < kScreenRows || COLS < kScreenCols; }

  void notice() {
    erase();
    mvaddstr(0, 0, "Calvox needs a terminal of at least 80 columns and 25 rows.");
    std::string now = "This one has " + std::to_string(COLS) + " columns and " +
                      std::to_string(LINES) + " rows: please enlarge it.";
    mvaddstr(1, 0, now.c_str());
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
    if (colour == ColourMode::kSixteen) {
      if (fg & 8) cf = static_cast<short>(cf + 8);
      pair = static_cast<short>(1 + (fg * 8) + bg);
    } else {
      if (fg & 8) attrs |= A_BOLD;
      pair = static_cast<short>(1 + ((fg & 7) * 8) + bg);
    }
    if (!pair_ready[pair]) {
      init_pair(pair, cf, kPcToCurses[bg]);
      pair_ready[pair] = true;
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
        case KEY_HOME: case KEY_FIND: out = extended_key(kScanHome); return true;
        case KEY_UP: out = extended_key(kScanUp); return true;
        case KEY_PPAGE: out = extended_key(kScanPgUp); return true;
        case KEY_LEFT: out = extended_key(kScanLeft); return true;
        case KEY_RIGHT: out = extended_key(kScanRight); return true;
        case KEY_END: case KEY_SELECT: out = extended_key(kScanEnd); return true;
        case KEY_DOWN: out = extended_key(kScanDown); return true;
        case KEY_NPAGE: out = extended_key(kScanPgDn); return true;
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

  // Reads the rest of an escape sequence after ESC and `intro`: for "[" the
  // parameter and intermediate bytes up to the final byte, for "O" the final
  // byte alone (the Linux console's F1 to F5 are "[[" and a letter).
  KeyWord escape_sequence(wint_t intro) {
    std::string params;
    wint_t c = 0;
    for (;;) {
      int r = next_char(c, kSequenceTailMs);
      if (r != OK) {
        if (r == KEY_CODE_YES && c == static_cast<wint_t>(KEY_RESIZE)) on_resize();
        return kUnknownExtended;
      }
      if (intro == 'O') break;
      if (c == '[' && params.empty()) {
        if (next_char(c, kSequenceTailMs) != OK) return kUnknownExtended;
        return c >= 'A' && c <= 'E' ? extended_key(static_cast<std::uint8_t>(kScanF1 + (c - 'A')))
                                    : kUnknownExtended;
      }
      if (c < 0x20 || c > 0x3F) break;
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
      if (too_small && !(r == KEY_CODE_YES && wch == static_cast<wint_t>(KEY_RESIZE)))
        continue;  // keys typed while the screen cannot be shown are dropped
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
  impl_->term = newterm(nullptr, stdout, stdin);
  if (!impl_->term) return false;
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
    if (COLORS >= 16 && COLOR_PAIRS >= 129)
      impl_->colour = ColourMode::kSixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 65)
      impl_->colour = ColourMode::kEight;
  }
  impl_->check_size();
  if (impl_->too_small) impl_->notice();
  return true;
}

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
