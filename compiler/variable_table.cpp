/*
 * Interns names as numbered entries and keeps variable records keyed by those numbers. Both tables
 * own their objects in a vector, oldest first, and link them through 32 hash chains, newest first;
 * truncation relies on these two orders mirroring each other. A variable lookup turns the handle
 * back into text to pick the chain, so records must be cut or cleared before the names they use.
 * Memory is charged before an object is linked, so a refused charge leaves that table's chains and
 * vector unchanged.
 */
#include "compiler/variable_table.h"

#include "compiler/variable_sheet_link.h"

namespace calvox {

namespace {

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

const std::uint8_t* bytes_of(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

unsigned name_bucket(std::string_view name) { return name_hash(name, 0, NameTable::kBuckets); }

bool is_valid_name(std::string_view text) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed. Class 1, the
  // digits, is refused only in first place; class 2 is refused anywhere.
  if (text.empty() || name_class(static_cast<std::uint8_t>(text[0])) == 1) return false;
  for (char c : text)
    if (name_class(static_cast<std::uint8_t>(c)) == 2) return false;
  return true;
}

// ---- NameTable ------------------------------------------------------------

NameTable::NameTable(Memory& memory) : memory_(memory) {}

NameTable::~NameTable() { clear(); }

const NameTable::Entry* NameTable::find_entry(std::string_view name, unsigned bucket) const {
  for (const Entry* e = buckets_[bucket]; e; e = e->next)
    if (compare_runs(e->text->data(), e->text->length(), bytes_of(name), name.size()) == 0)
      return e;
  return nullptr;
}

SymbolHandle NameTable::lookup(std::string_view name) const {
  name = trim_trailing_blanks(name);
  if (name.empty()) return 0;
  const Entry* e = find_entry(name, name_bucket(name));
  return e ? e->handle : 0;
}

SymbolHandle NameTable::intern(std::string_view name) {
  name = trim_trailing_blanks(name);
  if (name.empty()) return 0;
  const unsigned bucket = name_bucket(name);
  if (const Entry* e = find_entry(name, bucket)) return e->handle;
  // Tested after the search, so a full table still finds its old names. One more entry would be
  // number 65536, which a 16-bit handle wraps to 0, the value for no name.
  if (entries_.size() >= kMaxNames) return 0;

  auto entry = std::make_unique<Entry>();
  if (!entry->charge.take(&memory_, kEntryBytes)) return 0;
  entry->text = TextBuffer::create(&memory_, name.size());
  if (!entry->text) return 0;
  entry->text->append(name);
  entries_.push_back(std::move(entry));
  Entry* e = entries_.back().get();
  // The size after the push is the handle: the first name gets 1 and sits at index 0.
  e->handle = static_cast<SymbolHandle>(entries_.size());
  e->next = buckets_[bucket];
  buckets_[bucket] = e;
  return e->handle;
}

SymbolHandle NameTable::intern(const TextBuffer& text) { return intern(text.rest()); }

std::string_view NameTable::name_text(SymbolHandle handle) const {
  if (handle == 0 || handle > entries_.size()) return {};
  return entries_[handle - 1]->text->view();
}

void NameTable::append_name(SymbolHandle handle, TextBuffer& out, int width) const {
  std::string_view name = name_text(handle);
  const std::size_t before = out.length();
  out.append(name);
  if (width > 0) out.set_length(before + static_cast<std::size_t>(width), ' ');
}

void NameTable::clear() {
  for (Entry*& head : buckets_) head = nullptr;
  entries_.clear();
}

void NameTable::truncate(std::size_t size) {
  // The newest entry is the head of its bucket's chain.
  while (entries_.size() > size) {
    const Entry* e = entries_.back().get();
    // Unlink while the entry still exists: its bucket is not stored but computed again from its
    // text.
    buckets_[name_bucket(e->text->view())] = e->next;
    entries_.pop_back();
  }
}

// ---- VariableRecord -------------------------------------------------------

bool VariableRecord::set_first_guess(double value) {
  // Only the first value takes a charge; replacing it reuses the one already held.
  if (!first_guess_) {
    if (!guess_charge_.take(memory(), sizeof(double))) return false;
  }
  first_guess_ = value;
  return true;
}

void VariableRecord::clear_first_guess() {
  first_guess_.reset();
  guess_charge_.reset();
}

// ---- VariableTable --------------------------------------------------------

VariableTable::VariableTable(Memory& memory, NameTable& names) : memory_(memory), names_(names) {}

// Empties the shared name table too, so that table must be destroyed after this one.
VariableTable::~VariableTable() { clear_all(); }

VariableRecord* VariableTable::find(SymbolHandle name) const {
  if (name == 0) return nullptr;
  std::string_view text = names_.name_text(name);
  if (text.empty()) return nullptr;
  // Equal names share one handle, so comparing handles is enough within a chain.
  for (VariableRecord* r = buckets_[name_bucket(text)]; r; r = r->next)
    if (r->name == name) return r;
  return nullptr;
}

ValueCell* VariableTable::cell_of(SymbolHandle name) const {
  VariableRecord* r = find(name);
  return r ? &r->cell : nullptr;
}

std::unique_ptr<VariableRecord> VariableTable::create_unnamed() {
  auto record = std::make_unique<VariableRecord>();
  if (!record->charge.take(&memory_, VariableRecord::kRecordBytes + kCellRecordBytes))
    return nullptr;
  return record;
}

VariableRecord* VariableTable::find_or_create(std::string_view name) {
  SymbolHandle handle = names_.intern(name);
  if (handle == 0) return nullptr;
  if (VariableRecord* found = find(handle)) return found;
  std::unique_ptr<VariableRecord> record = create_unnamed();
  if (!record) return nullptr;
  record->name = handle;
  // Hash the interned text, not the argument, whose trailing blanks could pick another chain: "AB"
  // gives 131 mod 32 = 3, "AB " gives 132 mod 32 = 4.
  const unsigned bucket = name_bucket(names_.name_text(handle));
  record->next = buckets_[bucket];
  buckets_[bucket] = record.get();
  records_.push_back(std::move(record));
  return records_.back().get();
}

void VariableTable::show_on_sheet(VariableRecord& record, bool redraw) {
  if (!add_to_sheet || !sheet_) return;
  if (!sheet_->has_row(record)) sheet_->append_row(record, redraw);
}

void VariableTable::reset_all() {
  // records_ holds the records the buckets link, in a flat list.
  for (const std::unique_ptr<VariableRecord>& r : records_) reset_cell(r->cell);
}

void VariableTable::truncate(std::size_t size) {
  // The newest record is the head of its bucket's chain.
  while (records_.size() > size) {
    const VariableRecord* r = records_.back().get();
    // With the name already gone, name_text() would give an empty text and the link could be cut
    // in the wrong chain, leaving a dangling pointer in the right one.
    buckets_[name_bucket(names_.name_text(r->name))] = r->next;
    records_.pop_back();
  }
}

void VariableTable::clear_all() {
  for (VariableRecord*& head : buckets_) head = nullptr;
  records_.clear();
  names_.clear();
}

}  // namespace calvox
