#pragma once

#include "store/Connection.h"
#include "store/Dataset.h"

#include <QStringList>
#include <gtest/gtest.h>

// A desk: its own connection and its own list of a table, on the file or on a server.
struct Desk
{
    Desk(const DatabaseTarget& target, const QString& table = QStringLiteral("xiaoshou"))
    {
        connection.setTarget(target);
        items.setSql(QStringLiteral("select * from ") + table);
        items.open();
    }
    void set(const char* column, const QString& text)
    {
        items.fieldByName(QString::fromUtf8(column)).setAsString(text);
    }
    void append(const QString& name, const QString& amount)
    {
        items.append();
        set("品名", name);
        set("金额", amount);
        items.post();
    }
    void moveToName(const QString& name)
    {
        for (items.first(); !items.eof(); items.next())
            if (items.fieldByName(QStringLiteral("品名")).asString() == name)
                return;
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // Every row as the clerk sees it, "品名|金额", in the order read.
    QStringList shown()
    {
        QStringList rows;
        for (items.first(); !items.eof(); items.next())
            rows.append(items.fieldByName(QStringLiteral("品名")).asString() + QLatin1Char('|') +
                        items.fieldByName(QStringLiteral("金额")).asString());
        return rows;
    }

    Connection connection;
    Dataset items{connection, QStringLiteral("ADOQuery1")};
};
