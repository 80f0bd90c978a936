// The file set and an archive's listing printed: an aligned table, or JSON.
#pragma once

#include "Library.h"

// Index, date, size and name of each record, under a heading.
void printTable(const Library& lib);
// One JSON object a line: index, name, local modification time, size.
void printJson(const Library& lib);
// The count entries of the archive listed last, as a table or JSON.
void printZipListing(const Library& lib, int count, bool json);
