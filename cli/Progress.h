// The progress of a zip, as the library reports it through its callback: a
// line on a terminal, and Ctrl-C turned into the callback's cancel answer.
#pragma once

#include <cstdint>
#include <string>

#include "frame/VELMOR.h"

class ZipProgressLine {
public:
    // show: draw the line (on a terminal), beginning with what ("zipping");
    // cancelling works either way.
    explicit ZipProgressLine(bool show, std::string what = "zipping");
    ~ZipProgressLine();
    ZipProgressLine(const ZipProgressLine&) = delete;
    ZipProgressLine& operator=(const ZipProgressLine&) = delete;

    // The library's callback; context is the ZipProgressLine.
    static int VELMOR_CALL report(unsigned long long bytesDone, unsigned long long bytesTotal, int filesDone,
                                  int filesTotal, void* context);

    // Removes the line, once the zip is over.
    void clear();
    // The totals of the last call.
    unsigned long long bytesTotal() const { return m_bytesTotal; }

private:
    int draw(unsigned long long bytesDone, unsigned long long bytesTotal, int filesDone, int filesTotal);

    bool m_show;
    std::string m_what;
    std::uint64_t m_started;
    std::size_t m_width = 0;
    unsigned long long m_bytesTotal = 0;
};
