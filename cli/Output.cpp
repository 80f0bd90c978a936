/*
 * Prints the file set or an archive's entries. Both sources are first read into rows, so that one
 * routine, printRows, can print either as a table or as JSON. The table needs all the rows
 * beforehand, because its column widths depend on the largest values.
 */
#include "Output.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Console.h"
#include "FileSet.h"

namespace {

// One line of a listing: a record of the set, or an entry of an archive.
struct Row {
    std::string name;  // UTF-8
    std::string date;  // DD/MM/YYYY HH:MM:SS
    long long size;
};

// text (UTF-8) as a JSON string.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    // Unsigned, since the bytes of other scripts would be negative in a signed char and pass for
    // control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// text (UTF-8) for a table: control characters as \xNN, so that a name
// shows whole on one line (no byte of another character is below 0x20).
std::string shownText(const std::string& text) {
    // A NUL becomes \x00 here, so the c_str passed to print still carries the whole name.
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void printRows(const std::vector<Row>& rows, bool json) {
    if (json) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& d = rows[i].date;
            // Reorders the fixed columns: "31/12/2024 23:59:58" becomes "2024-12-31T23:59:58",
            // with no time zone.
            const std::string iso = d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + "T" + d.substr(11);
            print("{\"index\": %d, \"name\": %s, \"modified\": \"%s\", \"size\": %lld}\n", static_cast<int>(i),
                  jsonString(rows[i].name).c_str(), iso.c_str(), rows[i].size);
        }
        return;
    }
    // The width of the last index: 101 rows end at index 100 and need 3. The test for empty keeps
    // size() - 1 from wrapping round.
    const int indexWidth = static_cast<int>(std::to_string(rows.empty() ? 0 : rows.size() - 1).size());
    // Four is the width of the heading "Size", the least the column can take.
    int sizeWidth = 4;
    for (const Row& row : rows) sizeWidth = std::max(sizeWidth, static_cast<int>(std::to_string(row.size).size()));
    print("%*s  %-19s  %*s  %s\n", indexWidth, "#", "Modified", sizeWidth, "Size", "Name");
    for (std::size_t i = 0; i < rows.size(); ++i)
        print("%*d  %s  %*lld  %s\n", indexWidth, static_cast<int>(i), rows[i].date.c_str(), sizeWidth, rows[i].size,
              shownText(rows[i].name).c_str());
}

std::vector<Row> recordRows(const Library& lib) {
    std::vector<Row> rows;
    for (int i = 0; i < lib.CVELMOR_getNbFiles(); ++i)
        rows.push_back({fullName(lib, i), dateText(lib, i), lib.CVELMOR_getSize64(i)});
    return rows;
}

}  // namespace

void printTable(const Library& lib) { printRows(recordRows(lib), false); }

void printJson(const Library& lib) { printRows(recordRows(lib), true); }

void printZipListing(const Library& lib, int count, bool json) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        Row row{std::string(), std::string(19, ' '), 0};
        char date[20] = {};
        // The first call gives the name's length, the date and the size; the second, with a buffer
        // of the right size, fetches only the name.
        const int length = lib.CVELMOR_getZipEntry(i, nullptr, 0, date, &row.size);
        // A negative length ends the listing early; the rows read so far are still printed.
        if (length < 0) break;
        std::vector<char> name(static_cast<std::size_t>(length) + 1);
        lib.CVELMOR_getZipEntry(i, name.data(), static_cast<int>(name.size()), nullptr, nullptr);
        // Whole: a name may hold a NUL.
        row.name.assign(name.data(), static_cast<std::size_t>(length));
        row.date = date;
        rows.push_back(std::move(row));
    }
    printRows(rows, json);
}
