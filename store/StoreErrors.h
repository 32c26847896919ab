#pragma once

#include "text/Failure.h"

#include <QString>

// A failure reported by the database engine, with its own text and, where the engine gave one, its code.
Failure providerError(const QString& engineText, const QString& engineCode = QString());

// The codes of a server's connection failures (SQLSTATE class 08): it could not be reached, the connection
// broke, or it broke while a commit was on its way and whether the commit took place is not known.
inline const QString kCannotConnect = QStringLiteral("08001");
inline const QString kConnectionLost = QStringLiteral("08006");
inline const QString kOutcomeUnknown = QStringLiteral("08007");
// What the clerk is told of a write whose commit's answer was lost while the server cannot be asked.
QString outcomeUnknownText();
// Whether the failure is one of those: the server is away, not refusing.
bool isServerAway(const std::exception& error);
// Whether the engine refused a row because its key is taken already (a unique index): on a server another
// connection may have stored the same row meanwhile.
bool isDuplicateKey(const std::exception& error);
// Whether the engine refused the statement for what it is (its values, the tables, the desk's rights), so
// that it will be refused again however often it is sent; not when the server is away or busy (a lock, a
// timeout, a shutdown, a lack of resources), which passes.
bool isRefusedForGood(const std::exception& error);

// A failure raised by a dataset, named after it: "ADOQuery1: <text>".
Failure datasetError(const QString& datasetName, const QString& text);

// A failure of a column's value, without a dataset name ("Field '金额' must have a value").
Failure fieldError(const QString& text);

// A change that did not find its row as it was read: another program changed or deleted it meanwhile.
Failure rowNotLocatedForUpdate();
Failure rowNotLocatedForDelete();
