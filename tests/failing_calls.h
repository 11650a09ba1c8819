// Fails every host call of one request in turn: each failure must end the request with the
// failing call's own result code, right at that call. Leaks show in the fixture's teardown.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "refhost/refhost.h"

namespace testing_support {

inline void ExpectEveryCallEndsTheRequest(refhost::Host& host, const std::string& name) {
  host.ClearLog();
  ASSERT_EQ(host.Evaluate(name), S_OK) << name;
  const std::size_t calls = host.Log().size();
  ASSERT_GT(calls, 0u) << name;
  for (std::size_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(name + ", failing call " + std::to_string(k));
    const HRESULT code = platform::Code(0x80040000u + static_cast<unsigned>(k));
    host.ClearLog();
    host.InjectFault({static_cast<int>(k), "", code});
    ASSERT_EQ(host.Evaluate(name), code);
    ASSERT_EQ(host.Log().size(), k) << "no call after the failing one";
  }
}

// An item and the host call of its request that answers with no object.
struct NothingCase {
  const char* item;
  const char* call;
};

// A host call that answers success without an object: the request ends right there with
// E_POINTER and reports no diagnostic.
inline void ExpectNothingEndsTheRequest(refhost::Host& host, const std::string& name,
                                        const std::string& call) {
  SCOPED_TRACE(name + ", nothing from " + call);
  host.ClearLog();
  host.InjectFault(refhost::Fault::Matching(call, S_OK));
  EXPECT_EQ(host.Evaluate(name), E_POINTER);
  ASSERT_FALSE(host.Log().empty());
  EXPECT_EQ(host.Log().back(), call + " -> 0x00000000 S_OK")
      << "the request ends at the first use of nothing";
  host.ClearFaults();
  EXPECT_TRUE(host.Errors().empty());
}

}  // namespace testing_support
