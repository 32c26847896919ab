#pragma once

#include <QString>
#include <libpq-fe.h>

// Starts a connection to a server and waits for it under one deadline that covers the whole of it: the
// look-up of the host names, and every address libpq tries in turn. The deadline is the URI's
// connect_timeout in seconds, else 5 s. Returns the connection, good or failed as libpq found it (its
// message says why); throws a connection failure when the deadline passed or no host name could be looked up.
PGconn* connectWithinDeadline(const QString& uri);
