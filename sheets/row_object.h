#pragma once
// Row objects: what the slots of a sheet's row table hold, typed.
//
// A row object is one object of one of the row types, or nothing. The
// framework passes it around without knowing the type; the procedures that
// know a sheet's rows get the object back as their own type (as<T>()), and a
// change notice names the object with its type (sheets/change_notice.h).

#include <cstddef>
#include <type_traits>
#include <variant>

namespace calvox {

struct VariableRecord;
struct RuleRow;
struct ConversionRow;
struct DiskIndexRow;
struct SheetInstance;
struct TestRow;

// A list of row types and the variants made from it.
template <class... T>
struct RowTypeList {
  // A row slot: empty, or one object of one of the types.
  using Object = std::variant<std::monostate, T*...>;
  template <class U>
  static constexpr bool kHolds = (std::is_same_v<U, T> || ...);
};

// The row types: a variable record (the variable sheet's rows, the variable
// subsheet's owner), a rule row, a conversion row (unit sheet), a Disk Index
// entry; a named sheet is the owner of itself. The framework's own tests
// drive sheets with rows of a test type (sheets/test_sheet.h).
using RowTypes =
    RowTypeList<VariableRecord, RuleRow, ConversionRow, DiskIndexRow, SheetInstance, TestRow>;

// A row object of some sheet, or the owner of a sheet instance. A null
// pointer of any type makes the empty object. Two objects are the same when
// they are of the same type at the same address.
class RowObject {
 public:
  using Variant = RowTypes::Object;

  constexpr RowObject() = default;
  constexpr RowObject(std::nullptr_t) {}
  template <class T>
  requires(RowTypes::kHolds<T>) constexpr RowObject(T* object) {
    if (object) object_ = object;
  }

  // The object as a T; null when it is of another type or empty.
  template <class T>
  T* as() const {
    auto* p = std::get_if<std::remove_const_t<T>*>(&object_);
    return p ? *p : nullptr;
  }
  explicit operator bool() const { return !std::holds_alternative<std::monostate>(object_); }
  const Variant& get() const { return object_; }

  friend bool operator==(const RowObject&, const RowObject&) = default;

 private:
  Variant object_;
};

}  // namespace calvox
