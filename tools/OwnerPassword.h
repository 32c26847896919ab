#pragma once

#include <QString>

// When the server at the URI wants a password that neither the URI, PGPASSWORD nor the password file gives,
// and the tool was started from a terminal, asks for it there without echo and leaves it in PGPASSWORD for
// the tool's own connections. Without a terminal nothing is asked, and the connection fails as libpq says.
void askPasswordIfServerWantsOne(const QString& uri);
