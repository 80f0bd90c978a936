#include "zip/ZipFunctionTables.h"

#include <map>
#include <type_traits>

#include "zip/ZipFunctions.h"

namespace velmor {

namespace {

std::map<const void*, ZipFunctions>& tables() {
    static std::map<const void*, ZipFunctions> byOwner;
    return byOwner;
}

}  // namespace

const ZipFunctions& ZipFunctionTables::of(const void* owner) {
    static const ZipFunctions empty;
    const auto found = tables().find(owner);
    return found == tables().end() ? empty : found->second;
}

void ZipFunctionTables::resolve(const void* owner, const DLLloader& library) {
    ZipFunctions functions;
    // A loader without a library gives null for every name.
    functions.resolve([&library](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.getProc(name));
    });
    tables()[owner] = functions;
}

void ZipFunctionTables::drop(const void* owner) { tables().erase(owner); }

}  // namespace velmor
