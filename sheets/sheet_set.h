#pragma once
// The five sheet descriptors and the three named sheets built at start-up.
//
// The descriptors carry the titles, row limits and first cursors of each
// sheet, and the fields (layout, kinds, letters, headings, file places) laid
// out from the model sheets' column tables. The procedures that need the
// model (create and destroy row, parse, display and save, row-match,
// change-notify, action, the subsheet title and reset) are left empty here;
// the model sheets fill them in through the accessors and unbind() takes
// them back. The Disk Index's columns come with the file dialog.

#include <memory>

#include "console/memory.h"
#include "sheets/sheet.h"

namespace calvox {

class SheetSet {
 public:
  // Builds the descriptors and the named sheets, in the order variable, rule,
  // unit (so the list of named sheets starts with the unit sheet), then the
  // variable subsheet and the Disk Index.
  explicit SheetSet(Memory* memory = nullptr);
  ~SheetSet();
  SheetSet(const SheetSet&) = delete;
  SheetSet& operator=(const SheetSet&) = delete;

  SheetDescriptor& variable_descriptor() { return *variable_; }
  SheetDescriptor& rule_descriptor() { return *rule_; }
  SheetDescriptor& unit_descriptor() { return *unit_; }
  SheetDescriptor& subsheet_descriptor() { return *subsheet_; }
  SheetDescriptor& disk_index_descriptor() { return *disk_index_; }

  SheetInstance& variable_sheet() { return *variable_sheet_; }
  SheetInstance& rule_sheet() { return *rule_sheet_; }
  SheetInstance& unit_sheet() { return *unit_sheet_; }
  SheetInstance* named_sheets() { return head_; }

  // The named sheet with this letter, compared case-insensitively; null when none.
  SheetInstance* find(char letter);

  // An instance outside the list of named sheets (subsheets, the Disk Index),
  // charged against the memory budget; null when the budget is spent.
  std::unique_ptr<SheetInstance> create_detached(SheetDescriptor* descriptor, RowObject owner,
                                                 RowTable* rows);

  // Destroys every row of the three named sheets through their destroy-row
  // procedures and empties the tables.
  void destroy_all_rows();

  Memory* memory() const { return memory_; }

  // Takes back every procedure a sheet object gave the descriptor and its
  // fields (create and destroy row, row-match, change-notify, action, reset,
  // the title procedure, display, parse, save and load); the layout and the
  // framework's own procedures stay.
  void unbind(SheetDescriptor& d);

  // A descriptor whose heading procedure writes its fields' headings (also
  // used by tests to make sheets of their own).
  static std::unique_ptr<SheetDescriptor> create_descriptor(bool form, int column,
                                                            const char* title);

 private:
  // The subsheet's title before the variable sheet gives it the variable's name.
  struct SubsheetDefaults final : SheetProcedures {
    bool write_title(const SheetInstance&, TextBuffer& out) const override {
      out.append("VARIABLE: ");
      return true;
    }
  };
  SubsheetDefaults subsheet_defaults_;
  std::unique_ptr<SheetInstance> make_named(SheetDescriptor* d, char letter);

  Memory* memory_;
  std::unique_ptr<SheetDescriptor> variable_, rule_, unit_, subsheet_, disk_index_;
  std::unique_ptr<SheetInstance> variable_sheet_, rule_sheet_, unit_sheet_;
  SheetInstance* head_ = nullptr;
};

}  // namespace calvox
