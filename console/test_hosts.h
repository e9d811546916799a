#pragma once
// Test hosts of the console's parts: each host procedure a test sets is
// called; the others do nothing.

#include <cstddef>
#include <functional>

#include "console/screen_parts.h"

namespace calvox::testing {

struct TestMessageHost final : MessageLineHost {
  std::function<void()> status;
  std::function<void()> cursor;
  void redraw_status() override {
    if (status) status();
  }
  void place_cursor() override {
    if (cursor) cursor();
  }
};

struct TestEditingHost final : EditingHost {
  std::function<void()> row;
  std::function<void()> status;
  std::function<std::size_t(TextBuffer&)> compose;
  std::function<void()> closed;
  void redraw_current_row() override {
    if (row) row();
  }
  void redraw_status() override {
    if (status) status();
  }
  std::size_t compose_status(TextBuffer& out) override { return compose ? compose(out) : 0; }
  void menu_closed() override {
    if (closed) closed();
  }
};

}  // namespace calvox::testing
