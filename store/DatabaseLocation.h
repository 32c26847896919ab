#pragma once

#include <QChar>
#include <QString>

// What a connection opens: the data file its connection string names, or a database server by its libpq
// connection string (the settings travel as they are, never written into the file's string); or nothing,
// with the reason, when receipt.conf is wrong.
struct DatabaseTarget
{
    QString connectionString; // the file's
    QString server;           // the server's libpq connection string; empty for the file
    QString unusable;         // why there is no database to open

    static DatabaseTarget file(const QString& connectionString) { return {connectionString, {}, {}}; }
    static DatabaseTarget onServer(const QString& server) { return {{}, server, {}}; }
    bool isServer() const { return !server.isEmpty(); }
    bool operator==(const DatabaseTarget&) const = default;
};

// Where data.mdb lies and how the connection finds it.
namespace DatabaseLocation {

// The folder of an executable path, written with the given separator: no trailing separator, except at a
// root ("D:\" for "D:\app.exe", "/" for "/app"). With backslash separators a colon also ends the folder.
QString directoryOf(const QString& executablePath, QChar separator);

// The folder, the separator and "data.mdb", joined as they stand (a root yields a doubled separator).
QString databasePath(const QString& executablePath, QChar separator);

// "Provider=...;Data Source=<path>;Persist Security Info=False;Jet OLEDB:Database Password='730245'"
QString connectionString(const QString& databasePath);

// The server a receipt.conf text names: in its section "[database]", the line "server=VALUE", the value
// being the whole rest of the line (a libpq URI may hold ",", "?", "&" and quotes). Blank lines and lines
// starting with "#" or ";" are comments, and a text of comments only names no server (empty). Any other
// text that does not name exactly one server, or a section or key this program does not know, throws a
// Failure naming the file, the line and what is wrong: a desk meant for a server never falls back to its
// own file unawares.
QString serverIn(const QByteArray& confText, const QString& fileName);

// The server named in receipt.conf beside the executable (see serverIn); empty when there is no such file.
QString serverOf(const QString& executablePath, QChar separator);

// The desk's database as a program beside data.mdb opens it: the server that receipt.conf names, else the
// data file beside the executable; unusable, with serverIn's reason, when receipt.conf is wrong.
DatabaseTarget deskDatabase(const QString& executablePath, QChar separator);

struct ConnectionSettings
{
    QString provider;
    QString dataSource;
    QString password;
};

// Reads back a connection string; the data source may itself contain ";" since it is not quoted.
ConnectionSettings parseConnectionString(const QString& connectionString);

} // namespace DatabaseLocation
