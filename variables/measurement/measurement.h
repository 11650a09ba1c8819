// What the variables of the seven measurement records share: the records in catalogue order,
// tables of one row per record, and the class flags of the record variables that the
// terminal-temperature record keeps fixed.
#pragma once
#include <array>
#include <cstddef>

#include "frame/variable.h"
#include "variables/measurement/texts.h"

namespace items::measurement {

// The seven device-variable records, in catalogue order.
enum Record : std::size_t {
  kSensor1,
  kSensor2,
  kTerminal,  // the terminal (electronics) temperature
  kDifferential,
  kAverage,
  kFirstGood,
  kNotUsed,
  kRecordCount,
};

// What one family of record variables holds per record, indexed by Record.
template <class Row>
using PerRecord = std::array<Row, kRecordCount>;

// A record variable's own class flag, followed by ClassFlag11 unless the variable is one of the
// terminal temperature's fixed ones.
inline void RecordClasses(frame::Var& v, host::ClassFlag own, bool configurable) {
  if (configurable)
    v.Classes({own, host::ClassFlag::ClassFlag11});
  else
    v.Classes({own});
}

}  // namespace items::measurement
