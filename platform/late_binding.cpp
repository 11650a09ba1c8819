/*
 * Serves late-bound calls on a dual interface from its module's type library. Each lookup goes
 * through GetTypeInfo, which loads the library and picks the interface by its identifier. Invoke
 * then matches the description against the compiled bindings before it calls the member.
 */
#include "platform/late_binding.h"

namespace platform {

HRESULT LateBinding::GetTypeInfoCount(std::uint32_t* count) const {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT LateBinding::GetTypeInfo(std::uint32_t index, ITypeInfo** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ComPtr<ITypeLib> lib;
  if (HRESULT hr = LoadTypeLibFromModule(module_, lib.put()); FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(iid_, out);
}

HRESULT LateBinding::GetIDsOfNames(const std::string* names, std::uint32_t count,
                                   std::int32_t* ids) const {
  ComPtr<ITypeInfo> info;
  if (HRESULT hr = GetTypeInfo(0, info.put()); FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT LateBinding::Invoke(void* self, std::int32_t dispid, std::uint16_t flags,
                            std::vector<Variant>& args, Variant* result) const {
  // Emptied first, so that a failed call leaves no old value behind.
  if (result) *result = Variant();
  ComPtr<ITypeInfo> info;
  if (HRESULT hr = GetTypeInfo(0, info.put()); FAILED(hr)) return hr;
  TypeAttr attr;
  if (HRESULT hr = info->GetTypeAttr(&attr); FAILED(hr)) return hr;
  FuncDesc func;
  // This position in the library also selects the binding, so both must list members in the same
  // order.
  std::uint32_t index = 0;
  for (; index < attr.funcs; ++index) {
    if (HRESULT hr = info->GetFuncDesc(index, &func); FAILED(hr)) return hr;
    if (func.memid == dispid) break;
  }
  if (index == attr.funcs || !(flags & func.invkind)) return DISP_E_MEMBERNOTFOUND;
  // The description must be the one the code was written for.
  if (index >= members_.size() || members_[index].vts.size() != func.params.size())
    return E_UNEXPECTED;
  std::size_t inputs = 0;
  for (std::size_t p = 0; p < func.params.size(); ++p) {
    if (func.params[p].vt != members_[index].vts[p]) return E_UNEXPECTED;
    // The caller does not pass the answer parameter: two inputs and an answer make three
    // parameters but need two arguments.
    if (!(func.params[p].flags & PARAMFLAG_FRETVAL)) ++inputs;
  }
  if (args.size() != inputs) return DISP_E_BADPARAMCOUNT;
  // Held apart so that the caller's result is filled only when the member succeeds.
  Variant answer;
  HRESULT hr = members_[index].call(self, args, &answer);
  if (result && SUCCEEDED(hr)) *result = std::move(answer);
  return hr;
}

}  // namespace platform
