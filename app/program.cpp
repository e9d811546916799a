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
    if (backend.end_is_forced() && on_forced_end) on_forced_end();
    leave(sig ? 128 + sig : 0);
  };
  message.redraw_status = [this] { status.draw(solve_needed); };
  message.place_cursor = [this] { place_cursor(); };
}

std::string model_file_name(const std::string& arg) {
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

  if (initialise) initialise();
  screen.attrs = Attributes::for_display(backend.has_colour());
  bool config_valid = read_config ? read_config() : true;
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
  if (finished_) return;
  command_in_progress = true;
  if (kind == kSpecial)
    dispatch_special(keyboard.last_key());
  else
    dispatch_character(keyboard.last_char());
}

void Program::redraw() {
  screen.clear();
  screen.invalidate();
  dispatch_.redraw_windows();
  status.draw_key_hints();
  place_cursor();
}

void Program::dispatch_special(int key) {
  keyboard.consume();
  if (dispatch_.cursor_key(key)) return;
  switch (key) {
    case Key::kEdit: dispatch_.edit_field(); break;
    case Key::kRedraw: redraw(); break;
    case Key::kInsert: dispatch_.insert_row(); break;
    case Key::kF3: dispatch_.load_model(); break;
    case Key::kF4: dispatch_.save_model(); break;
    case Key::kF6: dispatch_.one_window(); break;
    case Key::kF9: dispatch_.solve(); break;
    default: screen.error_beep(); break;
  }
}

void Program::dispatch_character(std::uint8_t c) {
  switch (c) {
    case '!':
      keyboard.consume();
      dispatch_.action();
      break;
    case '/': dispatch_.command_menu(); break;
    case ';':
      dispatch_.switch_window();
      keyboard.consume();
      break;
    case '<':
      dispatch_.leave_subsheet();
      keyboard.consume();
      break;
    case '=': dispatch_.sheet_menu(); break;
    case '>':
      keyboard.consume();
      dispatch_.open_subsheet();
      break;
    default: dispatch_.type_into_field(); break;
  }
}

void Program::leave(int status_code) {
  if (finished_) return;
  finished_ = true;
  exit_status_ = status_code;
  screen.refresh();
  backend.close(screen.image());
  for (const std::string& note : exit_notes_) std::fprintf(stderr, "%s\n", note.c_str());
  if (exit) exit(status_code);
}

}  // namespace calvox
