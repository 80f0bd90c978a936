// The file set printed: an aligned table, or JSON.
#pragma once

#include "Library.h"

// Index, date, size and name of each record, under a heading.
void printTable(const Library& lib);
// One JSON object a line: index, name, local modification time, size.
void printJson(const Library& lib);
