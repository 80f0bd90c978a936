/*
 * Writes an archive front to back, gathering small writes in memory and returning only to fill in
 * a local header once its data's size is known. An entry goes through beginEntry, write and
 * endEntry; a copied record goes through beginCopy, write and endCopy, or copyEntry at once. Both
 * ways add a record to the directory held in memory, which finish writes after the last entry.
 * m_flushed plus the pending bytes is the current position throughout, and after a first system
 * error nothing more is written.
 */
#include "zip/ArchiveWriter.h"

#include <algorithm>

#include "base/ExactPath.h"
#include "zip/ArchiveBytes.h"

namespace velmor {

namespace {

constexpr std::size_t kGathered = 256 * 1024;
// Both the largest 32-bit value and the zip64 mark for "see the extra field", so a value equal to
// it must go wide too; hence the >= in the tests below.
constexpr std::uint64_t kAllOnes = 0xFFFFFFFFu;
constexpr unsigned kZip64Extra = 0x0001;
constexpr std::size_t kRecordSize = 46;
constexpr std::size_t kOffsetField = 42;

// ---- fields ---------------------------------------------------------------------

void put(std::vector<unsigned char>& out, std::uint64_t value, int bytes) { appendLittleEndian(out, value, bytes); }

// Lowest byte first: 0x1234 in two bytes becomes 34 12.
void putAt(unsigned char* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// Empties a file already at path; others may read it meanwhile but not write it.
ArchiveWriter::ArchiveWriter(const std::string& path)
    : m_file(::CreateFileW(exactPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!m_file) fail();
    m_pending.reserve(kGathered);
}

void ArchiveWriter::fail() {
    // Keeps the first system error, read before another call can replace it.
    if (!m_failed && m_error == 0) m_error = ::GetLastError();
    m_failed = true;
}

bool ArchiveWriter::writeAt(std::uint64_t offset, const unsigned char* data, std::size_t size) {
    for (std::size_t done = 0; !m_failed && done < size;) {
        // Each write names its own offset, so patching an earlier header does not disturb later
        // writes. Offset 0x100000010 splits into 0x10 and a high part of 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD wrote = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        // A write of zero bytes counts as failed, or the loop would never end.
        if (!::WriteFile(m_file.get(), data + done, wanted, &wrote, &at) || wrote == 0) fail();
        done += wrote;
    }
    return !m_failed;
}

bool ArchiveWriter::flush() {
    writeAt(m_flushed, m_pending.data(), m_pending.size());
    m_flushed += m_pending.size();
    m_pending.clear();
    return !m_failed;
}

bool ArchiveWriter::append(const unsigned char* data, std::size_t size) {
    if (m_failed) return false;
    // 200 KiB pending and 100 KiB more pass the 256 KiB limit, so the 200 go out first and the 100
    // are gathered.
    if (m_pending.size() + size > kGathered && !flush()) return false;
    // Nothing is pending here: with any pending byte the sum above passed the limit and was
    // flushed. The direct write therefore keeps the order.
    if (size >= kGathered) {
        // Large data goes as it is, without a copy.
        writeAt(m_flushed, data, size);
        m_flushed += size;
        return !m_failed;
    }
    m_pending.insert(m_pending.end(), data, data + size);
    return true;
}

bool ArchiveWriter::patch(std::uint64_t offset, const unsigned char* bytes, std::size_t size) {
    if (m_failed) return false;
    // A header is appended in one call and flushed in one piece, so a patch to it lies wholly in
    // memory or wholly in the file.
    if (offset >= m_flushed) {
        std::copy(bytes, bytes + size, m_pending.begin() + static_cast<std::ptrdiff_t>(offset - m_flushed));
        return true;
    }
    // Written already (the header of an entry whose data was large).
    return writeAt(offset, bytes, size);
}

bool ArchiveWriter::write(const unsigned char* data, std::size_t size) { return append(data, size); }

bool ArchiveWriter::beginEntry(const NewEntry& entry) {
    m_entry = entry;
    m_localHeader = m_flushed + m_pending.size();
    const std::uint32_t date = dosDateTime(entry.date);
    std::vector<unsigned char> header;
    put(header, 0x04034b50, 4);
    put(header, entry.zip64 ? 45 : 20, 2);
    put(header, entry.flags, 2);
    put(header, entry.method, 2);
    put(header, date, 4);
    put(header, 0, 4);  // the CRC and sizes, once the data is written
    // All ones point readers to the zip64 field; endEntry puts the real sizes here when they fit.
    put(header, entry.zip64 ? kAllOnes : 0, 4);
    put(header, entry.zip64 ? kAllOnes : 0, 4);
    put(header, entry.name.size(), 2);
    put(header, entry.extra.size() + (entry.zip64 ? 20 : 0), 2);
    header.insert(header.end(), entry.name.begin(), entry.name.end());
    header.insert(header.end(), entry.extra.begin(), entry.extra.end());
    // Room for two 8-byte sizes, reserved now because the header cannot grow once data follows it.
    // It comes last, so endEntry can find it by counting back from the data.
    if (entry.zip64) {
        put(header, kZip64Extra, 2);
        put(header, 16, 2);
        put(header, 0, 8);
        put(header, 0, 8);
    }
    m_dataStart = m_localHeader + header.size();
    return append(header.data(), header.size());
}

bool ArchiveWriter::endEntry(std::uint32_t crc, std::uint64_t size) {
    // Everything appended since the header counts as this entry's data, so nothing else may be
    // appended in between.
    const std::uint64_t compressed = m_flushed + m_pending.size() - m_dataStart;
    const bool wideSizes = compressed >= kAllOnes || size >= kAllOnes;
    const bool wideOffset = m_localHeader >= kAllOnes;
    // No room was reserved for wide sizes. This sets no system error, which lets the caller tell
    // it from a failed write.
    if (wideSizes && !m_entry.zip64) return false;
    // The local header's CRC and sizes: in its zip64 field when they need it.
    std::vector<unsigned char> fields;
    put(fields, crc, 4);
    if (!wideSizes) {
        put(fields, compressed, 4);
        put(fields, size, 4);
    }
    // The CRC is 14 bytes into the header, the two sizes right after it. With wide sizes only the
    // CRC is patched, and the all ones stay.
    if (!patch(m_localHeader + 14, fields.data(), fields.size())) return false;
    if (wideSizes) {
        fields.clear();
        put(fields, size, 8);
        put(fields, compressed, 8);
        // The field is the header's last 20 bytes, 4 of them its tag and length. A 5-byte name and
        // no other extra give 30 + 5 + 20 = 55, so a header at 0 has its wide sizes at 39.
        const std::uint64_t zip64At = m_dataStart - 20 + 4;
        if (!patch(zip64At, fields.data(), fields.size())) return false;
    }
    // The directory record.
    std::vector<unsigned char> zip64;
    // Holds only the values that do not fit, in this order; a reader knows which by the 32-bit
    // fields set to all ones. A wide offset alone makes 8 bytes, 12 with tag and length.
    if (size >= kAllOnes) put(zip64, size, 8);
    if (compressed >= kAllOnes) put(zip64, compressed, 8);
    if (wideOffset) put(zip64, m_localHeader, 8);
    std::vector<unsigned char>& record = m_directory;
    const bool needs45 = wideSizes || wideOffset;
    put(record, 0x02014b50, 4);
    put(record, needs45 ? 45 : kVersionMadeBy, 2);
    put(record, needs45 ? 45 : 20, 2);
    put(record, m_entry.flags, 2);
    put(record, m_entry.method, 2);
    put(record, dosDateTime(m_entry.date), 4);
    put(record, crc, 4);
    put(record, std::min(compressed, kAllOnes), 4);
    put(record, std::min(size, kAllOnes), 4);
    put(record, m_entry.name.size(), 2);
    put(record, m_entry.extra.size() + (zip64.empty() ? 0 : 4 + zip64.size()), 2);
    put(record, 0, 2);  // comment
    put(record, 0, 2);  // disk
    put(record, m_entry.internalAttributes, 2);
    put(record, 0, 4);
    put(record, std::min(m_localHeader, kAllOnes), 4);
    record.insert(record.end(), m_entry.name.begin(), m_entry.name.end());
    record.insert(record.end(), m_entry.extra.begin(), m_entry.extra.end());
    if (!zip64.empty()) {
        put(record, kZip64Extra, 2);
        put(record, zip64.size(), 2);
        record.insert(record.end(), zip64.begin(), zip64.end());
    }
    ++m_entries;
    return !m_failed;
}

// Marks where the record starts, so it must come before the record's first write.
void ArchiveWriter::beginCopy() { m_localHeader = m_flushed + m_pending.size(); }

bool ArchiveWriter::endCopy(const std::string& directoryRecord) {
    // The local record does not hold its own offset and is copied unchanged; only the directory
    // record has to be moved. An empty result means that it could not be.
    const std::string moved = movedRecord(directoryRecord, m_localHeader);
    if (moved.empty()) return false;
    m_directory.insert(m_directory.end(), moved.begin(), moved.end());
    ++m_entries;
    return !m_failed;
}

bool ArchiveWriter::copyEntry(const unsigned char* localRecord, std::size_t size, const std::string& directoryRecord) {
    beginCopy();
    return append(localRecord, size) && endCopy(directoryRecord);
}

// Takes one whole directory record; its fixed fields are read without a length check. The offset
// is set in its 32-bit field, set in an existing wide one, or given a new wide one.
std::string movedRecord(const std::string& record, std::uint64_t offset) {
    std::string moved = record;
    auto* bytes = reinterpret_cast<unsigned char*>(&moved[0]);
    const bool wideSize = littleEndian(bytes + 24, 4) == kAllOnes;
    const bool wideCompressed = littleEndian(bytes + 20, 4) == kAllOnes;
    const bool wideOffset = littleEndian(bytes + kOffsetField, 4) == kAllOnes;
    if (!wideOffset && offset < kAllOnes) {
        putAt(bytes + kOffsetField, offset, 4);
        return moved;
    }
    const std::size_t nameLength = littleEndian(bytes + 28, 2);
    const std::size_t extraLength = littleEndian(bytes + 30, 2);
    const std::string extra = moved.substr(kRecordSize + nameLength, extraLength);
    const unsigned char* field = nullptr;
    std::size_t fieldSize = 0;
    const bool hasZip64 = findExtra(extra, kZip64Extra, field, fieldSize);
    // The offset follows the sizes that the field holds.
    const std::size_t offsetAt = 8 * ((wideSize ? 1 : 0) + (wideCompressed ? 1 : 0));
    const auto* extraBytes = reinterpret_cast<const unsigned char*>(extra.data());
    // Kept as an index into moved, since field points into the copy in extra and an insertion may
    // move the buffer.
    const std::size_t fieldStart = hasZip64 ? kRecordSize + nameLength + static_cast<std::size_t>(field - extraBytes) : 0;
    // An offset that was wide stays wide even if the new one would fit, so the record keeps its
    // length.
    if (wideOffset) {
        if (!hasZip64 || fieldSize < offsetAt + 8) return std::string();
        putAt(bytes + fieldStart + offsetAt, offset, 8);
        return moved;
    }
    // The extra length is a 16-bit field: 8 bytes more for the offset, or 12 with a tag and length
    // of its own.
    if (extraLength + (hasZip64 ? 8 : 12) > 0xFFFF) return std::string();
    std::vector<unsigned char> wide;
    put(wide, offset, 8);
    if (hasZip64) {
        if (fieldSize < offsetAt) return std::string();
        moved.insert(fieldStart + offsetAt, reinterpret_cast<const char*>(wide.data()), wide.size());
        bytes = reinterpret_cast<unsigned char*>(&moved[0]);
        // The zip64 field's own length is in the two bytes before its data; it and the record's
        // extra length both grow by 8.
        putAt(bytes + fieldStart - 2, fieldSize + 8, 2);
        putAt(bytes + 30, extraLength + 8, 2);
    } else {
        std::vector<unsigned char> added;
        put(added, kZip64Extra, 2);
        put(added, 8, 2);
        added.insert(added.end(), wide.begin(), wide.end());
        // Goes at the end of the extra data, ahead of any entry comment.
        moved.insert(kRecordSize + nameLength + extraLength, reinterpret_cast<const char*>(added.data()), added.size());
        bytes = reinterpret_cast<unsigned char*>(&moved[0]);
        putAt(bytes + 30, extraLength + 12, 2);
    }
    putAt(bytes + kOffsetField, kAllOnes, 4);
    return moved;
}

// Used by finish and by the check for an unchanged archive, so both agree on each byte.
std::vector<unsigned char> endRecords(std::uint64_t directoryAt, std::uint64_t directoryLength, std::uint64_t entries,
                                      const std::string& comment) {
    // The zip library counts the directory's size in 32 bits.
    const std::uint64_t directorySize = directoryLength & kAllOnes;
    std::vector<unsigned char> end;
    // 65,535 entries still fit the short record alone; 65,536 bring in the zip64 ones.
    if (directoryAt >= kAllOnes || entries > 0xFFFF) {
        const std::uint64_t zip64End = directoryAt + directoryLength;
        put(end, 0x06064b50, 4);
        // The bytes that follow this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
        put(end, 44, 8);
        put(end, 45, 2);
        put(end, 45, 2);
        put(end, 0, 4);
        put(end, 0, 4);
        put(end, entries, 8);
        put(end, entries, 8);
        put(end, directorySize, 8);
        put(end, directoryAt, 8);
        put(end, 0x07064b50, 4);
        put(end, 0, 4);
        put(end, zip64End, 8);
        put(end, 1, 4);
    }
    put(end, 0x06054b50, 4);
    put(end, 0, 2);
    put(end, 0, 2);
    put(end, std::min<std::uint64_t>(entries, 0xFFFF), 2);
    put(end, std::min<std::uint64_t>(entries, 0xFFFF), 2);
    put(end, directorySize, 4);
    put(end, std::min(directoryAt, kAllOnes), 4);
    put(end, comment.size(), 2);
    end.insert(end.end(), comment.begin(), comment.end());
    return end;
}

bool ArchiveWriter::finish(const std::string& comment) {
    // Taken before the directory is appended, as the end records need its start.
    const std::uint64_t directoryAt = m_flushed + m_pending.size();
    append(m_directory.data(), m_directory.size());
    const std::vector<unsigned char> end = endRecords(directoryAt, m_directory.size(), m_entries, comment);
    append(end.data(), end.size());
    flush();
    // A failed close counts as a failed write. Releasing the handle first keeps it from being
    // closed twice.
    if (m_file && !::CloseHandle(m_file.release())) fail();
    return !m_failed;
}

}  // namespace velmor
