// Class ids of the host's creatable classes. The component creates its records by these ids
// through the platform (platform::CreateInstance); the host registers a factory for each.
#pragma once
#include "platform/guid.h"

namespace host::clsid {

#define HOST_CLASS_ID(Name) \
  inline constexpr ::platform::Guid Name = ::platform::Guid::FromName("class " #Name);

// The list of creatable host classes, one line each.
#define HOST_CLASSES(X)     \
  X(HartItemRef)            \
  X(HartReferenceList)      \
  X(HartVariable)           \
  X(HartCommand)            \
  X(HartMenu)               \
  X(HartMethod)             \
  X(HartCollection)         \
  X(HartItemArray)          \
  X(HartUnitRelation)       \
  X(HartRefreshRelation)    \
  X(HartWriteAsOneRelation) \
  X(HartVarType)            \
  X(HartEnumValue)          \
  X(HartBitEnumValue)       \
  X(HartStatusClassSet)     \
  X(HartOutputClassList)    \
  X(HartOutputClass)        \
  X(HartValueSet)           \
  X(HartElementList)        \
  X(HartElement)            \
  X(HartMemberList)         \
  X(HartMember)             \
  X(HartTransaction)        \
  X(HartDataItemList)       \
  X(HartDataItem)           \
  X(HartResponseCodeList)   \
  X(HartResponseCode)       \
  X(HartMenuItemList)       \
  X(HartMenuItem)           \
  X(HartItemRefList)        \
  X(HartRelationMemberList) \
  X(HartRelationMember)     \
  X(HartMethodLocal)

HOST_CLASSES(HOST_CLASS_ID)

}  // namespace host::clsid
