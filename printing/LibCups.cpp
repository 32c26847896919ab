/*
 * Loads libcups on first use and resolves every listed function into one shared LibCups table; a
 * failure to load or to find a function throws a printer failure carrying QLibrary's error text.
 */
#include "printing/LibCups.h"

#include "printing/PrintMessages.h"

#include <QLibrary>

const LibCups& libcups()
{
    // A static whose initializer throws stays uninitialised, so the next call loads again; C++
    // also runs the initializer only once when threads call together.
    static const LibCups library = [] {
        // Left loaded for the rest of the program: QLibrary's destructor does not unload it.
        QLibrary file(QStringLiteral("cups"), 2);
        if (!file.load())
            throw printerFailure(PrintMessages::libraryMissing(file.errorString()));
        LibCups functions;
#define RECEIPT_LIBCUPS_RESOLVE(name)                                                                        \
    functions.name = reinterpret_cast<decltype(functions.name)>(file.resolve(#name));                        \
    if (!functions.name)                                                                                     \
        throw printerFailure(PrintMessages::libraryMissing(file.errorString()));
        RECEIPT_LIBCUPS_FUNCTIONS(RECEIPT_LIBCUPS_RESOLVE)
#undef RECEIPT_LIBCUPS_RESOLVE
        return functions;
    }();
    return library;
}
