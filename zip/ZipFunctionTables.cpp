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

void ZipFunctionTables::resolve(const void* owner, HMODULE library) {
    ZipFunctions f;
    if (library != nullptr) {
        const auto fill = [library](const char* name, auto& slot) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                reinterpret_cast<void*>(::GetProcAddress(library, name)));
        };
        fill("zipOpen", f.zipOpen);
        fill("zipOpenNewFileInZip", f.zipOpenNewFileInZip);
        fill("zipWriteInFileInZip", f.zipWriteInFileInZip);
        fill("zipCloseFileInZip", f.zipCloseFileInZip);
        fill("zipClose", f.zipClose);
        fill("zipOpen2_64", f.zipOpen2_64);
        fill("zipOpenNewFileInZip4_64", f.zipOpenNewFileInZip4_64);
        fill("zipCloseFileInZipRaw64", f.zipCloseFileInZipRaw64);
        f.deflate.resolve(fill);
        f.unzip.resolve(fill);
    }
    tables()[owner] = f;
}

void ZipFunctionTables::drop(const void* owner) { tables().erase(owner); }

}  // namespace velmor
