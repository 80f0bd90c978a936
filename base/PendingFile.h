// A new file written beside its target that takes the target's place only
// when complete, and is removed otherwise: what was there stays whole until
// the new one is. A process that is killed leaves at most this file; its
// name, "<target>.velmor-partial-<process>-<start>-<n>", says which process
// wrote it, so a later one for the same target removes it once that process
// is gone.
#pragma once

#include <windows.h>

#include <string>

namespace velmor {

// What keeps target from being replaced: a folder of that name, or a
// read-only file (which the system's own copy does not overwrite either).
enum class TargetRefusal { None, Folder, ReadOnly };
TargetRefusal refusalOf(const std::string& target);

class PendingFile {
public:
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool isCreated() const { return !m_path.empty(); }
    // The new file's path, in the ANSI code page (it may be 260 characters
    // or longer: open it through its exact form).
    const std::string& path() const { return m_path; }
    // The system's error when it could not be created or committed.
    DWORD error() const { return m_error; }

    // Puts the finished file on the disk and in the target's place.
    bool commit();

private:
    static unsigned s_serial;
    std::string m_target;
    std::string m_path;
    DWORD m_error = 0;
};

// Removes the partial files of target whose writing process has ended; the
// count removed.
int removeStalePartials(const std::string& target);

}  // namespace velmor
