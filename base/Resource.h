// Owners for the handles and blocks the library takes from the system: one
// template, one alias per kind with its closer and its empty values. Closing
// keeps the thread's last-error value, so an owner that goes out of scope on
// a failure path leaves GetLastError as the failure set it.
#pragma once

#include <windows.h>

#include <io.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace velmor {

// T is the handle type, Close its closer; a handle equal to Empty or
// AlsoEmpty (as integers) owns nothing and is never closed.
template <typename T, auto Close, std::intptr_t Empty, std::intptr_t AlsoEmpty = Empty>
class UniqueAny {
public:
    using pointer = T;

    UniqueAny() noexcept : m_value(emptyValue()) {}
    explicit UniqueAny(pointer value) noexcept : m_value(value) {}
    UniqueAny(UniqueAny&& other) noexcept : m_value(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { reset(); }

    pointer get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return !isEmpty(m_value); }

    void reset(pointer value = emptyValue()) noexcept {
        if (!isEmpty(m_value)) {
            const DWORD lastError = ::GetLastError();
            Close(m_value);
            ::SetLastError(lastError);
        }
        m_value = value;
    }
    pointer release() noexcept { return std::exchange(m_value, emptyValue()); }

    static pointer emptyValue() noexcept { return fromInteger(Empty); }
    static bool isEmpty(pointer value) noexcept {
        return value == fromInteger(Empty) || value == fromInteger(AlsoEmpty);
    }

private:
    static pointer fromInteger(std::intptr_t value) noexcept {
        if constexpr (std::is_pointer_v<pointer>) {
            return reinterpret_cast<pointer>(value);
        } else {
            return static_cast<pointer>(value);
        }
    }

    pointer m_value;
};

namespace detail {
inline void closeStdioFile(std::FILE* file) noexcept { std::fclose(file); }
inline void closeCrtFile(int fd) noexcept { ::_close(fd); }
}  // namespace detail

// CreateFile gives INVALID_HANDLE_VALUE on failure, but null is no file either.
using UniqueFileHandle = UniqueAny<HANDLE, &::CloseHandle, -1, 0>;
using UniqueFindHandle = UniqueAny<HANDLE, &::FindClose, -1>;           // FindFirstFile
using UniqueHandle = UniqueAny<HANDLE, &::CloseHandle, 0>;              // threads, events
using UniqueModule = UniqueAny<HMODULE, &::FreeLibrary, 0>;             // LoadLibrary
using UniqueStdioFile = UniqueAny<std::FILE*, &detail::closeStdioFile, 0>;  // fopen
using UniqueCrtFile = UniqueAny<int, &detail::closeCrtFile, -1>;        // _open

}  // namespace velmor
