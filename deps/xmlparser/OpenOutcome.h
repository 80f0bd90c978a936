// How the reading of a document ended, before it reaches the host's
// XPathOpenResult: the status, its reason, and the place in the decoded text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "XMLParser.h"

namespace xmlparser {

struct OpenOutcome {
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

    int32_t status = XPATH_OK;
    std::string reason;  // ASCII
    // In UTF-16 units of the decoded text; kNoPlace where none applies.
    std::size_t offset = kNoPlace;

    bool ok() const { return status == XPATH_OK; }
};

inline OpenOutcome refusal(int32_t status, std::string reason, std::size_t offset = OpenOutcome::kNoPlace) {
    OpenOutcome outcome;
    outcome.status = status;
    outcome.reason = std::move(reason);
    outcome.offset = offset;
    return outcome;
}

// Text of the document or the caller in a reason, which is ASCII: at most
// limit characters, each printable ASCII one as it is and every other (a
// pair of surrogates too) as one '?'.
std::string asciiShown(std::wstring_view text, std::size_t limit);

inline OpenOutcome outOfMemory() { return refusal(XPATH_NO_MEMORY, "the document does not fit in memory"); }

// The outcome in the host's record: the line and column (from 1, in
// characters) of its offset in text, which holds at least offset units.
void fillOpenResult(const OpenOutcome& outcome, const wchar_t* text, XPathOpenResult& result);

}  // namespace xmlparser
