#include "store/DatabaseOpening.h"

#include "store/Postgres.h"
#include "store/Provider.h"
#include "store/Sqlite.h"
#include "store/StoreErrors.h"

#include <QFileInfo>
#include <future>
#include <mutex>

namespace {
// The smallest database file is one page, and every file is made of whole pages of a multiple of this.
constexpr qint64 kSmallestPage = 512;

struct Begun
{
    std::mutex mutex;
    DatabaseTarget target;
    std::future<std::unique_ptr<Database>> database;
};

Begun& begun()
{
    static Begun instance;
    return instance;
}
} // namespace

namespace DatabaseOpening {
std::unique_ptr<Database> open(const DatabaseTarget& target)
{
    if (!target.unusable.isEmpty())
        throw providerError(target.unusable);
    if (target.isServer())
        return std::make_unique<PostgresDatabase>(target.server);
    const auto settings = DatabaseLocation::parseConnectionString(target.connectionString);
    if (settings.provider != Provider::name)
        throw providerError(QStringLiteral("Provider cannot be found. It may not be properly installed."));
    if (settings.dataSource.isEmpty())
        throw providerError(QStringLiteral("No data source was given"));
    const QFileInfo file(settings.dataSource);
    if (!file.exists())
        throw providerError(QStringLiteral("Could not find file '%1'.").arg(settings.dataSource));
    // Decided from the file's status alone: a FIFO is never opened (a read would wait for a writer), and an
    // empty or cut file is never taken for a new database and written over.
    if (!file.isFile() || file.size() < kSmallestPage || file.size() % kSmallestPage != 0)
        throw providerError(QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)));
    return std::make_unique<SqliteDatabase>(settings.dataSource, settings.password,
                                            SqliteDatabase::Mode::OpenExisting);
}

void begin(const DatabaseTarget& target)
{
    if (target.isServer() || !target.unusable.isEmpty())
        return;
    Begun& state = begun();
    const std::lock_guard lock(state.mutex);
    state.target = target;
    state.database = std::async(std::launch::async, [target] { return open(target); });
}

std::unique_ptr<Database> take(const DatabaseTarget& target)
{
    Begun& state = begun();
    std::future<std::unique_ptr<Database>> database;
    {
        const std::lock_guard lock(state.mutex);
        if (!state.database.valid() || !(state.target == target))
            return nullptr;
        database = std::move(state.database);
    }
    return database.get();
}
} // namespace DatabaseOpening
