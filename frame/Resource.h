// Owners for the handles and blocks the library takes from the system: one
// template, one alias per kind, each with its own empty value and closer.
#pragma once

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <utility>

namespace velmor {

// Owns one value and closes it exactly once, when it is replaced or the owner dies. Traits gives
// the value that means nothing is held and the function that closes; the empty value is never
// passed to close. Ownership moves but is not copied, as two owners would close the same handle
// twice.
template <typename Traits>
class UniqueResource {
public:
    using pointer = typename Traits::pointer;

    UniqueResource() noexcept : m_value(Traits::empty()) {}
    explicit UniqueResource(pointer value) noexcept : m_value(value) {}
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        // release empties other before reset closes what this owner held, so the moved value has
        // one owner throughout.
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    pointer get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != Traits::empty(); }

    // value must not be the one already held: it would be closed and then kept.
    void reset(pointer value = Traits::empty()) noexcept {
        if (m_value != Traits::empty()) Traits::close(m_value);
        m_value = value;
    }
    // After this the caller has to close the value.
    pointer release() noexcept { return std::exchange(m_value, Traits::empty()); }

private:
    pointer m_value;
};

struct FileHandleTraits {
    using pointer = HANDLE;
    // CreateFile reports failure with this value and not with null, so a failed open counts as
    // empty.
    static pointer empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer h) noexcept { ::CloseHandle(h); }
};

struct FindHandleTraits {
    using pointer = HANDLE;
    static pointer empty() noexcept { return INVALID_HANDLE_VALUE; }
    // Search handles need FindClose; CloseHandle is not for them.
    static void close(pointer h) noexcept { ::FindClose(h); }
};

struct KernelHandleTraits {
    using pointer = HANDLE;
    // Functions such as CreateEvent and CreateThread return null on failure, hence a kind apart
    // from file handles.
    static pointer empty() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::CloseHandle(h); }
};

struct ModuleTraits {
    using pointer = HMODULE;
    static pointer empty() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::FreeLibrary(h); }
};

struct StdioFileTraits {
    using pointer = std::FILE*;
    static pointer empty() noexcept { return nullptr; }
    // fclose flushes, and its result is dropped here. Code that must know whether the last bytes
    // were written has to release the file and close it itself.
    static void close(pointer f) noexcept { std::fclose(f); }
};

struct CrtFileTraits {
    using pointer = int;
    // 0 is a valid descriptor, so it cannot stand for empty.
    static pointer empty() noexcept { return -1; }
    static void close(pointer fd) noexcept { ::_close(fd); }
};

using UniqueFileHandle = UniqueResource<FileHandleTraits>;  // CreateFile
using UniqueFindHandle = UniqueResource<FindHandleTraits>;  // FindFirstFile
using UniqueHandle = UniqueResource<KernelHandleTraits>;    // threads, events
using UniqueModule = UniqueResource<ModuleTraits>;          // LoadLibrary
using UniqueStdioFile = UniqueResource<StdioFileTraits>;    // fopen
using UniqueCrtFile = UniqueResource<CrtFileTraits>;        // _open

}  // namespace velmor
