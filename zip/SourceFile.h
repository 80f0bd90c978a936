// A listed file as the zip reads it: opened once for its date, its size and
// its data, and what kept it from being read whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/Resource.h"
#include "zip/ZipOutcome.h"

namespace velmor {

struct OpenedFile {
    bool readable = false;
    FILETIME written{};
    FILETIME accessed{};
    FILETIME created{};
    std::uint64_t size = 0;  // when it was opened: no more is read
    bool text = false;       // zlib's verdict on its first block
    bool stored = false;     // its data does not shrink: stored as it is
    // Why it is not readable (readable is false then).
    ZipProblemReason problem = ZipProblemReason::CannotOpen;
};

// Opens a listed file once, by its exact name; other programs may keep it
// open for reading and writing meanwhile. An empty handle, and file not readable with its reason,
// when it cannot be opened or asked, or is no regular file.
UniqueFileHandle openListedFile(const std::string& path, OpenedFile& file);

// A listed file read from its start, for the sequential path.
class SourceFile {
public:
    explicit SourceFile(const std::string& path) : m_file(openListedFile(path, m_opened)) {}

    bool isOpen() const { return static_cast<bool>(m_file); }
    const OpenedFile& opened() const { return m_opened; }
    // The size when the entry began: no more is read, so a file that grows
    // meanwhile (the archive itself, when it is listed) still ends.
    std::uint64_t size() const { return m_opened.size; }
    // Up to capacity bytes of what is left; 0 at the end or on a read error.
    std::size_t read(char* buffer, std::size_t capacity);
    // All of the size it had when opened was read, and the file ends there.
    bool readWhole() const { return isOpen() && m_read == m_opened.size && !m_goesOn; }
    std::uint64_t bytesRead() const { return m_read; }

private:
    OpenedFile m_opened;  // before m_file, which is opened into it
    UniqueFileHandle m_file;
    std::uint64_t m_read = 0;
    bool m_probed = false;
    bool m_goesOn = false;  // data past the size it had when opened
};

}  // namespace velmor
