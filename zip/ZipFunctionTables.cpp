/*
 * Keys each table by its owner's address: resolve fills one from a library and stores it, of hands
 * it out by reference, and drop ends it.
 */
#include "zip/ZipFunctionTables.h"

#include <map>
#include <mutex>
#include <type_traits>

#include "base/Monitor.h"
#include "zip/ZipFunctions.h"

namespace velmor {

namespace {

struct Tables {
    Monitor lock;
    std::map<const void*, ZipFunctions> byOwner;
};

Tables& tables() {
    static Tables kept;
    return kept;
}

}  // namespace

const ZipFunctions& ZipFunctionTables::of(const void* owner) {
    static const ZipFunctions empty;
    Tables& all = tables();
    const std::lock_guard<Monitor> lock(all.lock);
    const auto found = all.byOwner.find(owner);
    // The reference may outlive the lock: std::map does not move its nodes when others come or go.
    return found == all.byOwner.end() ? empty : found->second;
}

void ZipFunctionTables::resolve(const void* owner, const DLLloader& library) {
    // Filled before the lock is taken, so other owners do not wait while the library's names are
    // looked up.
    ZipFunctions functions;
    // A loader without a library gives null for every name.
    functions.resolve([&library](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.getProc(name));
    });
    Tables& all = tables();
    const std::lock_guard<Monitor> lock(all.lock);
    all.byOwner[owner] = functions;
}

void ZipFunctionTables::drop(const void* owner) {
    Tables& all = tables();
    const std::lock_guard<Monitor> lock(all.lock);
    all.byOwner.erase(owner);
}

}  // namespace velmor
