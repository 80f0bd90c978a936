// An archive written record by record, in exactly the form ZLIB.DLL's zip
// writer gives it in raw mode (so an entry written here and one written
// there are the same bytes, and so is the whole archive), with records of
// another archive copied in as they stand: their local header, data and
// data descriptor byte for byte, their directory record with only its
// offset moved. Writes are gathered into large ones: every system call is
// dear under Wine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Resource.h"
#include "zip/NewEntry.h"

namespace velmor {

// A directory record of another archive, copied with its local header at
// offset: in the 32-bit field, or in the zip64 field when the record keeps
// it there or it needs 64 bits (added, or extended after the sizes the
// field holds). Empty when the record cannot take it (its extra fields are
// full, or its zip64 field is short of what the record says it holds).
std::string movedRecord(const std::string& record, std::uint64_t offset);

// The end records ArchiveWriter writes after a directory of directoryLength
// bytes at directoryAt holding entries records: the zip64 ones when the
// directory lies past 4 GiB or holds more than 65,535 entries, then the
// classic one with comment.
std::vector<unsigned char> endRecords(std::uint64_t directoryAt, std::uint64_t directoryLength, std::uint64_t entries,
                                      const std::string& comment);

class ArchiveWriter {
public:
    // Creates the archive at path (UTF-8, written in its exact form).
    explicit ArchiveWriter(const std::string& path);

    bool isOpen() const { return static_cast<bool>(m_file); }
    // The system's error of the first write that failed; 0 when none did.
    DWORD error() const { return m_error; }

    // Writes entry's local header; its data follows through write.
    bool beginEntry(const NewEntry& entry);
    bool write(const unsigned char* data, std::size_t size);
    // Ends the entry begun: the data written so far, of size bytes with
    // that CRC when unpacked. false also when its sizes need 64 bits and
    // its local header has no room for them.
    bool endEntry(std::uint32_t crc, std::uint64_t size);

    // Copies a record of another archive: localRecord, its local header to
    // the end of its data descriptor, and directoryRecord, its directory
    // record as it stands there.
    bool copyEntry(const unsigned char* localRecord, std::size_t size, const std::string& directoryRecord);
    // For a record too large to hold at once: its bytes come in pieces
    // through write, after beginCopy; endCopy then takes its directory
    // record.
    void beginCopy();
    bool endCopy(const std::string& directoryRecord);

    // Writes the directory and the end records with comment, and closes the
    // file; false when any write failed.
    bool finish(const std::string& comment);

private:
    bool append(const unsigned char* data, std::size_t size);
    // Writes size bytes at offset, past what is gathered.
    bool writeAt(std::uint64_t offset, const unsigned char* data, std::size_t size);
    bool flush();
    // Puts bytes at offset, in the gathered bytes when they are still here.
    bool patch(std::uint64_t offset, const unsigned char* bytes, std::size_t size);
    void fail();

    UniqueFileHandle m_file;
    DWORD m_error = 0;
    bool m_failed = false;
    std::vector<unsigned char> m_pending;  // gathered, to be written at m_flushed
    std::uint64_t m_flushed = 0;           // bytes handed to the system
    std::vector<unsigned char> m_directory;
    std::uint64_t m_entries = 0;
    // The entry begun.
    NewEntry m_entry;
    std::uint64_t m_localHeader = 0;
    std::uint64_t m_dataStart = 0;
};

}  // namespace velmor
