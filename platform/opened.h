// A shared library opened when a command first needs it rather than at
// start (where its load time and memory would be every run's), its
// functions found by name: all of them, or the library counts as missing.
#pragma once

#include <dlfcn.h>

class openedlib {
public:
    explicit openedlib(const char *soname) : handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    // fn set to the library's function of that name (a pointer of its type)
    template <typename P> void find(P &fn, const char *name) {
        fn = handle ? reinterpret_cast<P>(dlsym(handle, name)) : nullptr;
        if (!fn) complete = false;
    }
    bool ok() const { return handle && complete; }

private:
    void *handle;
    bool complete = true;
};
