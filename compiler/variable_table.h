#pragma once
// The name table and the variable table.
//
// How others use it
// -----------------
// - NameTable interns names: every distinct name (case-sensitive, trailing
//   blanks ignored) gets one 16-bit SymbolHandle, never 0, valid until
//   clear(). The handle is the payload of symbolic values and the key of
//   variables and units. name_text() turns a handle back into its text.
// - VariableTable maps names to VariableRecords. Each named record owns the
//   one ValueCell (record.cell, owner = the record) that every rule naming
//   the variable shares. Named records live in the table until clear_all();
//   unnamed records (made by the variable sheet before a name is typed) come
//   from create_unnamed() and belong to whoever holds them.
// - find_or_create() is what the parser uses; show_on_sheet() shows a record
//   on the attached variable sheet unless `add_to_sheet` is false (the
//   compiler clears it while compiling an expression).
// - clear_all() destroys every record and name; free every compiled rule
//   first, since rules point at the variables' cells.
// - Records and names are charged against the Memory given at construction;
//   a failed charge makes intern / find_or_create return none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "console/memory.h"
#include "console/text_buffer.h"
#include "eval/cell.h"
#include "eval/value.h"

namespace calvox {

class VariableSheetLink;

// The 32-bucket name hash of a name's text (the text buffer name hash from
// index 0): the byte itself for a one-character name, otherwise the second
// byte plus the next-to-last byte, modulo 256, then modulo 32.
unsigned name_bucket(std::string_view name);

// True when the text is a valid name: not empty, not starting with a digit and
// holding only letters, digits and the characters "#$%_@".
bool is_valid_name(std::string_view text);

class NameTable {
 public:
  static constexpr unsigned kBuckets = 32;
  // Accounted size of an entry beside its text: next link and text reference.
  static constexpr std::size_t kEntryBytes = 4;
  static constexpr std::size_t kMaxNames = 0xFFFF;

  explicit NameTable(Memory& memory);
  ~NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // The handle of the name (trailing blanks dropped), made when new; 0 when
  // memory runs out or the text is empty.
  SymbolHandle intern(std::string_view name);
  // Interns the text from the buffer's scan position to its length.
  SymbolHandle intern(const TextBuffer& text);
  // The handle of an existing name, 0 when the name is not interned.
  SymbolHandle lookup(std::string_view name) const;

  // The name's characters; empty for 0 or an unknown handle.
  std::string_view name_text(SymbolHandle handle) const;
  // Appends the name to `out` (with `width` > 0 padded or cut to that width).
  void append_name(SymbolHandle handle, TextBuffer& out, int width = 0) const;

  std::size_t size() const { return entries_.size(); }
  // Frees every entry; all handles become invalid.
  void clear();
  // Frees the entries made after the first `size`: the table is as it was
  // when it had that many, and their handles become invalid.
  void truncate(std::size_t size);

 private:
  struct Entry {
    Entry* next = nullptr;
    std::unique_ptr<TextBuffer> text;
    SymbolHandle handle = 0;
    MemoryCharge charge;
  };
  const Entry* find_entry(std::string_view name, unsigned bucket) const;

  Memory& memory_;
  Entry* buckets_[kBuckets] = {};
  std::vector<std::unique_ptr<Entry>> entries_;  // index = handle - 1
};

struct VariableRecord {
  // Accounted size: next, name, cell reference, two units, comment, first guess.
  static constexpr std::size_t kRecordBytes = 14;

  VariableRecord() { cell.owner = this; }
  VariableRecord(const VariableRecord&) = delete;
  VariableRecord& operator=(const VariableRecord&) = delete;

  VariableRecord* next = nullptr;  // next record of the same bucket
  SymbolHandle name = 0;           // 0 for a record without a name
  ValueCell cell;                  // the variable's value cell; owner = this
  SymbolHandle display_unit = 0;
  SymbolHandle calculation_unit = 0;
  std::unique_ptr<TextBuffer> comment;  // none when empty

  // The first guess kept for the guess status; charged while present.
  const std::optional<double>& first_guess() const { return first_guess_; }
  // False (and nothing changed) when memory runs out.
  bool set_first_guess(double value);
  void clear_first_guess();

  // The Memory the record is charged to (null for an unaccounted record).
  Memory* memory() const { return charge.memory(); }

  MemoryCharge charge;

 private:
  std::optional<double> first_guess_;
  MemoryCharge guess_charge_;
};

class VariableTable {
 public:
  static constexpr unsigned kBuckets = 32;

  VariableTable(Memory& memory, NameTable& names);
  ~VariableTable();
  VariableTable(const VariableTable&) = delete;
  VariableTable& operator=(const VariableTable&) = delete;

  NameTable& names() { return names_; }
  const NameTable& names() const { return names_; }

  // The record named by the handle, or null.
  VariableRecord* find(SymbolHandle name) const;
  // The record of the name, created (cell unknown) when missing; null when
  // the name is empty or memory runs out.
  VariableRecord* find_or_create(std::string_view name);
  // The value cell of the variable named by the handle, or null.
  ValueCell* cell_of(SymbolHandle name) const;
  // A new record without a name, not entered in the table; null when memory
  // runs out.
  std::unique_ptr<VariableRecord> create_unnamed();

  // Shows the record on the attached variable sheet when `add_to_sheet` is
  // set and the sheet has no row for it yet.
  void show_on_sheet(VariableRecord& record, bool redraw);

  // Reset cell on every variable's cell (9 becomes 2; 4 and above become 10).
  void reset_all();
  // Destroys every record with its cell, then every name.
  void clear_all();
  // Destroys the named records made after the first `size` (no rule or
  // sheet may refer to them): the table is as it was when it had that many.
  void truncate(std::size_t size);

  // Visits the records bucket by bucket (newest first within a bucket).
  template <typename F>
  void for_each(F&& f) const {
    for (VariableRecord* head : buckets_)
      for (VariableRecord* r = head; r; r = r->next) f(*r);
  }
  std::size_t size() const { return records_.size(); }

  void set_sheet(VariableSheetLink* sheet) { sheet_ = sheet; }
  VariableSheetLink* sheet() const { return sheet_; }

  // Set: new variables met by the parser are shown on the variable sheet.
  bool add_to_sheet = true;

 private:
  Memory& memory_;
  NameTable& names_;
  // The bucket chains (through VariableRecord::next) link the records that
  // records_ owns, oldest first.
  VariableRecord* buckets_[kBuckets] = {};
  std::vector<std::unique_ptr<VariableRecord>> records_;
  VariableSheetLink* sheet_ = nullptr;
};

}  // namespace calvox
