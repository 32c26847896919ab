#pragma once

#include <QChar>
#include <QString>

// Where data.mdb lies and how the connection finds it.
namespace DatabaseLocation {

// The folder of an executable path, written with the given separator: no trailing separator, except at a
// root ("D:\" for "D:\app.exe", "/" for "/app"). With backslash separators a colon also ends the folder.
QString directoryOf(const QString& executablePath, QChar separator);

// The folder, the separator and "data.mdb", joined as they stand (a root yields a doubled separator).
QString databasePath(const QString& executablePath, QChar separator);

// "Provider=...;Data Source=<path>;Persist Security Info=False;Jet OLEDB:Database Password='730245'"
QString connectionString(const QString& databasePath);

// The server named in receipt.conf beside the executable (group [database], key server: a libpq connection
// URI); empty when there is no such file or key, and then data.mdb is used.
QString serverOf(const QString& executablePath, QChar separator);

// The connection string of a database server: its provider and the URI as data source, with no password
// (libpq's own password file serves).
QString serverConnectionString(const QString& uri);

// The desk's database as a program beside data.mdb opens it: the server that receipt.conf names, else the
// data file beside the executable.
QString deskConnectionString(const QString& executablePath, QChar separator);

struct ConnectionSettings
{
    QString provider;
    QString dataSource;
    QString password;
};

// Reads back a connection string; the data source may itself contain ";" since it is not quoted.
ConnectionSettings parseConnectionString(const QString& connectionString);

} // namespace DatabaseLocation
