// A floor under the stack size of every thread sdxhost starts. civetweb, as Debian builds it,
// asks for 100 KiB stacks for its workers, and the extension builds whole pages on them:
// deep enough in an optimised build, but a sanitizer's larger frames overflow it, and so
// could a deeper page of a later release. Defined in the program, this takes the place of
// the C library's for civetweb's call; a larger request is kept as it is.
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace {

constexpr size_t kLeastStackBytes = size_t{1} << 20;

using SetStackSize = int (*)(pthread_attr_t*, size_t);

SetStackSize LibrarySetStackSize() {
  static const auto library =
      reinterpret_cast<SetStackSize>(dlsym(RTLD_NEXT, "pthread_attr_setstacksize"));
  return library;
}

}  // namespace

extern "C" int pthread_attr_setstacksize(pthread_attr_t* attr, size_t bytes) {
  return LibrarySetStackSize()(attr, std::max(bytes, kLeastStackBytes));
}
