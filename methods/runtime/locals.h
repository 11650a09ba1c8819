// The locals of a method body. A body declares each local once, in the order of its locals
// table, with its name and storage; the declaration registers it with the body's Locals, so the
// table, its order and the values handed over all come from that one list:
//
//   Locals locals;
//   Int retry(locals, "retry");
//   Buffer status(locals, "status", 3);
//   Ids var_ids(locals, "var_ids", 2);
//   Single low(locals, "low");
//
// Numbers and ids start at 0. A buffer is created (HartMethodLocal) and given its size when the
// run starts, in the order the buffers are declared, before the method context is obtained.
// At each locals-table hand-over a number goes in as a copy of its value at that moment (I4 or
// R4), an ids array as a copy of its elements (an I4 array), a buffer as the buffer object.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/checked.h"
#include "methods/runtime/numbers.h"

namespace methods {

class Local;
class Buffer;

// The registry of one body's locals, in declaration order.
class Locals {
 public:
  Locals() = default;
  Locals(const Locals&) = delete;
  Locals& operator=(const Locals&) = delete;
  const std::vector<Local*>& Entries() const { return entries_; }
  const std::vector<Buffer*>& Buffers() const { return buffers_; }

 private:
  friend class Local;
  friend class Buffer;
  std::vector<Local*> entries_;
  std::vector<Buffer*> buffers_;
};

class Local {
 public:
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;
  std::string_view Name() const { return name_; }
  // The entry of the locals table: the value now (numbers, ids) or the buffer object.
  virtual platform::Variant TableValue() const = 0;

 protected:
  Local(Locals& locals, std::string_view name) : name_(name) { locals.entries_.push_back(this); }
  ~Local() = default;

 private:
  std::string_view name_;
};

// A 32-bit signed integer local.
class Int final : public Local {
 public:
  Int(Locals& locals, std::string_view name) : Local(locals, name) {}
  operator std::int32_t() const { return value_; }
  Int& operator=(std::int32_t value) {
    value_ = value;
    return *this;
  }
  // One local assigned to another takes its value.
  Int& operator=(const Int& other) { return *this = other.value_; }
  platform::Variant TableValue() const override { return platform::Variant::I4(value_); }

 private:
  std::int32_t value_ = 0;
};

// A single-precision local. A double stored into it is rounded with Run::Round or computed
// with Run::Checked.
class Single final : public Local {
 public:
  Single(Locals& locals, std::string_view name) : Local(locals, name) {}
  operator float() const { return value_; }
  Single& operator=(float value) {
    value_ = value;
    return *this;
  }
  // One local assigned to another takes its value.
  Single& operator=(const Single& other) { return *this = other.value_; }
  // The storage, for a built-in that writes the local by reference.
  float* Storage() { return &value_; }
  platform::Variant TableValue() const override { return platform::Variant::R4(value_); }

 private:
  float value_ = 0;
};

// An ids array: 32-bit variable ids for the numbered placeholders of a prompt, of fixed length.
// Reading or writing outside its length fails the run.
class Ids final : public Local {
 public:
  Ids(Locals& locals, std::string_view name, std::size_t length)
      : Local(locals, name), values_(length, 0) {}
  void Set(std::int32_t index, std::int32_t value) { values_[Checked(index)] = value; }
  std::int32_t operator[](std::int32_t index) const { return values_[Checked(index)]; }
  platform::Variant TableValue() const override { return platform::Variant::I4Array(values_); }

 private:
  std::size_t Checked(std::int32_t index) const;
  std::vector<std::int32_t> values_;
};

// A method-local buffer (HartMethodLocal) of fixed size: a prompt or option text, a status or
// more-status buffer. Its host calls are checked like every other.
class Buffer final : public Local {
 public:
  Buffer(Locals& locals, std::string_view name, std::int32_t size)
      : Local(locals, name), size_(size) {
    locals.buffers_.push_back(this);
  }
  platform::Variant TableValue() const override;

  std::uint8_t GetByte(std::int32_t index) const;
  // A byte from a wider value; one outside 0..255 fails the run.
  void SetByte(std::int32_t index, std::int32_t value) const;
  std::string Value() const;
  void Put(const std::string& text) const;

  // For the run: creates the host's buffer and sets its size; `status` is the run's
  // floating-point status, cleared after each call on the buffer.
  void Create(FpStatus& status);
  host::IHartMethodLocal* Object() const { return frame::Deref(object_); }

 private:
  std::int32_t size_;
  platform::ComPtr<host::IHartMethodLocal> object_;
  FpStatus* status_ = nullptr;
};

}  // namespace methods
