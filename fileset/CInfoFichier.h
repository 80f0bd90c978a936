// One file record of the set: path, packed DOS date and time, size.
#pragma once

#include <cstdint>
#include <string>

// Packed date: bits 0-4 day, 5-8 month, 9-15 years since 1980.
// Packed time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours. Both in local
// time, so comparing them as unsigned numbers orders moments.
class CInfoFichier {
public:
    CInfoFichier() = default;
    CInfoFichier(const CInfoFichier&) = default;
    CInfoFichier(CInfoFichier&&) noexcept = default;
    CInfoFichier& operator=(const CInfoFichier&) = default;
    CInfoFichier& operator=(CInfoFichier&&) noexcept = default;
    virtual ~CInfoFichier() = default;

    bool operator==(const CInfoFichier& other) const;
    bool operator!=(const CInfoFichier& other) const { return !(*this == other); }

    const std::string& fullName() const { return m_sFullName; }
    std::uint16_t date() const { return m_usDate; }
    std::uint16_t time() const { return m_usTime; }
    std::int32_t size() const { return m_lSize; }
    std::uint64_t fullSize() const { return m_llSize; }

    void setFullName(std::string name) { m_sFullName = std::move(name); }
    void setDate(std::uint16_t date) { m_usDate = date; }
    void setTime(std::uint16_t time) { m_usTime = time; }
    // The full size, of which size() keeps the low 32 bits.
    void setSize(std::uint64_t size) {
        m_llSize = size;
        m_lSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
    }

    // Writes the record to the debugger output, for diagnosis.
    void dumpStruct() const;

private:
    std::string m_sFullName;
    std::uint16_t m_usDate = 0;
    std::uint16_t m_usTime = 0;
    std::int32_t m_lSize = 0;
    std::uint64_t m_llSize = 0;
};
