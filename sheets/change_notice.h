#pragma once
// What a change notification names.
//
// A notice names one changed object by its type, so that a row-match
// procedure compares like with like: a variable record with the variables its
// rows show, a unit's name with their units. The notice for a row object
// names it with its own type (row_notice); an empty row object gives
// NoObject, which is also what a subsheet whose object was deleted shows, so
// the notice for an emptied row redraws such subsheets.

#include <variant>

#include "eval/value.h"
#include "sheets/row_object.h"

namespace calvox {

// No object: an emptied row, or a deleted object.
struct NoObject {
  friend bool operator==(NoObject, NoObject) = default;
};

// A unit's name entry: every variable that uses the unit as display or
// calculation unit is redrawn.
struct UnitName {
  SymbolHandle unit = 0;
  friend bool operator==(UnitName, UnitName) = default;
};

template <class List>
struct NoticeOf;
template <class... T>
struct NoticeOf<RowTypeList<T...>> {
  using type = std::variant<NoObject, const T*..., UnitName>;
};

// Nothing, one row object of each row type (never null), or a unit's name.
using ChangeNotice = NoticeOf<RowTypes>::type;

// The notice naming `row`.
inline ChangeNotice row_notice(RowObject row) {
  return std::visit(
      [](auto object) -> ChangeNotice {
        if constexpr (std::is_same_v<decltype(object), std::monostate>) {
          return NoObject{};
        } else {
          const std::remove_pointer_t<decltype(object)>* named = object;
          return named;
        }
      },
      row.get());
}

// Whether the notice names a row object (neither nothing nor a unit name).
inline bool names_row(const ChangeNotice& notice) {
  return !std::holds_alternative<NoObject>(notice) && !std::holds_alternative<UnitName>(notice);
}

// The object of type T the notice names, or null.
template <class T>
const T* notice_object(const ChangeNotice& notice) {
  const T* const* p = std::get_if<const T*>(&notice);
  return p ? *p : nullptr;
}

}  // namespace calvox
