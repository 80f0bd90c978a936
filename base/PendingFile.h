// A new file written beside its target that takes the target's place only
// when complete, and is removed otherwise: what was there stays whole until
// the new one is. A process that is killed leaves at most this file; its
// name, "<target>.velmor-partial-<machine>-<process>-<start>-<n>", says
// which machine and which process wrote it, so a later process of the same
// machine for the same target removes it once that process is gone. A
// folder shared by several machines holds their partials side by side:
// none is ever judged by another machine's process numbers.
#pragma once

#include <windows.h>

#include <string>

namespace velmor {

// What keeps target from being replaced: a folder of that name, a
// read-only file (which the system's own copy does not overwrite either), or
// a file another program holds open without letting it be replaced.
enum class TargetRefusal { None, Folder, ReadOnly, InUse };
TargetRefusal refusalOf(const std::string& target);

class PendingFile {
public:
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool isCreated() const { return !m_path.empty(); }
    // The new file's path, in UTF-8 (it may be 260 characters
    // or longer: open it through its exact form).
    const std::string& path() const { return m_path; }
    // The system's error when it could not be created or committed.
    DWORD error() const { return m_error; }

    // Puts the finished file on the disk and in the target's place.
    bool commit();

private:
    std::string m_target;
    std::string m_path;
    DWORD m_error = 0;
};

// Removes the partial files of target that this machine wrote, whose
// writing process has ended; the count removed. Only names of the whole
// pattern go, and never a read-only file.
int removeStalePartials(const std::string& target);

// Removes, in the folder of that exact form (a closing backslash or not),
// the partial files of any target that this machine wrote and whose
// writing process has ended, as removeStalePartials does for one target.
int removeStalePartialsIn(const std::wstring& exactFolder);

// What this process appends to a target's name to make the name of a new
// partial file for it: ".velmor-partial-<machine>-<process>-<start>-<n>",
// n new at each call (from any thread).
std::wstring partialSuffix();

// The path of a new partial file beside target: its name with the suffix,
// the name cut first where both would pass the 255 characters a name holds.
std::wstring partialPathFor(const std::wstring& target);

// Whether a file named level (one level of a path) would be taken for a
// partial file and swept: it holds the partials' tag, letter case aside.
bool isPartialName(const std::wstring& level);

// This machine's part of a partial's name: eight hex digits derived from
// the system's machine GUID (the computer's name when it has none).
const std::string& machineTag();

}  // namespace velmor
