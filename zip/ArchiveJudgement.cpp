#include "zip/ArchiveJudgement.h"

#include <windows.h>

#include <algorithm>
#include <new>

#include "base/ExactPath.h"
#include "zip/ArchiveBytes.h"
#include "zip/RecordWindow.h"
#include "zip/StoredEntry.h"

namespace velmor {

namespace {

constexpr std::size_t kLocalHeaderSize = 30;
constexpr unsigned kStored = 0;
constexpr unsigned kDeflated = 8;
constexpr unsigned kDescriptorFlag = 0x8;
constexpr unsigned kZip64Extra = 0x0001;
// A data descriptor: its signature (which writers may leave out), the CRC,
// and both sizes in 4 bytes each, or 8 in a zip64 entry.
constexpr std::size_t kLongestDescriptor = 4 + 4 + 16;

// ---- the rules ---------------------------------------------------------------------

void refuse(EntryVerdict& verdict, ZipProblemReason reason, std::string detail = std::string()) {
    verdict.refused = true;
    verdict.problem = {shownName(verdict.name), reason, std::move(detail)};
}

// Whether the data descriptor at its place (the bytes up to the next
// record in view) says what the directory says; its length when it does.
// zip64 says which form it takes when both would match (an empty entry).
std::size_t judgeDescriptor(const DirectoryEntry& entry, const unsigned char* bytes, std::size_t room, bool zip64,
                            EntryVerdict& verdict) {
    std::size_t signature = 0;
    if (room >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 7 && bytes[3] == 8) {
        signature = 4;
        bytes += 4;
        room -= 4;
    }
    if (room < 12) {
        refuse(verdict, ZipProblemReason::Overlaps, "its data descriptor runs into the next record");
        return 0;
    }
    if (littleEndian(bytes, 4) != entry.crc) {
        refuse(verdict, ZipProblemReason::WrongCrc, "its data descriptor gives another CRC than the directory");
        return 0;
    }
    const bool narrow = littleEndian(bytes + 4, 4) == entry.compressedSize && littleEndian(bytes + 8, 4) == entry.size;
    const bool wide =
        room >= 20 && littleEndian(bytes + 4, 8) == entry.compressedSize && littleEndian(bytes + 12, 8) == entry.size;
    if (!narrow && !wide) {
        refuse(verdict, ZipProblemReason::Damaged, "its data descriptor gives other sizes than the directory");
        return 0;
    }
    return signature + (wide && (zip64 || !narrow) ? 20 : 12);
}

// Judges the entry whose record lies from its local header up to limit.
void judgeEntry(const DirectoryEntry& entry, std::uint64_t limit, bool shared, std::uint64_t fileSize,
                RecordWindow& window, EntryVerdict& verdict) {
    if (shared) return refuse(verdict, ZipProblemReason::Overlaps, "its local header is another entry's too");
    if (entry.localHeader >= fileSize || fileSize - entry.localHeader < kLocalHeaderSize)
        return refuse(verdict, ZipProblemReason::Damaged, "its local header lies past the end of the archive");
    if (limit < entry.localHeader + kLocalHeaderSize) return refuse(verdict, ZipProblemReason::Overlaps);
    const unsigned char* head = window.at(entry.localHeader, kLocalHeaderSize);
    if (head == nullptr) return refuse(verdict, ZipProblemReason::Damaged, "the archive could not be read there");
    if (!(head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4))
        return refuse(verdict, ZipProblemReason::Damaged, "no local header where the directory points");
    const auto nameLength = static_cast<std::size_t>(littleEndian(head + 26, 2));
    const auto extraLength = static_cast<std::size_t>(littleEndian(head + 28, 2));
    verdict.dataStart = entry.localHeader + kLocalHeaderSize + nameLength + extraLength;
    if (verdict.dataStart > limit) return refuse(verdict, ZipProblemReason::Overlaps);
    // The whole header in view at once: a read for its name and extra field
    // may move the window, and head with it.
    head = window.at(entry.localHeader, kLocalHeaderSize + nameLength + extraLength);
    if (head == nullptr) return refuse(verdict, ZipProblemReason::Damaged, "the archive could not be read there");
    const unsigned char* local = head + kLocalHeaderSize;
    // The name as each header gives it, each with its own flag and Unicode
    // path field: the same file, whatever its bytes, is the same text.
    DirectoryEntry named = entry;
    named.flags = static_cast<unsigned>(littleEndian(head + 6, 2));
    named.name.assign(reinterpret_cast<const char*>(local), nameLength);
    named.extra.assign(reinterpret_cast<const char*>(local + nameLength), extraLength);
    std::string localText;
    storedNameText(named, localText);
    if (localText != verdict.name)
        return refuse(verdict, ZipProblemReason::LocalNameDiffers,
                      "its local header names \"" + shownName(localText) + "\"");
    // Data that runs into the next record is shared with it: the layout of
    // an archive that inflates one stretch many times.
    if (entry.compressedSize > limit - verdict.dataStart) return refuse(verdict, ZipProblemReason::Overlaps);
    // A data descriptor follows the data when the local header says so.
    std::uint64_t end = verdict.dataStart + entry.compressedSize;
    if (named.flags & kDescriptorFlag) {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(limit - end, kLongestDescriptor));
        const unsigned char* descriptor = window.at(end, room);
        if (descriptor == nullptr)
            return refuse(verdict, ZipProblemReason::Damaged, "the archive could not be read there");
        const unsigned char* field = nullptr;
        std::size_t fieldSize = 0;
        const bool zip64 = findExtra(named.extra, kZip64Extra, field, fieldSize);
        const std::size_t length = judgeDescriptor(entry, descriptor, room, zip64, verdict);
        if (verdict.refused) return;
        end += length;
    }
    verdict.recordEnd = end;
    if (!verdict.folder) {
        if (entry.encrypted()) return refuse(verdict, ZipProblemReason::Encrypted);
        if (entry.method != kStored && entry.method != kDeflated)
            return refuse(verdict, ZipProblemReason::UnsupportedMethod, methodName(entry.method));
    }
}

}  // namespace

DirectoryRead judgeArchive(const std::string& archive, JudgedArchive& judged) {
    judged.verdicts.clear();
    judged.file.reset(::CreateFileW(exactPath(archive).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!judged.file) return DirectoryRead::Unreadable;
    const DirectoryRead read = readCentralDirectory(judged.file.get(), judged.directory);
    if (read != DirectoryRead::Read) return read;
    const CentralDirectory& directory = judged.directory;
    const std::size_t count = directory.entries.size();
    try {
        judged.verdicts.resize(count);
        // Each record must end where the next (by offset) begins, or the
        // directory; records that begin at one place share it.
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return directory.entries[a].localHeader < directory.entries[b].localHeader;
        });
        RecordWindow window(judged.file.get(), directory.fileSize);
        for (std::size_t at = 0; at < count;) {
            const std::uint64_t offset = directory.entries[order[at]].localHeader;
            std::size_t next = at;
            while (next < count && directory.entries[order[next]].localHeader == offset) ++next;
            const std::uint64_t end = directory.end.directoryOffset;
            const std::uint64_t limit = next < count ? std::min(directory.entries[order[next]].localHeader, end) : end;
            for (std::size_t i = at; i < next; ++i) {
                const DirectoryEntry& entry = directory.entries[order[i]];
                EntryVerdict& verdict = judged.verdicts[order[i]];
                verdict.nameIsText = storedNameText(entry, verdict.name);
                verdict.folder = isFolderEntry(entry, verdict.name);
                judgeEntry(entry, limit, next - at > 1, directory.fileSize, window, verdict);
            }
            at = next;
        }
    } catch (const std::bad_alloc&) {
        judged.verdicts.clear();
        return DirectoryRead::NoMemory;
    }
    return DirectoryRead::Read;
}

bool refusedOnlyAsUnreadable(const EntryVerdict& verdict) {
    return verdict.refused && verdict.recordEnd != 0 &&
           (verdict.problem.reason == ZipProblemReason::Encrypted ||
            verdict.problem.reason == ZipProblemReason::UnsupportedMethod);
}

std::vector<ZipProblem> refusals(const JudgedArchive& judged) {
    std::vector<ZipProblem> problems;
    for (const EntryVerdict& verdict : judged.verdicts)
        if (verdict.refused) problems.push_back(verdict.problem);
    return problems;
}

}  // namespace velmor
