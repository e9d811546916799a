#pragma once
// A program instance in miniature for the model sheets' tests: the worksheet
// with its two windows (variable sheet above, rule sheet below), the
// compiler with every built-in registered, the Direct Solver, value text
// evaluation and the model sheets, on a back end that keeps keys in a queue.
// Entries go through the real field commit at a chosen field.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "console/keyboard.h"
#include "console/message_line.h"
#include "console/screen.h"
#include "console/status_line.h"
#include "eval/evaluator.h"
#include "functions/builtins.h"
#include "sheets/model_sheets.h"
#include "sheets/test_sheet.h"
#include "sheets/worksheet.h"
#include "solver/direct_solver.h"
#include "solver/value_text.h"

namespace calvox::testing {

// The commands behind the command menu, which the model sheets' tests do not use.
struct NoCommands final : CommandHooks {
  void blank_fields() override {}
  void copy_fields() override {}
  void delete_rows() override {}
  void insert_rows() override {}
  void move_rows() override {}
  void print() override {}
  void examine() override {}
  void reset() override {}
  void load() override {}
  void save() override {}
  void save_variables() override {}
  void save_units() override {}
  void delete_file() override {}
  void quit() override {}
};

struct ModelWorld {
  explicit ModelWorld(std::size_t budget = Memory::kDefaultBudget)
      : memory(budget),
        screen(backend),
        keyboard(backend, screen, break_flag),
        message(screen, keyboard),
        status(screen, memory),
        ws(screen, keyboard, message, status, memory, solve_needed, in_progress, no_commands),
        compiler(memory),
        direct(ev, nullptr),
        values(compiler.compiler, direct),
        model(ModelParts{memory, compiler, ev, values, ws.sheets, ws.windows, solve_needed}) {
    register_builtins(compiler.operators);
    direct.set_model(&model);
    direct.variables = &compiler.variables;
    direct.redraw = [this] { model.redraw_model(); };
    ws.entry.set_model(&model);
    screen.clear();
    ws.open_windows();
  }
  ~ModelWorld() { ws.entry.set_model(nullptr); }
  ModelWorld(const ModelWorld&) = delete;
  ModelWorld& operator=(const ModelWorld&) = delete;

  // Shows the sheet with this letter in a window (switching to the other
  // window when it shows it already) and puts the cursor on the field.
  Window& go(char sheet, int row, char field) {
    Windows& w = ws.windows;
    SheetInstance* s = ws.sheets.find(sheet);
    if (w.other() && w.other()->sheet == s) w.switch_windows();
    if (w.current()->sheet != s) w.select_sheet(sheet);
    Window& cur = *w.current();
    cur.cursor_row = static_cast<std::int16_t>(row);
    const auto& cols = cur.descriptor().columns;
    for (int i = 0; i < static_cast<int>(cols.size()); ++i)
      if (cols[i].letter == field) cur.cursor_column = static_cast<std::int16_t>(i);
    if (!cur.is_visible(row)) {
      lay_out(cur);
      w.draw_all_lines(cur);
    }
    return cur;
  }

  // Commits the text into the field: the error text, empty on success.
  std::string enter(char sheet, int row, char field, std::string_view text) {
    go(sheet, row, field);
    return commit(text);
  }

  // Opens the subsheet of a variable sheet row and moves to a label field.
  Window& open_subsheet(int row, char label = 's') {
    go('v', row, 's');
    ws.windows.open_subsheet();
    return label_field(label);
  }
  Window& label_field(char label) {
    Window& cur = *ws.windows.current();
    const auto& labels = cur.descriptor().labels;
    for (int i = 0; i < static_cast<int>(labels.size()); ++i)
      if (labels[i].letter == label) cur.cursor_row = static_cast<std::int16_t>(i);
    return cur;
  }

  // Commits into the current field.
  std::string commit(std::string_view text) {
    TextBuffer buf(FieldEntry::kEditBufferCapacity, text);
    const Outcome err = ws.entry.commit(buf);
    return err.ok() ? std::string() : std::string(err.text.text());
  }

  // The text a field displays for a row (width as on the sheet).
  std::string shown(char sheet, int row, char field, bool exact = false) {
    SheetInstance* s = ws.sheets.find(sheet);
    RowObject obj = get_row(*s, row);
    TextBuffer out(200);
    int prev = 0;
    for (const ColumnDef& c : s->descriptor->columns) {
      if (c.letter == field && obj && c.shows())
        c.display(obj, out, c.end_column - prev - 1, exact);
      prev = c.end_column;
    }
    return out.str();
  }

  // One screen row as text, trailing blanks removed.
  std::string line(int r) const {
    std::string s;
    for (int c = 0; c < kScreenCols; ++c) s += static_cast<char>(screen.cell(c, r).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  VariableRecord* var(std::string_view name) {
    return compiler.variables.find(compiler.names.lookup(name));
  }
  VariableRecord* var_row(int row) { return model.variable_sheet().row(row); }
  RuleRow* rule_row(int row) { return model.rule_sheet().row(row); }
  SymbolHandle unit(std::string_view name) { return compiler.names.intern(name); }

  std::atomic<int> break_flag{0};
  QueueBackend backend;
  Memory memory;
  Screen screen;
  Keyboard keyboard;
  MessageLine message;
  StatusLine status;
  bool solve_needed = false;
  bool in_progress = false;
  NoCommands no_commands;
  Worksheet ws;
  CompilerContext compiler;
  Evaluator ev;
  DirectSolver direct;
  ValueTextEvaluator values;
  ModelSheets model;
};

}  // namespace calvox::testing
