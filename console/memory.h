#pragma once
// The model-data memory budget.
//
// The program keeps every model object (text buffers held by rows, variable
// records, names, nodes, cells, rows) accounted against one budget, charged
// at the size the object's record has in the compact 16-bit layout the file
// formats and limits were designed around. That keeps "any model that fits
// the budget fits" true and makes " LOW ", " OUT " and "Out of memory" real
// states. The budget is owned by one program instance; tests make small ones.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace calvox {

class Memory {
 public:
  static constexpr std::size_t kDefaultBudget = 64 * 1024;
  static constexpr std::size_t kBlock = 256;

  explicit Memory(std::size_t budget = kDefaultBudget) : budget_(budget) {}
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Takes bytes from the budget; false (and nothing taken) when they do not fit.
  bool reserve(std::size_t bytes) {
    if (bytes > budget_ - used_) return false;
    used_ += bytes;
    return true;
  }
  void release(std::size_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }

  std::size_t budget() const { return budget_; }
  std::size_t used() const { return used_; }
  std::size_t available() const { return budget_ - used_; }
  // How many 256-byte blocks could still be allocated (the status line's figure).
  std::size_t free_blocks() const { return available() / kBlock; }

 private:
  std::size_t budget_;
  std::size_t used_ = 0;
};

// A charge of some bytes against a Memory, given back when it ends.
// An empty charge (no Memory) costs nothing.
class MemoryCharge {
 public:
  MemoryCharge() = default;
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;
  MemoryCharge(MemoryCharge&& o) noexcept
      : mem_(std::exchange(o.mem_, nullptr)), bytes_(std::exchange(o.bytes_, 0)) {}
  MemoryCharge& operator=(MemoryCharge&& o) noexcept {
    if (this != &o) {
      reset();
      mem_ = std::exchange(o.mem_, nullptr);
      bytes_ = std::exchange(o.bytes_, 0);
    }
    return *this;
  }
  ~MemoryCharge() { reset(); }

  // Charges bytes against mem (nullptr: an uncharged object). False when the
  // budget cannot supply them; the charge is then empty.
  bool take(Memory* mem, std::size_t bytes) {
    reset();
    if (mem && !mem->reserve(bytes)) return false;
    mem_ = mem;
    bytes_ = mem ? bytes : 0;
    return true;
  }
  void reset() {
    if (mem_) mem_->release(bytes_);
    mem_ = nullptr;
    bytes_ = 0;
  }
  Memory* memory() const { return mem_; }
  std::size_t bytes() const { return bytes_; }

 private:
  Memory* mem_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace calvox
