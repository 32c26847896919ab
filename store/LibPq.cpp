/*
 * Loads the pq library, major version 5, at runtime and fills one LibPq table with a pointer per
 * function named in RECEIPT_LIBPQ_FUNCTIONS, throwing a connection failure if the library or any
 * symbol is missing.
 */
#include "store/LibPq.h"

#include "store/StoreErrors.h"

#include <QLibrary>

const LibPq& libpq()
{
    // A throw leaves this static unbuilt, so the next call tries again.
    static const LibPq library = [] {
        // Left loaded for the rest of the program: QLibrary's destructor does not unload it.
        QLibrary file(QStringLiteral("pq"), 5);
        const auto missing = [&] {
            return providerError(
                QStringLiteral(
                    "The database server's library libpq cannot be opened (%1); install the package libpq5")
                    .arg(file.errorString()),
                kCannotConnect);
        };
        if (!file.load())
            throw missing();
        LibPq functions;
// One unresolved symbol fails the same way as a missing library.
#define RECEIPT_LIBPQ_RESOLVE(name)                                                                          \
    functions.name = reinterpret_cast<decltype(functions.name)>(file.resolve(#name));                        \
    if (!functions.name)                                                                                     \
        throw missing();
        RECEIPT_LIBPQ_FUNCTIONS(RECEIPT_LIBPQ_RESOLVE)
#undef RECEIPT_LIBPQ_RESOLVE
        return functions;
    }();
    return library;
}
