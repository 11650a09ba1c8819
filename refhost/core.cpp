/*
 * Keeps the call log and the injected faults of a Core, counts live host objects, and renders call
 * arguments as log text or JSON. Faults wait in a list until TakeFault matches one against a
 * call's line or number; each fires once and is then removed. Record and MarkFailed write a
 * failure into the log as " -> " and its description.
 */
#include "refhost/core.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>

#include "refhost/message.h"
#include "refhost/records.h"

namespace refhost::detail {

namespace {
// Shared by every Core in the process, and atomic so that objects may come and go on different
// threads.
std::atomic<long> g_live{0};
}  // namespace

HostObject::HostObject(CorePtr core) : core_(std::move(core)) {
  ++g_live;
}
HostObject::~HostObject() {
  --g_live;
}

long LiveCount() {
  return g_live;
}

void Core::InjectFault(const Fault& fault) {
  // A fault with neither a pattern nor a positive count could never be matched to a call.
  if (fault.pattern.empty() && fault.nth <= 0) return;
  if (!fault.pattern.empty()) ++patterns_;
  // Stores the present call count, so that `nth` counts from the injection: with calls_ at 10 and
  // nth 3, the fault fires when calls_ is 13.
  faults_.push_back({fault, calls_});
}

void Core::ClearFaults() {
  faults_.clear();
  patterns_ = 0;
}

bool Core::TakeFault(const std::string& line, HRESULT* code) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const Fault& f = it->fault;
    bool hit = false;
    if (f.pattern.empty())
      hit = calls_ - it->start == static_cast<std::uint64_t>(f.nth);
    else if (line.find(f.pattern) != std::string::npos)
      hit = ++it->matched >= std::max(f.nth, 1);
    if (!hit) continue;
    *code = f.code;
    if (!f.pattern.empty()) --patterns_;
    // Erasing invalidates `it` and `f`, so the code and the pattern are read before it and the
    // loop ends here.
    faults_.erase(it);
    return true;
  }
  return false;
}

void Core::Record(std::string line, HRESULT failure) {
  if (!logging_) return;
  line += " -> ";
  line += platform::DescribeResult(failure);
  log_.push_back(std::move(line));
}

void Core::MarkFailed(std::size_t at, HRESULT failure) {
  if (at >= log_.size()) return;
  log_[at] += " -> ";
  log_[at] += platform::DescribeResult(failure);
}

// ---- log arguments ---------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  AppendEscaped(out, text, EscapeStyle::Json);
  out += '"';
}

namespace {
// Keeps the type of `v`, so the float 0.1f prints as 0.1 and not with the extra digits it has as a
// double.
template <class T>
void AppendShortest(std::string& out, T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, ec == std::errc() ? end : buf);
}
}  // namespace

void AppendArg(std::string& out, float v) {
  AppendShortest(out, v);
}
void AppendArg(std::string& out, double v) {
  AppendShortest(out, v);
}

void AppendObject(std::string& out, IUnknown* object) {
  if (!object) {
    out += "Nothing";
  } else if (HostObject* ours = Ours(object)) {
    out += ours->Describe();
  } else {
    out += "Object";
  }
}

nlohmann::json ObjectJson(IUnknown* p) {
  if (!p) return nullptr;
  if (HostObject* ours = Ours(p)) return ours->Json();
  return "Object";
}

RefInfo InfoOf(host::IHartItemRef* ref) {
  RefInfo info;
  if (!ref) return info;
  if (auto* ours = dynamic_cast<ItemRef*>(ref)) {
    info.name = ours->Name();
    info.kind = ours->Kind();
    return info;
  }
  // Both reads must succeed; otherwise a default RefInfo is returned, never one half filled.
  if (FAILED(ref->get_Name(&info.name)) || FAILED(ref->get_Kind(&info.kind))) return RefInfo{};
  return info;
}

}  // namespace refhost::detail
