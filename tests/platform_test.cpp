// The component platform layer: interface query, reference counting, variants, class objects
// and the module's unload check.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "fixture.h"
#include "frame/component.h"
#include "platform/com.h"
#include "platform/regular_file.h"
#include "platform/variant.h"

namespace {

using platform::ComPtr;
using platform::Guid;
using platform::IClassFactory;
using platform::IUnknown;
using platform::Variant;
using testing_support::Module;

TEST(Platform, QueryInterfaceFollowsTheIdentityRules) {
  ComPtr<host::IDDDataModel> model = testing_support::NewModel();
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(model->QueryInterface(IUnknown::iid, a.put_void()), S_OK);
  ComPtr<host::IDDDataModel> again;
  ASSERT_EQ(a->QueryInterface(host::IDDDataModel::iid, again.put_void()), S_OK);
  ASSERT_EQ(again->QueryInterface(IUnknown::iid, b.put_void()), S_OK);
  EXPECT_EQ(a.get(), b.get()) << "IUnknown must give one identity";
  EXPECT_EQ(again.get(), model.get());

  ComPtr<frame::_DDDataModel> byDefault;
  EXPECT_EQ(model->QueryInterface(frame::_DDDataModel::iid, byDefault.put_void()), S_OK);
  ComPtr<platform::IDispatch> dispatch;
  EXPECT_EQ(model->QueryInterface(platform::IDispatch::iid, dispatch.put_void()), S_OK);

  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(model->QueryInterface(Guid::FromName("INotThere"), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(model->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
}

TEST(Platform, ReferencesAreCountedAndReleased) {
  ComPtr<host::IDDDataModel> model = testing_support::NewModel();
  EXPECT_EQ(platform::RefCountOf(model.get()), 1u);
  {
    ComPtr<host::IDDDataModel> copy = model;
    EXPECT_EQ(platform::RefCountOf(model.get()), 2u);
    ComPtr<host::IDDDataModel> moved = std::move(copy);
    EXPECT_EQ(platform::RefCountOf(model.get()), 2u);
  }
  EXPECT_EQ(platform::RefCountOf(model.get()), 1u);
}

TEST(Platform, ClassFactoryServesKnownClassesOnly) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(
      Module().GetClassObject(frame::CLSID_DDDataModel, IClassFactory::iid, factory.put_void()),
      S_OK);
  ComPtr<host::IDDDataModel> model;
  EXPECT_EQ(factory->CreateInstance(nullptr, host::IDDDataModel::iid, model.put_void()), S_OK);
  EXPECT_TRUE(model);

  ComPtr<IUnknown> aggregated;
  EXPECT_EQ(factory->CreateInstance(model.get(), IUnknown::iid, aggregated.put_void()),
            CLASS_E_NOAGGREGATION);
  ComPtr<IUnknown> wrong;
  EXPECT_EQ(factory->CreateInstance(nullptr, Guid::FromName("INotThere"), wrong.put_void()),
            E_NOINTERFACE);
  EXPECT_FALSE(wrong);

  ComPtr<IClassFactory> unknown;
  EXPECT_EQ(Module().GetClassObject(Guid::FromName("no such class"), IClassFactory::iid,
                                    unknown.put_void()),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(unknown);
}

TEST(Platform, ModuleStaysLoadedWhileObjectsOrLocksLive) {
  ASSERT_EQ(Module().CanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(
      Module().GetClassObject(frame::CLSID_DDDataModel, IClassFactory::iid, factory.put_void()),
      S_OK);
  EXPECT_EQ(Module().CanUnloadNow(), S_FALSE) << "a class object is alive";
  ComPtr<host::IDDDataModel> model;
  ASSERT_EQ(factory->CreateInstance(nullptr, host::IDDDataModel::iid, model.put_void()), S_OK);
  ASSERT_EQ(factory->LockServer(true), S_OK);
  factory = nullptr;
  EXPECT_EQ(Module().CanUnloadNow(), S_FALSE) << "an object and a lock are alive";
  model = nullptr;
  EXPECT_EQ(Module().CanUnloadNow(), S_FALSE) << "the lock is held";
  ASSERT_EQ(
      Module().GetClassObject(frame::CLSID_DDDataModel, IClassFactory::iid, factory.put_void()),
      S_OK);
  ASSERT_EQ(factory->LockServer(false), S_OK);
  factory = nullptr;
  EXPECT_EQ(Module().CanUnloadNow(), S_OK);
}

struct CompareCase {
  Variant a, b;
  HRESULT hr;
  int order;
};

TEST(Platform, VariantsCompareAsTheAutomationPlatformDoes) {
  const CompareCase cases[] = {
      {Variant::I2(21), Variant::I4(21), S_OK, 0},
      {Variant::UI1(7), Variant::R8(7.5), S_OK, -1},
      {Variant(), Variant::I2(0), S_OK, 0},
      {Variant(), Variant::I2(-1), S_OK, 1},
      {Variant::Bool(true), Variant::I2(-1), S_OK, 0},
      {Variant::R4(3.9f), Variant::R8(3.3), S_OK, 1},
      {Variant::I4(250), Variant::I2(250), S_OK, 0},
      {Variant::Str("a"), Variant::Str("b"), S_OK, -1},
      {Variant::Str("2"), Variant::I2(2), DISP_E_TYPEMISMATCH, 0},
      {Variant::I2(2), Variant::Object(nullptr), DISP_E_TYPEMISMATCH, 0},
  };
  for (const CompareCase& c : cases) {
    int order = 99;
    HRESULT hr = platform::CompareVariants(c.a, c.b, &order);
    EXPECT_EQ(hr, c.hr) << c.a.ToString() << " vs " << c.b.ToString();
    if (hr == S_OK) {
      EXPECT_EQ(order, c.order) << c.a.ToString() << " vs " << c.b.ToString();
    }
  }
}

TEST(Platform, VariantConversionsReportMismatchAndOverflow) {
  Variant anded;
  ASSERT_EQ(platform::AndVariants(Variant::I2(0x1F), Variant::UI1(0x12), &anded), S_OK);
  EXPECT_EQ(anded, Variant::I4(0x12));
  EXPECT_EQ(platform::AndVariants(Variant::Str("x"), Variant::I2(1), &anded), DISP_E_TYPEMISMATCH);

  std::int16_t small = 0;
  EXPECT_EQ(Variant::I4(40000).ToInt16(&small), DISP_E_OVERFLOW);
  EXPECT_EQ(Variant::R8(2.5).ToInt16(&small), S_OK);
  EXPECT_EQ(small, 2) << "fractions round half to even";
  std::int32_t big = 0;
  EXPECT_EQ(Variant::R8(1e12).ToInt32(&big), DISP_E_OVERFLOW);
  EXPECT_EQ(Variant::Str("1").ToInt32(&big), DISP_E_TYPEMISMATCH);
}

TEST(Platform, KeyedCollectionKeepsOrderAndKeys) {
  ComPtr<platform::IKeyedCollection> c;
  ASSERT_EQ(platform::CreateKeyedCollection(c.put()), S_OK);
  ASSERT_EQ(c->Add(Variant::I2(1), "one"), S_OK);
  ASSERT_EQ(c->Add(Variant::Str("two"), ""), S_OK);
  EXPECT_EQ(c->Add(Variant::I2(3), "one"), E_INVALIDARG) << "keys are unique";
  std::int32_t count = 0;
  ASSERT_EQ(c->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  Variant v;
  ASSERT_EQ(c->Item(Variant::Str("one"), &v), S_OK);
  EXPECT_EQ(v, Variant::I2(1));
  ASSERT_EQ(c->Item(Variant::I4(2), &v), S_OK);
  EXPECT_EQ(v, Variant::Str("two"));
  EXPECT_EQ(c->Item(Variant::I4(3), &v), DISP_E_BADINDEX);
  ASSERT_EQ(c->Remove(Variant::I2(1)), S_OK);
  ASSERT_EQ(c->Item(Variant::I2(1), &v), S_OK);
  EXPECT_EQ(v, Variant::Str("two"));
}

TEST(Platform, ResultCodesParseAndDescribe) {
  HRESULT hr = 0;
  ASSERT_TRUE(platform::ParseResult("E_POINTER", &hr));
  EXPECT_EQ(hr, E_POINTER);
  ASSERT_TRUE(platform::ParseResult("0x80020005", &hr));
  EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
  EXPECT_FALSE(platform::ParseResult("E_NOPE", &hr));
  EXPECT_EQ(platform::DescribeResult(DISP_E_OVERFLOW), "0x8002000A DISP_E_OVERFLOW");
  Guid g;
  ASSERT_TRUE(Guid::Parse(frame::CLSID_DDDataModel.ToString(), &g));
  EXPECT_EQ(g, frame::CLSID_DDDataModel);
}

}  // namespace

// The one reader of whole inputs: what a pipe holds within the limit; past it, stopped or read
// to the end and dropped (so that a writer is never left blocked); a descriptor that cannot be
// read gives the system's reason.
TEST(Platform, ReadWholeKeepsWithinItsLimit) {
  struct Row {
    std::size_t written, limit;
    platform::PastLimit past;
    platform::WholeRead outcome;
    std::size_t kept;
  };
  const Row rows[] = {
      {0, 10, platform::PastLimit::Stop, platform::WholeRead::Read, 0},
      {10, 10, platform::PastLimit::Stop, platform::WholeRead::Read, 10},
      {11, 10, platform::PastLimit::Stop, platform::WholeRead::TooLarge, 10},
      {300000, 200000, platform::PastLimit::Drain, platform::WholeRead::TooLarge, 200000},
      {300000, 300000, platform::PastLimit::Stop, platform::WholeRead::Read, 300000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.written) + " bytes, limit " + std::to_string(row.limit));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A writer larger than the pipe's buffer needs the reader to go on: it writes from a thread.
    std::string bytes(row.written, 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader stopped: the rest is not wanted
        done += static_cast<std::size_t>(n);
      }
      close(ends[1]);
    });
    std::string text, why;
    const platform::WholeRead outcome =
        platform::ReadWhole(ends[0], row.limit, &text, &why, row.past);
    close(ends[0]);
    writer.join();
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(text, bytes.substr(0, row.kept));
  }
  std::string text, why;
  EXPECT_EQ(platform::ReadWhole(-1, 10, &text, &why), platform::WholeRead::Failed);
  EXPECT_EQ(why, "Bad file descriptor");
  EXPECT_EQ(platform::ReadFileWhole("/no/such/file", 10, &text, &why), platform::WholeRead::Failed);
  EXPECT_EQ(why, "No such file or directory");
}

namespace {

// Signals that arrived while a read waited; the handler is installed without SA_RESTART, so
// the read they interrupt fails with EINTR.
std::atomic<int> interruptions{0};
void CountInterruption(int) {
  interruptions.fetch_add(1);
}

// What the system call that thread `tid` of this process waits in says of itself: its number and
// first argument ("0 0x3 ..." for a read of descriptor 3); "running" when it waits in none.
std::string WaitingIn(pid_t tid) {
  std::string words;
  std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/syscall"), words);
  return words;
}

}  // namespace

// A read that a signal interrupts is made again: the reader reads all that the writer sends
// after the signal, as ReadWhole promises. The signal arrives while the reader waits in its read
// of an empty pipe, whose writer waits for that signal before it writes.
TEST(Platform, ReadWholeReadsOnAfterASignal) {
  const auto reader = static_cast<pid_t>(syscall(SYS_gettid));
  if (WaitingIn(reader).empty()) GTEST_SKIP() << "this system does not show a thread's system call";
  struct sigaction interrupting {
  }, before{};
  interrupting.sa_handler = CountInterruption;
  sigemptyset(&interrupting.sa_mask);
  interrupting.sa_flags = 0;  // no SA_RESTART
  ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &before), 0);
  interruptions = 0;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  char descriptor[32];
  std::snprintf(descriptor, sizeof descriptor, "%ld 0x%x ", static_cast<long>(SYS_read), ends[0]);
  const std::string waiting = descriptor, bytes = "sent after the signal";
  const pthread_t reading = pthread_self();
  std::thread writer([&] {
    // Until the reader waits in its read, then until the signal has come; for a minute at most,
    // after which the writer writes all the same, so that the reader ends and the test fails.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto inTime = [&until] { return std::chrono::steady_clock::now() < until; };
    while (!WaitingIn(reader).starts_with(waiting) && inTime()) std::this_thread::yield();
    if (inTime()) pthread_kill(reading, SIGUSR1);
    while (interruptions.load() == 0 && inTime()) std::this_thread::yield();
    EXPECT_TRUE(inTime()) << "the reader did not wait in its read, or the signal did not come";
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
  });
  std::string text, why;
  const platform::WholeRead outcome = platform::ReadWhole(ends[0], 1024, &text, &why);
  writer.join();
  close(ends[0]);
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(interruptions.load(), 1);
  EXPECT_EQ(outcome, platform::WholeRead::Read) << why;
  EXPECT_EQ(text, bytes);
}
