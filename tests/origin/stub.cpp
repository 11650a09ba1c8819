// A stub library whose only use is its name: the search object (search.cpp) is linked with
// twelve of them, so that it has twelve needed names that a test can point elsewhere.
extern "C" __attribute__((visibility("default"))) int OriginSearchStub() {
  return 0;
}
