// The functions of the ZLIB.DLL each FileZipper holds, resolved when it
// loads the library and dropped with it: an object's table is valid exactly
// while it holds its library, whatever other objects load or free.
#pragma once

#include "zip/DLLloader.h"

namespace velmor {

struct ZipFunctions;

// ZLIB.DLL's name in our own folder.
constexpr char kZipLibraryName[] = "ZLIB.DLL";

// The tables live in one map under a lock of its own, held only while the
// map changes or is looked in: objects on several threads load and free
// their libraries at once. A table found stays where it is until its owner
// drops it.
class ZipFunctionTables {
public:
    // owner's table; an empty one when it holds no library.
    static const ZipFunctions& of(const void* owner);
    // Resolves owner's table from the library its loader holds (none: an
    // empty table).
    static void resolve(const void* owner, const DLLloader& library);
    static void drop(const void* owner);
};

}  // namespace velmor
