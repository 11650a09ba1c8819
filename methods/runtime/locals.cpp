/*
 * Holds the bounds check of ids arrays and the host-backed buffer. Create must come before the
 * byte and text calls, because it supplies both the host object they work on and the run's
 * floating-point status that they clear.
 */
#include "methods/runtime/locals.h"

namespace methods {

using frame::Call;
using host::IHartMethodLocal;

std::size_t Ids::Checked(std::int32_t index) const {
  // With a length of 4, indexes 0 to 3 pass, while -1 and 4 throw before the vector is touched.
  if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
    throw frame::HostFailure{kBoundsFailure};
  return static_cast<std::size_t>(index);
}

platform::Variant Buffer::TableValue() const {
  return platform::Variant::Object(platform::ComPtr<platform::IUnknown>(Object()));
}

void Buffer::Create(FpStatus& status) {
  status_ = &status;
  object_ = frame::Create<IHartMethodLocal>(host::clsid::HartMethodLocal);
  Call(object_, &IHartMethodLocal::put_Size, size_);
  status_->Clear();
}

std::uint8_t Buffer::GetByte(std::int32_t index) const {
  std::uint8_t value = 0;
  Call(object_, &IHartMethodLocal::GetByte, index, &value);
  status_->Clear();
  return value;
}

void Buffer::SetByte(std::int32_t index, std::int32_t value) const {
  // Narrowing before the host call means 256 or -1 throws while the buffer is still unchanged.
  const auto byte = Narrow<std::uint8_t>(value);
  Call(object_, &IHartMethodLocal::SetByte, index, byte);
  status_->Clear();
}

std::string Buffer::Value() const {
  std::string text;
  Call(object_, &IHartMethodLocal::get_Value, &text);
  status_->Clear();
  return text;
}

void Buffer::Put(const std::string& text) const {
  Call(object_, &IHartMethodLocal::put_Value, text);
  status_->Clear();
}

}  // namespace methods
