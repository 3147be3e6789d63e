// Implements archives/libarchive_library.h.
#include "archives/libarchive_library.h"

#include <dlfcn.h>

namespace talliver::archives {

namespace {

// The library's run-time names, newest interface first; the development
// link name last, for a system that has only that.
constexpr const char* LIBRARY_NAMES[] = {"libarchive.so.13", "libarchive.so"};

const Libarchive* load() {
    void* handle = nullptr;
    for (const char* name : LIBRARY_NAMES)
        if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (!handle) return nullptr;
    static Libarchive lib;
    bool whole = true;
#define TALLIVER_LIBARCHIVE_RESOLVE(name)                                                          \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name));                         \
    whole = whole && lib.name != nullptr;
    TALLIVER_LIBARCHIVE_FUNCTIONS(TALLIVER_LIBARCHIVE_RESOLVE)
#undef TALLIVER_LIBARCHIVE_RESOLVE
    // The handle stays open for the rest of the run: the functions are used
    // until the program ends.
    return whole ? &lib : nullptr;
}

}  // namespace

const Libarchive* libarchive() {
    static const Libarchive* const loaded = load();
    return loaded;
}

}  // namespace talliver::archives
