/*
 * Lists, as one X-macro, each libpq function the program calls, and from that list builds LibPq, a
 * struct with one pointer per function whose type comes from its declaration in libpq-fe.h. The
 * same list drives the resolver in LibPq.cpp, so adding a name here both adds a field and makes
 * loading fail on a library that lacks that symbol. Code reaches these functions through the table
 * that libpq() returns. The header is needed at build time for the types and prototypes, while the
 * library itself is opened only when the program runs and first asks for it. A name used through
 * the table but absent from the list does not compile, because the struct has no such field.
 */
#pragma once

#include <libpq-fe.h>

// The functions of libpq this program calls. The library is opened when a desk first connects to a server,
// as Qt opens its SQL drivers: a desk on its own file never loads it, nor what it brings (Kerberos, LDAP).
#define RECEIPT_LIBPQ_FUNCTIONS(X)                                                                           \
    X(PQbackendPID)                                                                                          \
    X(PQclear)                                                                                               \
    X(PQcmdTuples)                                                                                           \
    X(PQconninfoFree)                                                                                        \
    X(PQconninfoParse)                                                                                       \
    X(PQconnectPoll)                                                                                         \
    X(PQconnectionNeedsPassword)                                                                             \
    X(PQconnectStartParams)                                                                                  \
    X(PQconsumeInput)                                                                                        \
    X(PQerrorMessage)                                                                                        \
    X(PQexec)                                                                                                \
    X(PQexecParams)                                                                                          \
    X(PQfinish)                                                                                              \
    X(PQflush)                                                                                               \
    X(PQfreemem)                                                                                             \
    X(PQfmod)                                                                                                \
    X(PQfname)                                                                                               \
    X(PQftype)                                                                                               \
    X(PQgetisnull)                                                                                           \
    X(PQgetResult)                                                                                           \
    X(PQgetlength)                                                                                           \
    X(PQgetvalue)                                                                                            \
    X(PQisBusy)                                                                                              \
    X(PQnfields)                                                                                             \
    X(PQntuples)                                                                                             \
    X(PQresultErrorField)                                                                                    \
    X(PQresultStatus)                                                                                        \
    X(PQsendQuery)                                                                                           \
    X(PQsendQueryParams)                                                                                     \
    X(PQsetNoticeProcessor)                                                                                  \
    X(PQsetnonblocking)                                                                                      \
    X(PQsocket)                                                                                              \
    X(PQstatus)                                                                                              \
    X(PQtransactionStatus)                                                                                   \
    X(PQuser)

// A plain aggregate of function pointers, all null until libpq() resolves them. It is returned by
// value out of the loading lambda, and a table leaves that lambda only once every listed pointer
// is set.
struct LibPq
{
// decltype(&::name) gives each field the pointer type of the global declaration in libpq-fe.h, so
// calls through the table are type-checked as direct calls would be; the resolver casts to this
// same type.
#define RECEIPT_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
    // Expands to one null-initialised field per listed name, in list order; the #undef keeps the
    // helper macro from leaking to files that include this header.
    RECEIPT_LIBPQ_FUNCTIONS(RECEIPT_LIBPQ_POINTER)
#undef RECEIPT_LIBPQ_POINTER
};

// libpq, opened at the first call; throws a connection failure naming the library when it cannot be opened
// (then the next call tries again).
const LibPq& libpq();
