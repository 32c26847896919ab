/*
 * Lists, as an X-macro, every libcups function the program calls, and builds from that one list
 * both the table of pointers below and, in LibCups.cpp, the code that fills it.
 * RECEIPT_LIBCUPS_FUNCTIONS applies the macro it is given to each name in turn: with the pointer
 * macro, X(cupsServer) becomes the field decltype(&::cupsServer) cupsServer = nullptr; with the
 * resolver, a lookup of the symbol cupsServer in the opened library. A function is added with one
 * X line. It must be declared by cups/cups.h, since its type is taken from that declaration, and
 * the library must export it, or libcups() throws.
 */
#pragma once

#include <cups/cups.h>

// The functions of libcups this program calls. The library is opened at the first print, as Qt opens its
// own print support: a start never loads it, nor what it brings (GnuTLS, Kerberos, Avahi).
#define RECEIPT_LIBCUPS_FUNCTIONS(X)                                                                         \
    X(cupsCopyDestInfo)                                                                                      \
    X(cupsCreateDestJob)                                                                                     \
    X(cupsDoRequest)                                                                                         \
    X(cupsEncryption)                                                                                        \
    X(cupsFindDestDefault)                                                                                   \
    X(cupsFindDestSupported)                                                                                 \
    X(cupsFinishDestDocument)                                                                                \
    X(cupsFreeDestInfo)                                                                                      \
    X(cupsFreeDests)                                                                                         \
    X(cupsGetNamedDest)                                                                                      \
    X(cupsGetOption)                                                                                         \
    X(cupsLastError)                                                                                         \
    X(cupsLastErrorString)                                                                                   \
    X(cupsServer)                                                                                            \
    X(cupsStartDestDocument)                                                                                 \
    X(cupsUser)                                                                                              \
    X(cupsWriteRequestData)                                                                                  \
    X(httpAssembleURI)                                                                                       \
    X(httpClose)                                                                                             \
    X(httpConnect2)                                                                                          \
    X(httpError)                                                                                             \
    X(ippErrorString)                                                                                        \
    X(httpSetTimeout)                                                                                        \
    X(ippAddBoolean)                                                                                         \
    X(ippAddInteger)                                                                                         \
    X(ippAddOctetString)                                                                                     \
    X(ippAddString)                                                                                          \
    X(ippAddStrings)                                                                                         \
    X(ippDelete)                                                                                             \
    X(ippFindAttribute)                                                                                      \
    X(ippFirstAttribute)                                                                                     \
    X(ippGetCollection)                                                                                      \
    X(ippGetCount)                                                                                           \
    X(ippGetGroupTag)                                                                                        \
    X(ippGetInteger)                                                                                         \
    X(ippGetName)                                                                                            \
    X(ippGetOctetString)                                                                                     \
    X(ippGetResolution)                                                                                      \
    X(ippGetString)                                                                                          \
    X(ippGetValueTag)                                                                                        \
    X(ippNewRequest)                                                                                         \
    X(ippNextAttribute)                                                                                      \
    X(ippPort)                                                                                               \
    X(pwgMediaForPWG)

// Only the instance libcups() returns has its pointers filled; any other LibCups holds null
// pointers. Nothing writes that instance after initialization, so every thread reads the same
// const table.
struct LibCups
{
// decltype(&::name) takes the exact pointer type of the global declaration, so each call through a
// field is checked against the library's own prototype, and the resolver casts to that same type.
// The leading :: names the global function, not the field of the same name being declared here.
#define RECEIPT_LIBCUPS_POINTER(name) decltype(&::name) name = nullptr;
    // Expands to one field per listed name, in list order. The resolver walks the same order, so
    // resolution stops at the first name the library lacks.
    RECEIPT_LIBCUPS_FUNCTIONS(RECEIPT_LIBCUPS_POINTER)
#undef RECEIPT_LIBCUPS_POINTER
};

// libcups, opened at the first call from any thread; throws a printer failure naming the library when it
// cannot be opened (then the next call tries again).
const LibCups& libcups();
