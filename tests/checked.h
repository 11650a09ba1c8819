// A list that a test reads by position: a run's steps of one built-in, a road's lines. Asking
// for an entry the list does not have throws, so that the test fails with a message naming the
// list and its length instead of reading past the end and taking the whole suite down.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

template <class T>
class Checked : public std::vector<T> {
  using Base = std::vector<T>;

 public:
  using Base::Base;
  // `what` names an entry in the message: "road line", "\"Acknowledge\" step".
  Checked(Base entries, std::string what = "entry")
      : Base(std::move(entries)), what_(std::move(what)) {}

  T& operator[](std::size_t n) { return Base::operator[](Position(n)); }
  const T& operator[](std::size_t n) const { return Base::operator[](Position(n)); }
  T& front() { return Base::operator[](Position(0)); }
  const T& front() const { return Base::operator[](Position(0)); }
  T& back() { return Base::operator[](Last()); }
  const T& back() const { return Base::operator[](Last()); }

 private:
  std::size_t Position(std::size_t n) const {
    if (n < this->size()) return n;
    // A position counted back from a too short end shows as negative.
    throw std::out_of_range("no " + what_ + " at position " +
                            std::to_string(static_cast<std::ptrdiff_t>(n)) +
                            " (counting from 0): there are " + std::to_string(this->size()));
  }
  std::size_t Last() const {
    if (!this->empty()) return this->size() - 1;
    throw std::out_of_range("no last " + what_ + ": there are none");
  }

  std::string what_ = "entry";
};

}  // namespace testing_support
