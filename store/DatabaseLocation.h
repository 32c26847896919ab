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

// What receipt.conf says about the desk: in its section "[database]", the line "server=VALUE", the server's
// libpq connection string being the whole rest of the line (a URI may hold ",", "?", "&" and quotes); in its
// section "[receipt]", "number=yes" or "number=no", whether each receipt prints its number. Blank lines and
// lines starting with "#" or ";" are comments; a text without "[database]" names no server (the desk keeps
// its own file). A "[database]" section that does not name exactly one server, or a section, key or value
// this program does not know, throws a Failure naming the file, the line and what is wrong: a desk meant for
// a server never falls back to its own file unawares.
struct DeskSettings
{
    QString server; // empty for the desk's own file
    bool printNumbers = false;
};
DeskSettings settingsIn(const QByteArray& confText, const QString& fileName);

// What receipt.conf beside the executable says (see settingsIn); the defaults when there is no such file.
DeskSettings settingsOf(const QString& executablePath, QChar separator);

// The desk's database as a program beside data.mdb opens it: the server that receipt.conf names, else the
// data file beside the executable; unusable, with settingsIn's reason, when receipt.conf is wrong.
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
