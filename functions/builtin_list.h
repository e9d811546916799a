#pragma once
// The built-in function list: the 57 function and constant records in their
// registration order, with their registration forms and argument counts.
//
// register_builtin_functions() makes the records without handlers (their
// nodes stay unsolved until handlers are attached with
// OperatorTable::set_handlers or a node solver is set); the wiring of the
// handlers is done separately, after this registration. Call it once, after
// the operator records exist (the OperatorTable constructor makes those).

#include <span>
#include <string_view>

#include "compiler/operator_record.h"
#include "compiler/operator_table.h"

namespace calvox {

struct BuiltinEntry {
  std::string_view name;
  RegistrationForm form;
  int min_args;
  int max_args;
};

// The list in registration order.
std::span<const BuiltinEntry> builtin_list();

// Registers every entry of the list with its form, in order.
void register_builtin_functions(OperatorTable& table);

}  // namespace calvox
