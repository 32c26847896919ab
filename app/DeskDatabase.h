#pragma once

#include <QString>
#include <chrono>

class Connection;
class DialogService;

// How long a window waits for a database server's answer to one action: the clerk is then told that the
// server did not answer in time, and what became of the action.
inline constexpr std::chrono::seconds kServerAnswerWithin{5};

// Opens the desk's database for a window by the location rule (receipt.conf's server, else data.mdb beside
// the executable). When it cannot, the clerk is told "提示：数据库连接出错！" and false returned: the window
// still comes up, and every later read tries to connect again.
bool openDeskDatabase(Connection& connection, const QString& executablePath, DialogService& dialogs);

// Begins opening the running program's database on a worker thread, before its application object exists,
// so that the key's derivation overlaps the toolkit's start; openDeskDatabase takes it.
void beginOpeningDeskDatabase();

// Whether the desk prints each receipt's number (receipt.conf: [receipt] number=yes). A receipt.conf that cannot
// be read prints none; opening the database tells what is wrong with it.
bool printsReceiptNumbers(const QString& executablePath);
