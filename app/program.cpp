/*
 * Runs one program instance from opening the display to the exit status. start opens the display,
 * lets StartUp prepare its parts and loads the files; main_loop then repeats turn, which reads a
 * key and dispatches it, until leave sets finished_. leave can also be reached through the
 * keyboard's end-of-input hook, so finished_ is tested again after a key is read.
 */
#include "app/program.h"

#include <cstdio>
#include <cstdlib>

#include "app/banner.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/signals.h"

namespace calvox {

Program::Program(Backend& be, Dispatch& dispatch, StartUp& startup, std::size_t memory_budget,
                 std::atomic<int>& break_flag_ref)
    : backend(be),
      break_flag(break_flag_ref),
      memory(memory_budget),
      screen(be),
      keyboard(be, screen, break_flag_ref),
      message(screen, keyboard),
      status(screen, memory),
      exit([](int s) { std::exit(s); }),
      dispatch_(dispatch),
      startup_(startup) {
  keyboard.on_end_of_input = [this] {
    if (finished_) return;
    int sig = g_end_signal.load();
    // Must run before leave, which with the default exit hook doesn't return.
    if (backend.end_is_forced()) startup_.forced_end();
    // The shell's convention for death by signal: SIGTERM (15) gives 143. Without a signal the
    // status is 0.
    leave(sig ? 128 + sig : 0);
  };
  message.host = this;
}

std::string model_file_name(const std::string& arg) {
  // Looks for the dot after the last slash only, so "a.b/tank" becomes "a.b/tank.QV" while
  // "tank.x" stays as it is.
  std::size_t base = arg.find_last_of('/');
  base = base == std::string::npos ? 0 : base + 1;
  if (arg.find('.', base) == std::string::npos) return arg + ".QV";
  return arg;
}

bool Program::start(const std::optional<std::string>& model, bool banner,
                    const std::vector<std::string>& unit_files) {
  if (!backend.open()) return false;
  if (banner) run_banner(screen, backend);
  screen.clear();
  screen.refresh();

  startup_.initialise();
  screen.attrs = Attributes::for_display(backend.has_colour());
  // Kept until the windows and the status line are drawn, then reported. A bad configuration skips
  // the files but still returns true, so the main loop runs.
  bool config_valid = startup_.read_config();
  startup_.open_windows();
  solve_needed = false;
  status.draw(solve_needed);
  status.draw_key_hints();

  if (!config_valid) {
    message.show_error_message(Msg::kBadConfig);
    return true;
  }
  if (model) {
    std::string name = model_file_name(*model);
    file_name.set(name);
    pattern.set(name);
    startup_.load_named_model(name);  // in full: a path may be longer than the buffer
  }
  for (const std::string& units : unit_files) startup_.merge_unit_file(model_file_name(units));
  if (model || !unit_files.empty()) return true;
  message.show_info_message(Msg::kHelpHint);
  place_cursor();
  keyboard.read_key_event();
  return true;
}

int Program::main_loop() {
  while (!finished_) turn();
  return exit_status_;
}

void Program::place_cursor() { dispatch_.place_cursor(); }

void Program::turn() {
  status.draw(solve_needed);
  place_cursor();
  message.clear();
  command_in_progress = false;
  int kind = keyboard.read_key_event();
  // The program may have ended during the read with an exit hook that returned; there is then no
  // key to handle.
  if (finished_) return;
  command_in_progress = true;
  dispatch(kind == kSpecial ? keyboard.last_key() : keyboard.last_char());
}

void Program::redraw() {
  screen.clear();
  screen.invalidate();
  dispatch_.redraw_windows();
  status.draw_key_hints();
  place_cursor();
}

void Program::dispatch(int key) {
  const MainKey& k = find_main_key(key);
  if (k.consume == Consume::kBefore) keyboard.consume();
  switch (k.command) {
    case MainCommand::kRefuse: screen.error_beep(); break;
    case MainCommand::kMoveCursor:
      if (!dispatch_.cursor_key(key)) screen.error_beep();
      break;
    case MainCommand::kRedraw: redraw(); break;
    default: dispatch_.run(k.command); break;
  }
  if (k.consume == Consume::kAfter) keyboard.consume();
}

void Program::leave(int status_code) {
  // Only the first call counts: it fixes the status, and the display is closed and the notes
  // written once.
  if (finished_) return;
  finished_ = true;
  exit_status_ = status_code;
  screen.refresh();
  backend.close(screen.image());
  for (const std::string& note : exit_notes_) std::fprintf(stderr, "%s\n", note.c_str());
  // The hook may be empty or may return; main_loop then stops and hands back exit_status_.
  if (exit) exit(status_code);
}

}  // namespace calvox
