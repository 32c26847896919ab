#pragma once

#include "store/Database.h"
#include "store/DatabaseLocation.h"

#include <memory>

// The desk's data file opened on a worker thread while the program builds its window: the key's derivation,
// most of an open, overlaps the toolkit's start. A connection to the same target takes the opened database
// (or the failure of its open, thrown as its own open would throw it) instead of opening it again.
namespace DatabaseOpening {
// Begins opening the target when it is a data file; a server is connected to when the window asks.
void begin(const DatabaseTarget& target);
// The database begun for exactly this target, once; null when none was begun for it.
std::unique_ptr<Database> take(const DatabaseTarget& target);
// Opens the target here and now: the data file it names, checked and keyed, or the server it names.
std::unique_ptr<Database> open(const DatabaseTarget& target);
} // namespace DatabaseOpening
