#pragma once

#include <QString>

class PostgresDatabase;

// Making the tables on a database server, and moving a desk's data.mdb over to it.
namespace DatabaseServer {
// Runs the server schema in one transaction: the tables and the remarks record are made where missing,
// what is there is left alone. Returns whether anything was made.
bool createIfMissing(PostgresDatabase& server, const QString& schemaSql);

// Copies every row of both tables of a data.mdb into the server, making the tables where missing, all in
// one transaction. Tables that already hold rows are refused and nothing is written. Returns the rows copied.
int copyFrom(PostgresDatabase& server, const QString& schemaSql, const QString& databasePath);
} // namespace DatabaseServer
