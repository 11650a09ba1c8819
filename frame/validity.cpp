/*
 * Finds out whether a variable's attribute routine would mark it valid, without writing those
 * attributes to the real object. ProbeValidity dispatches the routine on a probe that records
 * put_Validity and accepts the other puts without effect. Reads of the reference, item view and
 * value go to the real variable, while the type and class set handed out are sinks that take the
 * routine's writes.
 */
#include "frame/validity.h"

#include "frame/checked.h"
#include "frame/dispatch.h"

namespace frame {
namespace {

using namespace host;
using platform::Implements;
using platform::MakeObject;

class SinkClassSet : public Implements<SinkClassSet, IHartClassSet> {
 public:
  HRESULT SetClass(std::int32_t, bool) override { return S_OK; }
};

// Only the indexed array and the value set are kept, because they have getters: a routine that
// attaches a value set and then fetches it to fill it must get the same one back.
class SinkType : public Implements<SinkType, IHartVarType> {
 public:
  HRESULT put_TypeCode(std::int32_t) override { return S_OK; }
  HRESULT put_Size(std::int16_t) override { return S_OK; }
  HRESULT put_ArithmeticOption(std::int16_t) override { return S_OK; }
  HRESULT put_ScalingFactor(const Variant&) override { return S_OK; }
  HRESULT put_DisplayFormat(const std::string&) override { return S_OK; }
  HRESULT put_EditFormat(const std::string&) override { return S_OK; }
  HRESULT SetMinValue(std::int32_t, const Variant&) override { return S_OK; }
  HRESULT SetMaxValue(std::int32_t, const Variant&) override { return S_OK; }
  HRESULT put_MaxEnumValue(std::int32_t) override { return S_OK; }
  HRESULT put_MaxBitValue(std::int32_t) override { return S_OK; }
  // Succeeds with a null entry, since AddEnumValue stores nothing that could be returned.
  HRESULT GetEnumValue(std::int32_t, IHartEnumValue** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT AddEnumValue(std::int32_t, IHartEnumValue*) override { return S_OK; }
  HRESULT AddBitEnumValue(std::int32_t, IHartBitEnumValue*) override { return S_OK; }
  HRESULT putref_IndexedArray(IHartItemArray* array) override {
    array_ = array;
    return S_OK;
  }
  HRESULT get_IndexedArray(IHartItemArray** out) override {
    if (!out) return E_POINTER;
    array_.CopyTo(out);
    return S_OK;
  }
  HRESULT putref_ValidValues(IHartValueSet* set) override {
    values_ = set;
    return S_OK;
  }
  HRESULT get_ValidValues(IHartValueSet** out) override {
    if (!out) return E_POINTER;
    values_.CopyTo(out);
    return S_OK;
  }

 private:
  ComPtr<IHartItemArray> array_;
  ComPtr<IHartValueSet> values_;
};

class ValidityProbe : public Implements<ValidityProbe, IHartVariable> {
 public:
  explicit ValidityProbe(ComPtr<IHartVariable> real) : real_(std::move(real)) {}
  bool valid() const { return valid_; }

  HRESULT put_Reference(IHartItemRef*) override { return S_OK; }
  HRESULT get_Reference(IHartItemRef** out) override { return Real()->get_Reference(out); }
  HRESULT get_AsItem(IHartItem** out) override { return Real()->get_AsItem(out); }
  HRESULT put_Label(const std::string&) override { return S_OK; }
  HRESULT put_Help(const std::string&) override { return S_OK; }
  // A later call overwrites an earlier one, so the last validity written is the one reported.
  HRESULT put_Validity(bool valid) override {
    valid_ = valid;
    return S_OK;
  }
  HRESULT put_ConstantUnit(const std::string&) override { return S_OK; }
  // A new sink for each call will do, as SinkClassSet has no state. The detached pointer passes
  // its reference to the caller.
  HRESULT get_Classes(IHartClassSet** out) override {
    if (!out) return E_POINTER;
    *out = MakeObject<SinkClassSet>().detach();
    return S_OK;
  }
  HRESULT SetHandling(std::int32_t, bool) override { return S_OK; }
  // Hands out the same SinkType every time, unlike get_Classes, so that an array or value set put
  // through one fetch is found again on the next. AddRef gives the caller a reference beside the
  // one type_ holds.
  HRESULT get_Type(IHartVarType** out) override {
    if (!out) return E_POINTER;
    *out = type_.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT putref_Type(IHartVarType*) override { return S_OK; }
  HRESULT putref_EditActions(IHartReferenceList*) override { return S_OK; }
  HRESULT get_Value(Variant* out) override { return Real()->get_Value(out); }

 private:
  IHartVariable* Real() const { return real_.get(); }
  ComPtr<IHartVariable> real_;
  ComPtr<SinkType> type_ = MakeObject<SinkType>();
  // Starts true, so a routine that never writes validity counts as leaving the variable valid.
  bool valid_ = true;
};

}  // namespace

bool ProbeValidity(const items::KernelArg& Kernel, const items::ModelArg& ComponentModel,
                   const std::string& Name, items::VarObj& Obj) {
  // An empty Obj ends the request as the routine itself would.
  Deref(Obj);
  ComPtr<ValidityProbe> probe = MakeObject<ValidityProbe>(Obj);
  // Attribute routines take Obj by reference and could replace it. The flag is therefore read
  // through probe, which keeps its own hold on the object first passed in.
  items::VarObj stand_in(probe.get());
  DispatchVarAttrs(Kernel, ComponentModel, Name, stand_in);
  return probe->valid();
}

}  // namespace frame
