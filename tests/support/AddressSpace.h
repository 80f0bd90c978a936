// The process's free address space, reserved in ranges of 1 MB and more
// while the object lives, so that no block of a megabyte can be had; the
// holes left between serve the small allocations the system itself makes
// meanwhile. Only a 32-bit process can be brought there (under Wine a
// 64-bit one fails itself).
#pragma once

#include <windows.h>

#include <vector>

class AddressSpaceTaken {
public:
    AddressSpaceTaken() {
        m_ranges.reserve(100000);
        for (SIZE_T size = SIZE_T(1) << 30; size >= 1024 * 1024; size /= 2) {
            while (m_ranges.size() < m_ranges.capacity()) {
                void* range = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
                if (range == nullptr) break;
                m_ranges.push_back(range);
            }
        }
    }
    ~AddressSpaceTaken() {
        for (void* range : m_ranges) VirtualFree(range, 0, MEM_RELEASE);
    }
    AddressSpaceTaken(const AddressSpaceTaken&) = delete;
    AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

private:
    std::vector<void*> m_ranges;
};
