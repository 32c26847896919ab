#pragma once

#include <QString>
#include <functional>

class PostgresDatabase;
class SqliteDatabase;

// Making the tables on a database server, and moving a desk's data.mdb over to it.
namespace DatabaseServer {
// Runs the server schema in one transaction: the tables and the remarks record are made where missing,
// what is there is left alone. Returns whether anything was made.
bool createIfMissing(PostgresDatabase& server, const QString& schemaSql);

// Copies every row of both tables of a data.mdb into the server, making the tables where missing, and then
// runs alsoCopy (what else the desk keeps in its file), all in one transaction. Tables that already hold rows
// are refused and nothing is written. Returns the rows of the two tables copied.
int copyFrom(PostgresDatabase& server, const QString& schemaSql, const QString& databasePath,
             const std::function<void(SqliteDatabase& file)>& alsoCopy = {});
} // namespace DatabaseServer
