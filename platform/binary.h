// Little-endian byte writing and bounds-checked reading, for the binary layouts that modules
// carry (resources, the type library). The writer works at compile time, so a module's data
// can be laid out by constexpr code and checked by static_assert.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"

namespace platform {

class ByteWriter {
 public:
  constexpr void U8(std::uint8_t v) { bytes_.push_back(v); }
  constexpr void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  constexpr void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  constexpr void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  constexpr void Bytes(std::span<const std::uint8_t> v) {
    bytes_.insert(bytes_.end(), v.begin(), v.end());
  }
  constexpr void Text(std::string_view v) {
    for (char c : v) U8(static_cast<std::uint8_t>(c));
  }
  // One 32-bit and two 16-bit fields, little-endian, then the eight bytes in order.
  constexpr void Id(const Guid& g) {
    U32(g.data1);
    U16(g.data2);
    U16(g.data3);
    for (std::uint8_t b : g.data4) U8(b);
  }
  // A text as 16-bit code units; the texts written this way are ASCII.
  constexpr void Utf16(std::string_view v) {
    for (char c : v) U16(static_cast<std::uint8_t>(c));
  }
  // Zero bytes up to the next multiple of `to` (counted from the start of this writer).
  constexpr void Pad(std::size_t to) {
    while (bytes_.size() % to != 0) U8(0);
  }
  // Overwrites a 16- or 32-bit field written earlier (a length known only later).
  constexpr void PatchU16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  constexpr void PatchU32(std::size_t at, std::uint32_t v) {
    PatchU16(at, static_cast<std::uint16_t>(v));
    PatchU16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  constexpr std::size_t Size() const { return bytes_.size(); }
  constexpr const std::vector<std::uint8_t>& Result() const& { return bytes_; }
  constexpr std::vector<std::uint8_t> Result() && { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Copies bytes computed at compile time into an array of the size they turned out to have.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> ToArray(const std::vector<std::uint8_t>& v) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N && i < v.size(); ++i) out[i] = v[i];
  return out;
}

// Reads fields in order; any read past the end sets the failed flag and yields zeros, so a
// parser checks Ok() once at the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t U8() {
    if (!Need(1)) return 0;
    return data_[at_++];
  }
  std::uint16_t U16() {
    std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::uint32_t U32() {
    std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  Guid Id() {
    Guid g;
    g.data1 = U32();
    g.data2 = U16();
    g.data3 = U16();
    for (std::uint8_t& b : g.data4) b = U8();
    return g;
  }
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    if (!Need(n)) return {};
    auto out = data_.subspan(at_, n);
    at_ += n;
    return out;
  }
  std::string Text(std::size_t n) {
    auto b = Bytes(n);
    return std::string(b.begin(), b.end());
  }
  void Skip(std::size_t n) { Bytes(n); }
  void Align(std::size_t to) {
    if (at_ % to) Skip(to - at_ % to);
  }
  std::size_t Position() const { return at_; }
  std::size_t Left() const { return data_.size() - at_; }
  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }

 private:
  bool Need(std::size_t n) {
    if (!ok_ || n > data_.size() - at_) return ok_ = false;
    return true;
  }
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace platform
