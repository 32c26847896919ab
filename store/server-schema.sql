-- The tables of a database server shared by several desks: the columns of data.mdb in the server's types
-- (an amount exact to four decimals), and a hidden rowid that keeps the rows in the order they were added,
-- as the file's does. Run when they may exist already: what is there is left alone, and
-- the remarks record is written only into a remarks table made now.
CREATE TABLE IF NOT EXISTS xiaoshou (
    "品名" varchar(50),
    "金额" numeric(19,4),
    rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY
);
DO $$
BEGIN
    IF to_regclass('beizhu') IS NULL THEN
        CREATE TABLE beizhu (
            "备注1" varchar(50),
            "备注2" varchar(50),
            "收银员" varchar(20),
            rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY
        );
        INSERT INTO beizhu ("备注1", "备注2", "收银员") VALUES ('QQ:' || '${VENDOR_CONTACT}', '可以支付宝购买，安全.', '018');
    END IF;
END
$$;
