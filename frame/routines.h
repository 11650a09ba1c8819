// The item routines, one per item (a method has two), declared from the catalogue.
// An attribute routine takes Kernel and ComponentModel by value and Obj by reference, and
// returns the object that Obj holds. A method body takes Name, Obj and InAbort by reference.
#pragma once
#include <string>

#include "host/model.h"

namespace items {

using platform::ComPtr;
using KernelArg = ComPtr<host::IHartKernel>;
using ModelArg = ComPtr<host::IHartComponentModel>;

using VarObj = ComPtr<host::IHartVariable>;
using CmdObj = ComPtr<host::IHartCommand>;
using MenuObj = ComPtr<host::IHartMenu>;
using MethodObj = ComPtr<host::IHartMethod>;
using UnitObj = ComPtr<host::IHartUnitRelation>;
using RefreshObj = ComPtr<host::IHartRefreshRelation>;
using WriteAsOneObj = ComPtr<host::IHartWriteAsOneRelation>;
using ArrayObj = ComPtr<host::IHartItemArray>;
using CollectionObj = ComPtr<host::IHartCollection>;
using ItemObj = ComPtr<host::IHartItem>;

#define VARIABLE(n) VarObj VarAttrs_##n(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj);
#define COMMAND(n) CmdObj CmdAttrs_##n(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj);
#define MENU(n) MenuObj MenuAttrs_##n(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj);
#define METHOD(n)                                                                         \
  MethodObj MethodAttrs_##n(KernelArg Kernel, ModelArg ComponentModel, MethodObj& Obj);   \
  void MethodBody_##n(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name, \
                      ItemObj& Obj, const bool& InAbort);
#define UNIT_RELATION(n) \
  UnitObj UnitSpecifier_##n(KernelArg Kernel, ModelArg ComponentModel, UnitObj& Obj);
#define REFRESH_RELATION(n) \
  RefreshObj RefreshSpecifier_##n(KernelArg Kernel, ModelArg ComponentModel, RefreshObj& Obj);
#define WRITE_AS_ONE_RELATION(n)                                                   \
  WriteAsOneObj WriteAsOneSpecifier_##n(KernelArg Kernel, ModelArg ComponentModel, \
                                        WriteAsOneObj& Obj);
#define ITEM_ARRAY(n) \
  ArrayObj ArrayAttrs_##n(KernelArg Kernel, ModelArg ComponentModel, ArrayObj& Obj);
#define COLLECTION(n) \
  CollectionObj CollectionAttrs_##n(KernelArg Kernel, ModelArg ComponentModel, CollectionObj& Obj);
#include "frame/catalogue.def"

// Runs a method body by name; method bodies run their abort methods through it. A body that
// ends after its abort run throws MethodEnded, which the dispatcher takes as its normal end.
struct MethodEnded {};
void DispatchMethodBody(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        ItemObj& Obj, const bool& InAbort);

}  // namespace items
