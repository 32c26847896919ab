#pragma once

#include "text/Failure.h"

#include <QDeadlineTimer>
#include <QString>
#include <libpq-fe.h>

// How long the action that needs the server may still wait for it: a deadline, and its whole length as the
// clerk is told it. None by default (the command-line programs wait as long as the connection's own limits).
struct AnswerLimit
{
    QDeadlineTimer by{QDeadlineTimer::Forever};
    int seconds = 0;
};

// Starts a connection to a server and waits for it under one deadline that covers the whole of it: the
// look-up of the host names, and every address libpq tries in turn. The deadline is the URI's
// connect_timeout in seconds, else 5 s. Returns the connection, good or failed as libpq found it (its
// message says why); throws a connection failure when the deadline passed or no host name could be looked up.
// An action's limit that ends earlier ends the connect with it.
PGconn* connectWithinDeadline(const QString& uri, const AnswerLimit& limit = {});

// The failure of a server at the URI that did not answer within the seconds, with the code given (by default
// that it could not be reached).
Failure serverSilent(const QString& uri, int seconds, const QString& code = {});
