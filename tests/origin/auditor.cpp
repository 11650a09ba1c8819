// An auditor of the loader's (LD_AUDIT, a program's DT_AUDIT), which the loader runs in a namespace
// of its own from the program's start, and asks about every object it loads and every symbol it
// binds: this one says which version of that interface it speaks, and nothing more.
#include <link.h>

extern "C" [[gnu::visibility("default")]] unsigned int la_version(unsigned int) {
  return LAV_CURRENT;
}
