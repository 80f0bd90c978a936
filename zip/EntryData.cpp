/*
 * Reads an archive entry's data, unpacks it and checks it against the size and CRC its directory
 * record declares. The caller picks the path and gives start, where the data begins: readWhole
 * holds both forms in memory and inflates with libdeflate, readStreamed hands pieces inflated by
 * zlib to a callback. inflatesWhole draws the line between them. Both answer with a DataCheck,
 * which problemOf turns into a problem under the entry's name.
 */
#include "zip/EntryData.h"

#include <algorithm>

#include "libdeflate.h"
#include "zip/ArchiveBytes.h"
#include "zip/ZipFunctions.h"

namespace velmor {

namespace {

constexpr unsigned kStored = 0;

}  // namespace

void EntryData::DecompressorDeleter::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

EntryData::EntryData(const InflateFunctions& zlib, const std::wstring& exactArchive)
    : m_zlib(zlib),
      // No delete sharing: an entry of the archive's own name cannot
      // replace it while it is read.
      m_archive(::CreateFileW(exactArchive.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
      m_file(m_archive.get()),
      m_decompressor(libdeflate_alloc_decompressor()) {}

// m_archive stays empty here: the handle is the caller's and has to stay open while this object
// reads.
EntryData::EntryData(const InflateFunctions& zlib, HANDLE archive)
    : m_zlib(zlib), m_file(archive), m_decompressor(libdeflate_alloc_decompressor()) {}

EntryData::~EntryData() = default;

bool EntryData::inflatesWhole(const DirectoryEntry& entry) {
    // Sizes that pass the limit each are summed no further: no overflow.
    return entry.compressedSize <= kWholeLimit && entry.size <= kWholeLimit &&
           entry.compressedSize + entry.size <= kWholeLimit;
}

// Counts the buffers of each path: the packed and unpacked bytes for readWhole (300 and 1,000 make
// 1,300), an input and an output piece for readStreamed.
std::uint64_t EntryData::memoryFor(const DirectoryEntry& entry) {
    return inflatesWhole(entry) ? entry.compressedSize + entry.size : 2 * kStreamPiece;
}

// Clearing would keep the capacity; swapping with an empty vector gives it back. Up to 4 MiB is
// kept for reuse.
void EntryData::keepSmall(std::vector<unsigned char>& buffer) {
    if (buffer.capacity() > (4u << 20)) std::vector<unsigned char>().swap(buffer);
}

// Both buffers take their full declared size, so this suits entries that inflatesWhole accepts.
// data holds the entry only when the result is Whole; a failure can leave it resized or partly
// filled.
DataCheck EntryData::readWhole(const DirectoryEntry& entry, std::uint64_t start, std::vector<unsigned char>& data) {
    struct ReadKeptSmall {
        std::vector<unsigned char>& read;
        ~ReadKeptSmall() { keepSmall(read); }
    } keptSmall{m_read};
    m_read.resize(static_cast<std::size_t>(entry.compressedSize));
    if (!readExactlyAt(m_file, start, m_read.data(), m_read.size())) return DataCheck::Unreadable;
    const unsigned char* compressed = m_read.data();
    const auto compressedSize = static_cast<std::size_t>(entry.compressedSize);
    const auto size = static_cast<std::size_t>(entry.size);
    data.resize(size);
    if (entry.method == kStored) {
        // The copy takes size bytes from a buffer of compressedSize, so the two must match first:
        // 120 stored bytes for a declared 100 are Longer, 80 are Shorter.
        if (compressedSize != size) return compressedSize > size ? DataCheck::Longer : DataCheck::Shorter;
        std::copy(compressed, compressed + size, data.begin());
    } else {
        unsigned char none = 0;
        std::size_t produced = 0;
        std::size_t consumed = 0;
        // Since produced is passed, libdeflate counts output shorter than size as success; the
        // last check below has to catch it.
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            m_decompressor.get(), compressed, compressedSize, size != 0 ? data.data() : &none, size, &consumed,
            &produced);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return DataCheck::Longer;
        if (result != LIBDEFLATE_SUCCESS) return DataCheck::Broken;
        if (produced < size) return DataCheck::Shorter;
    }
    return libdeflate_crc32(0, data.data(), data.size()) == entry.crc ? DataCheck::Whole : DataCheck::WrongCrc;
}

// Pieces reach write before the CRC is known, so what it took is good only once the result is
// Whole.
DataCheck EntryData::readStreamed(const DirectoryEntry& entry, std::uint64_t start,
                                  const std::function<bool(const unsigned char*, std::size_t)>& write) {
    std::vector<unsigned char> in(kStreamPiece);
    std::uint64_t readSoFar = 0;
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    // Takes out, the next inflated bytes, unless they pass the size.
    auto deliver = [&](const unsigned char* out, std::size_t length) {
        // produced never passes entry.size, so the subtraction cannot wrap. With a size of 100 and
        // 90 produced, a piece of 20 exceeds the 10 left: Longer, and none of it is written.
        if (length > entry.size - produced) return DataCheck::Longer;
        produced += length;
        crc = libdeflate_crc32(crc, out, length);
        return write(out, length) ? DataCheck::Whole : DataCheck::Stopped;
    };
    auto readPiece = [&](std::size_t& length) {
        length = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), entry.compressedSize - readSoFar));
        if (length != 0 && !readExactlyAt(m_file, start + readSoFar, in.data(), length)) return false;
        readSoFar += length;
        return true;
    };
    auto ending = [&]() {
        if (produced < entry.size) return DataCheck::Shorter;
        return crc == entry.crc ? DataCheck::Whole : DataCheck::WrongCrc;
    };

    if (entry.method == kStored) {
        while (readSoFar < entry.compressedSize) {
            std::size_t length = 0;
            if (!readPiece(length)) return DataCheck::Unreadable;
            const DataCheck delivered = deliver(in.data(), length);
            if (delivered != DataCheck::Whole) return delivered;
        }
        return ending();
    }

    // Negative window bits select raw deflate, without zlib's header and checksum, which is how
    // zip stores it.
    z_stream stream{};
    if (m_zlib.inflateInit2_(&stream, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof stream)) != Z_OK)
        return DataCheck::Broken;
    struct StreamEnd {
        const InflateFunctions& zlib;
        z_stream& stream;
        ~StreamEnd() { zlib.inflateEnd(&stream); }
    } streamEnd{m_zlib, stream};
    std::vector<unsigned char> out(kStreamPiece);
    for (;;) {
        if (stream.avail_in == 0) {
            std::size_t length = 0;
            if (!readPiece(length)) return DataCheck::Unreadable;
            // The archive's data ends inside the stream.
            if (length == 0) return DataCheck::Broken;
            stream.next_in = in.data();
            stream.avail_in = static_cast<uInt>(length);
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = m_zlib.inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return DataCheck::Broken;
        const std::size_t length = out.size() - stream.avail_out;
        // The call that returns Z_STREAM_END can also yield the last bytes, so they are delivered
        // before ending compares the totals.
        if (length != 0) {
            const DataCheck delivered = deliver(out.data(), length);
            if (delivered != DataCheck::Whole) return delivered;
        }
        if (status == Z_STREAM_END) return ending();
        // With input left and an empty output buffer, a call without progress would only repeat
        // itself; this ends the loop.
        if (status == Z_BUF_ERROR && length == 0 && stream.avail_in != 0) return DataCheck::Broken;
    }
}

// Whole and Stopped are no faults of the data, yet come out as Damaged without detail, so a caller
// should sort them out first.
ZipProblem problemOf(DataCheck check, const std::string& name) {
    switch (check) {
    case DataCheck::Broken: return {name, ZipProblemReason::Damaged, "its deflated data is broken"};
    case DataCheck::Longer: return {name, ZipProblemReason::LongerThanDeclared, {}};
    case DataCheck::Shorter: return {name, ZipProblemReason::ShorterThanDeclared, {}};
    case DataCheck::WrongCrc: return {name, ZipProblemReason::WrongCrc, {}};
    case DataCheck::Unreadable: return {name, ZipProblemReason::Damaged, "the archive could not be read there"};
    case DataCheck::Whole:
    case DataCheck::Stopped: break;
    }
    return {name, ZipProblemReason::Damaged, {}};
}

}  // namespace velmor
