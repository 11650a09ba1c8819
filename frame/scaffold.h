// Routines of items whose attributes are not written yet: they write nothing and hand back
// the object they were given. Each subsystem lists its pending items with these macros in its
// own pending.cpp; an item leaves the list when its routine is written.
#pragma once
#include "frame/routines.h"

#define PENDING_VARIABLE(n)                               \
  VarObj VarAttrs_##n(KernelArg, ModelArg, VarObj& Obj) { \
    return Obj;                                           \
  }
#define PENDING_COMMAND(n)                                \
  CmdObj CmdAttrs_##n(KernelArg, ModelArg, CmdObj& Obj) { \
    return Obj;                                           \
  }
#define PENDING_MENU(n)                                      \
  MenuObj MenuAttrs_##n(KernelArg, ModelArg, MenuObj& Obj) { \
    return Obj;                                              \
  }
#define PENDING_METHOD(n)                                          \
  MethodObj MethodAttrs_##n(KernelArg, ModelArg, MethodObj& Obj) { \
    return Obj;                                                    \
  }                                                                \
  void MethodBody_##n(KernelArg, ModelArg, const std::string&, ItemObj&, const bool&) {}
#define PENDING_UNIT_RELATION(n)                                 \
  UnitObj UnitSpecifier_##n(KernelArg, ModelArg, UnitObj& Obj) { \
    return Obj;                                                  \
  }
#define PENDING_REFRESH_RELATION(n)                                       \
  RefreshObj RefreshSpecifier_##n(KernelArg, ModelArg, RefreshObj& Obj) { \
    return Obj;                                                           \
  }
#define PENDING_WRITE_AS_ONE_RELATION(n)                                           \
  WriteAsOneObj WriteAsOneSpecifier_##n(KernelArg, ModelArg, WriteAsOneObj& Obj) { \
    return Obj;                                                                    \
  }
#define PENDING_ITEM_ARRAY(n)                                   \
  ArrayObj ArrayAttrs_##n(KernelArg, ModelArg, ArrayObj& Obj) { \
    return Obj;                                                 \
  }
#define PENDING_COLLECTION(n)                                                  \
  CollectionObj CollectionAttrs_##n(KernelArg, ModelArg, CollectionObj& Obj) { \
    return Obj;                                                                \
  }
