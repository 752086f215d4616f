// Makes the destructors of thread_local objects run before their storage is
// freed, in programs built by mingw-w64's GCC with posix threads.
//
// There, thread_local variables live in emulated TLS (libgcc's emutls), which
// frees a thread's variables from a winpthreads key destructor; libstdc++
// runs the thread_local destructors from another key's destructor.
// winpthreads calls key destructors in the order the keys were created, and
// emutls usually creates its key first (at the first thread_local access,
// before the first destructor is registered): destructors then run on freed
// memory, and an object that closes a handle it holds crashes the thread's
// exit. Registering one destructor before main creates libstdc++'s key
// first, so destructors run while the variables still exist.
//
// Linked into every executable of a Windows build (cmake/windows.cmake).

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso_handle);
extern "C" void* __dso_handle;

namespace {

void nothing(void*) {}
int anchor;

// Priority 101: before any constructor of the program or its libraries could
// touch a thread_local variable.
__attribute__((constructor(101))) void create_destructor_key_first() {
  __cxa_thread_atexit(nothing, &anchor, &__dso_handle);
}

}  // namespace
