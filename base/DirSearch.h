// The run-time library's directory search with an attribute mask, as the file
// set and the directory walk use it. An entry is admitted when it is not
// hidden or system, and when it is a directory only if the mask admits
// directories. Each match gives its name, size and last-write time as the
// packed DOS date and time in local time, held to what that form can say
// (1980 to 2107). Patterns and names are UTF-8. The pattern is searched
// exactly as written: a name that ends in a dot or lies past 260 characters
// is found as it is. A name that the host's code page cannot hold is given
// as the entry's short name, which opens it; an entry with neither is left
// out, and named among the skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/LocalTime.h"
#include "base/Resource.h"

constexpr unsigned kSearchOrdinaryFiles = 0;
constexpr unsigned kSearchDirectories = 0x10;

struct FindRecord {
    std::uint32_t attrib = 0;
    std::uint16_t wr_time = 0;
    std::uint16_t wr_date = 0;
    std::int32_t size = 0;      // its low 32 bits, as the run-time library gives it
    std::uint64_t fullSize = 0;
    std::string name;
};

// The name, in UTF-8, under which a found entry can go to a host whose code
// page is codePage: its long name when that code page holds it whole, else
// its short 8.3 name (never a best fit, which could name another file);
// false when there is neither.
bool openableName(const WIN32_FIND_DATAW& data, UINT codePage, std::string& name);

// Whether the search shows an entry of these attributes: neither hidden nor
// system.
inline bool isVisible(DWORD attributes) { return !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)); }

// Whether pattern holds a character the search takes as a wildcard: "*"
// and "?", and "<", ">" and '"', which the system's search reads as DOS
// wildcards.
bool hasSearchWildcard(const std::string& pattern);

// The entry that path (UTF-8, without wildcards, taken exactly) names, when
// the search would admit it under mask: its attributes, size and date as
// findFirst gives them, read from the entry's attributes instead of a
// search, which opens the folder (under Wine a wine server round trip per
// call, some forty times the cost). The record's name is left empty: the
// caller has it. False, with the record untouched, when path names nothing
// admitted.
bool statExact(const std::string& path, unsigned mask, FindRecord& record);

class DirSearch {
public:
    // Starts a search on pattern; false when no entry is admitted. A null or
    // empty pattern matches nothing. Unless exact, the pattern is taken as
    // hostPath takes it, as a caller that then creates the path that way
    // needs.
    bool findFirst(const char* pattern, unsigned mask, FindRecord& record, bool exact = true);
    // The next admitted entry; false at the end, which ends the search.
    bool findNext(FindRecord& record);
    // The names of the admitted entries that were left out for want of a
    // name the host's code page holds (UTF-8, a lost character as U+FFFD).
    const std::vector<std::string>& skipped() const { return m_skipped; }

private:
    bool admitNext(bool haveEntry, FindRecord& record);

    velmor::UniqueFindHandle m_handle;
    velmor::LocalTimeZone m_zone;  // read once per search object
    unsigned m_mask = 0;
    UINT m_codePage = CP_UTF8;
    WIN32_FIND_DATAW m_data{};
    std::vector<std::string> m_skipped;
};
