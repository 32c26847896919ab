/*
 * Checks where the desk finds its data and how it reads receipt.conf. databasePath puts data.mdb
 * in the executable's folder for either separator. connectionString joins the provider, data
 * source and password settings, and parseConnectionString must read the path back even when it
 * contains semicolons. settingsIn turns the configuration text into a server and a receipt-number
 * switch, or throws a Failure naming the file and, for most errors, the line. deskDatabase
 * combines these into the file beside the program, a server, or an unusable target carrying that
 * error.
 */
#include "store/DatabaseLocation.h"
#include "text/Failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct LocationCase
{
    const char* executable;
    char separator;
    const char* database;
};

void PrintTo(const LocationCase& c, std::ostream* out)
{
    *out << c.executable;
}

class DatabasePath : public testing::TestWithParam<LocationCase>
{
};

TEST_P(DatabasePath, FollowsTheExecutablesFolder)
{
    const LocationCase& c = GetParam();
    // The result is the executable's folder, then the separator, then data.mdb, where a root
    // folder keeps its own trailing separator.
    EXPECT_EQ(DatabaseLocation::databasePath(QString::fromUtf8(c.executable), QLatin1Char(c.separator))
                  .toStdString(),
              c.database);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, DatabasePath,
    testing::Values(LocationCase{R"(D:\Fees\app.exe)", '\\', R"(D:\Fees\data.mdb)"},
                    // a drive root keeps its backslash, so the path gets two
                    LocationCase{R"(D:\app.exe)", '\\', R"(D:\\data.mdb)"},
                    LocationCase{R"(\\server\share\app.exe)", '\\', R"(\\server\share\data.mdb)"},
                    LocationCase{R"(\app.exe)", '\\', R"(\\data.mdb)"},
                    LocationCase{R"(C:app.exe)", '\\', R"(C:\data.mdb)"},
                    LocationCase{"app.exe", '\\', R"(\data.mdb)"},
                    // 乗 ends in the byte 0x5C in code page 936; it is a character, never a separator
                    LocationCase{R"(D:\收费乗\app乗.exe)", '\\', R"(D:\收费乗\data.mdb)"},
                    LocationCase{R"(D:\收费\乗)", '\\', R"(D:\收费\data.mdb)"}));

// With the native separator a colon is plain text, /Receipt's folder is / and so gives //data.mdb,
// and non-ASCII folder names pass through unchanged.
INSTANTIATE_TEST_SUITE_P(NativePaths, DatabasePath,
                         testing::Values(LocationCase{"/opt/receipt/Receipt", '/', "/opt/receipt/data.mdb"},
                                         LocationCase{"/Receipt", '/', "//data.mdb"},
                                         LocationCase{"/srv/a:b/Receipt", '/', "/srv/a:b/data.mdb"},
                                         LocationCase{"/home/园长/收费/Receipt", '/',
                                                      "/home/园长/收费/data.mdb"}));

TEST(ConnectionString, IsThreePiecesConcatenated)
{
    // The three pieces are joined as they stand, with no quoting of the path.
    EXPECT_EQ(DatabaseLocation::connectionString(QStringLiteral(R"(D:\Fees\data.mdb)")),
              QStringLiteral(R"(Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\Fees\data.mdb;)"
                             R"(Persist Security Info=False;Jet OLEDB:Database Password='730245')"));
}

TEST(ConnectionString, ReadsBackAPathContainingSemicolons)
{
    // The path contains a semicolon and text that looks like the next setting, so parsing cannot
    // simply split on semicolons.
    const QString path = QStringLiteral("/srv/a;b/Persist Security Info=/data.mdb");
    const auto settings = DatabaseLocation::parseConnectionString(DatabaseLocation::connectionString(path));
    EXPECT_EQ(settings.provider, QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    EXPECT_EQ(settings.dataSource, path);
    EXPECT_EQ(settings.password, QStringLiteral("730245"));
}

TEST(ConnectionString, MalformedStringsGiveNoDataSource)
{
    // Each string lacks one or more of the pieces a well-formed string has, and none of them may
    // yield a data source.
    for (const char* text : {"", "Provider=Microsoft.Jet.OLEDB.4.0", "Data Source=/x/data.mdb",
                             "Provider=X;Data Source=/x/data.mdb"})
        EXPECT_TRUE(DatabaseLocation::parseConnectionString(QString::fromUtf8(text)).dataSource.isEmpty())
            << text;
}

// receipt.conf as an administrator writes it by hand: what each text makes the desk open, or the error that
// keeps it from opening anything.
struct ConfCase
{
    const char* name;
    const char* text;
    const char* server; // the server named, "" for the desk's own file
    const char* error;  // the error's text after the file's name, when the text is refused
    bool printNumbers = false;
};

class ReceiptConf : public testing::TestWithParam<ConfCase>
{
};

TEST_P(ReceiptConf, NamesTheServerOrSaysWhichLineIsWrong)
{
    const ConfCase& c = GetParam();
    DatabaseLocation::DeskSettings settings;
    QString error;
    // settingsIn either returns settings or throws. On a throw the settings stay default, so the
    // expected server and number switch must then be the defaults.
    try {
        settings = DatabaseLocation::settingsIn(QByteArray(c.text), QStringLiteral("/etc/receipt/receipt.conf"));
    } catch (const Failure& failure) {
        error = failure.message();
    }
    EXPECT_EQ(settings.server.toStdString(), c.server);
    EXPECT_EQ(settings.printNumbers, c.printNumbers);
    // A refused text's message starts with the file name passed to settingsIn, followed by the
    // case's text; an accepted text must give no message.
    EXPECT_EQ(error.toStdString(), *c.error ? std::string("/etc/receipt/receipt.conf") + c.error : "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReceiptConf,
    testing::Values(
        ConfCase{"Empty", "", "", ""},
        ConfCase{"CommentsOnly",
                 "# 默认使用本机的 data.mdb\n;another\n\n#[database]\n#server=postgresql://x/y\n", "", ""},
        ConfCase{"TheReadmeExample", "[database]\nserver=postgresql://desk@fee-server.example.com/receipt\n",
                 "postgresql://desk@fee-server.example.com/receipt", ""},
        ConfCase{"SpacesAroundTheSign", "[database]\n  server = postgresql://desk@db.example.com/receipt  \n",
                 "postgresql://desk@db.example.com/receipt", ""},
        ConfCase{
            "SeveralHostsWithCommas",
            "[database]\nserver=postgresql://desk@/receipt?host=a.example.com,b.example.com&port=5432,5433\n",
            "postgresql://desk@/receipt?host=a.example.com,b.example.com&port=5432,5433", ""},
        ConfCase{"QuotedKeywordValues",
                 "[database]\nserver=host=db.example.com dbname='receipt' user=\"desk\"\n",
                 "host=db.example.com dbname='receipt' user=\"desk\"", ""},
        ConfCase{"WindowsLineEnds", "[database]\r\nserver=postgresql://desk@db.example.com/receipt\r\n",
                 "postgresql://desk@db.example.com/receipt", ""},
        ConfCase{"NoSectionLine", "server=postgresql://desk@db.example.com/receipt\n", "",
                 " 第 1 行：server= 前面缺少 [database] 这一行"},
        ConfCase{"SectionInCapitals", "[Database]\nserver=postgresql://desk@db.example.com/receipt\n", "",
                 " 第 1 行：不认识的小节 [Database]，这里只能写 [database] 或 [receipt]"},
        ConfCase{"MisspeltKey",
                 "# the fee server\n[database]\nsever=postgresql://desk@db.example.com/receipt\n", "",
                 " 第 3 行：不认识的设置 “sever”，这里只能写 server="},
        ConfCase{"AnotherKeyOnly", "[database]\nother=1\n", "",
                 " 第 2 行：不认识的设置 “other”，这里只能写 server="},
        ConfCase{"EmptyValue", "[database]\nserver=\n", "", " 第 2 行：server= 后面没有写服务器的地址"},
        ConfCase{"ServerTwice",
                 "[database]\nserver=postgresql://a.example.com/r\nserver=postgresql://b.example.com/r\n", "",
                 " 第 3 行：server= 写了两次"},
        ConfCase{"NotKeyAndValue", "[database]\nserver postgresql://db.example.com/r\n", "",
                 " 第 2 行：“server postgresql://db.example.com/r” 不是 “名称=值” 的形式"},
        ConfCase{"SectionWithoutServer", "[database]\n", "", "：[database] 里没有写 server=服务器的地址"},
        ConfCase{"NumbersOnTheDesksOwnFile", "[receipt]\nnumber=yes\n", "", "", true},
        ConfCase{"NumbersOnAServer",
                 "[database]\nserver=postgresql://desk@db.example.com/receipt\n[receipt]\n number = yes \n",
                 "postgresql://desk@db.example.com/receipt", "", true},
        ConfCase{"NumbersOff", "[receipt]\nnumber=no\n", "", ""},
        ConfCase{"NumbersNeitherYesNorNo", "[receipt]\nnumber=1\n", "", " 第 2 行：number= 只能写 yes 或 no"},
        ConfCase{"NumberInTheDatabaseSection", "[database]\nnumber=yes\n", "",
                 " 第 2 行：不认识的设置 “number”，这里只能写 server="},
        ConfCase{"ServerInTheReceiptSection", "[receipt]\nserver=postgresql://db.example.com/r\n", "",
                 " 第 2 行：不认识的设置 “server”，这里只能写 number="},
        ConfCase{"NumberWithoutSection", "number=yes\n", "", " 第 1 行：number= 前面缺少 [receipt] 这一行"}),
    [](const testing::TestParamInfo<ConfCase>& info) { return std::string(info.param.name); });

TEST(DeskDatabase, AWrongReceiptConfOpensNothingAndNoConfKeepsTheFile)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("Receipt"));
    // With no receipt.conf beside the program, the target is the local data.mdb in the program's
    // folder.
    const DatabaseTarget plain = DatabaseLocation::deskDatabase(program, QLatin1Char('/'));
    EXPECT_FALSE(plain.isServer());
    EXPECT_EQ(plain.connectionString,
              DatabaseLocation::connectionString(folder.filePath(QStringLiteral("data.mdb"))));
    QFile conf(folder.filePath(QStringLiteral("receipt.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Database]\nserver=postgresql://desk@db.example.com/receipt\n");
    conf.close();
    const DatabaseTarget wrong = DatabaseLocation::deskDatabase(program, QLatin1Char('/'));
    EXPECT_FALSE(wrong.isServer());
    // A wrong conf must not fall back to the local file. The connection string is empty, and
    // unusable carries the conf file's path followed by the line's error.
    EXPECT_TRUE(wrong.connectionString.isEmpty()) << "never the file beside the program";
    EXPECT_EQ(wrong.unusable,
              conf.fileName() + QStringLiteral(" 第 1 行：不认识的小节 [Database]，这里只能写 [database] 或 [receipt]"));
}
} // namespace
