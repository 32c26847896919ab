#!/usr/bin/env bash
# Installs the build into a scratch prefix (cmake --install --prefix) and runs the installed program there on
# the offscreen platform, driven by the clerk plugin: the program must find its data through the link beside
# it, save a typed row into the variable-data file, leave the build's own data.mdb alone, write its journal
# beside the real file, and keep the row across a second install; then, with receipt.conf naming a private
# PostgreSQL server, two programs share the server's list.
# Usage: install_layout_test.sh BUILD_DIR PLUGIN_DIR
set -euo pipefail
build=$1
plugins=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
program_dir=$prefix/lib/receipt
data=$prefix/var/lib/receipt/data.mdb

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

install_prefix() {
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
        cat "$work/install.log"
        fail "cmake --install failed"
    }
}

# Runs the installed program through its link in bin/, as the menu entry does; the clerk writes to $1.
run_program() {
    local out=$1 status=0
    env QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=receiptclerk \
        timeout 60 "$prefix/bin/receipt" >"$out" 2>"$out.err" || status=$?
    if [[ $status -ne 0 ]]; then
        cat "$out" "$out.err"
        fail "the installed program ended with $status"
    fi
}

# The journal's export through the command in bin/, without a display, as a backup script runs it; its output
# goes to $1. The journal of this data has no receipts, so the export is the header alone.
expect_empty_export() {
    local status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LANG=C.UTF-8 timeout 60 \
        "$prefix/bin/receipt-journal" --export 2024-01-01 2024-12-31 >"$1" 2>"$1.err" || status=$?
    [[ $status -eq 0 ]] || {
        cat "$1.err"
        fail "the installed receipt-journal --export ended with $status"
    }
    printf '\xef\xbb\xbf时间,学生,收费项目,金额,合计金额,收款人,打印机,结果,小票号,重印自,核对,作废\r\n' | cmp -s - "$1" ||
        fail "the installed export is not the header alone: $(od -c "$1" | head)"
}

expect_line() {
    grep -qxF "$2" "$1" || {
        cat "$1"
        fail "no line '$2'"
    }
}

install_prefix

# The layout.
[[ -x $program_dir/Receipt && ! -L $program_dir/Receipt ]] || fail "lib/receipt/Receipt is not the program"
[[ -x $program_dir/make-database ]] || fail "lib/receipt/make-database is missing"
[[ $(readlink "$prefix/bin/receipt") == ../lib/receipt/Receipt ]] || fail "bin/receipt does not lead to the program"
[[ -x $program_dir/receipt-journal && ! -L $program_dir/receipt-journal ]] ||
    fail "lib/receipt/receipt-journal is not the journal's program"
[[ $(readlink "$prefix/bin/receipt-journal") == ../lib/receipt/receipt-journal ]] ||
    fail "bin/receipt-journal does not lead to the journal's program"
[[ $(readlink "$program_dir/data.mdb") == "$data" ]] || fail "lib/receipt/data.mdb does not lead to $data"
[[ -f $data && ! -L $data ]] || fail "no data file at $data"
# The example configuration names no server, so the row saved below goes into the data file.
[[ $(readlink "$program_dir/receipt.conf") == "$prefix/etc/receipt/receipt.conf" ]] ||
    fail "lib/receipt/receipt.conf does not lead to etc/receipt/receipt.conf"
grep -q '^#server=' "$prefix/etc/receipt/receipt.conf" || fail "the example receipt.conf names no commented server"
for file in share/receipt/schema.sql share/applications/com.example.Receipt.desktop \
    share/applications/com.example.ReceiptJournal.desktop share/metainfo/com.example.Receipt.metainfo.xml \
    share/man/man1/receipt.1.gz share/man/man1/receipt-journal.1.gz share/doc/receipt/copyright \
    share/doc/receipt/changelog.gz; do
    [[ -f $prefix/$file ]] || fail "$file is missing"
done
for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/com.example.Receipt.png
    [[ $(file -b "$icon") == "PNG image data, $size x $size, 8-bit/color RGBA, non-interlaced" ]] ||
        fail "the ${size}px icon is wrong: $(file -b "$icon")"
done

# SQLite must put its journal beside the real file. Were it to follow the link's name instead, it would meet
# this folder where it wants to create lib/receipt/data.mdb-journal, and the save would fail (even as root).
mkdir "$program_dir/data.mdb-journal"
build_data_before=$(sha256sum "$build/data.mdb" 2>/dev/null || true)
data_before=$(sha256sum <"$data")
program_files_before=$(ls -A "$program_dir")

RECEIPT_CLERK_ROW="园服费|85.5" run_program "$work/first.txt"
expect_line "$work/first.txt" "clerk: program $program_dir/Receipt"
expect_line "$work/first.txt" "clerk: row 园服费|85.5"

[[ $(sha256sum <"$data") != "$data_before" ]] || fail "the saved row did not reach $data"
[[ $(sha256sum "$build/data.mdb" 2>/dev/null || true) == "$build_data_before" ]] ||
    fail "the installed program wrote to the build's data.mdb"
[[ $(ls -A "$program_dir") == "$program_files_before" ]] || fail "the program folder changed: $(ls -A "$program_dir")"
[[ ! -e $data-journal ]] || fail "a journal was left beside $data"
# The journal's program reads the same data through the same link; a missing data file is told, not made.
expect_empty_export "$work/export.csv"
mv "$data" "$data.away"
status=0
"$prefix/bin/receipt-journal" --export 2024-01-01 2024-01-01 >"$work/export-missing.csv" 2>"$work/export-missing.err" ||
    status=$?
[[ $status -eq 1 && ! -s $work/export-missing.csv ]] || fail "an export without data.mdb ended with $status"
grep -qF "Could not find file '$program_dir/data.mdb'" "$work/export-missing.err" ||
    fail "an export without data.mdb did not name it: $(cat "$work/export-missing.err")"
[[ ! -e $data ]] || fail "an export without data.mdb made one"
mv "$data.away" "$data"

# Installing again keeps the data; the program started afresh shows the row from the file.
install_prefix
RECEIPT_CLERK_ROW='' run_program "$work/second.txt"
expect_line "$work/second.txt" "clerk: row 园服费|85.5"
# Several desks: once receipt.conf names a server, two programs one after the other share the server's list,
# and the data file is left alone. Installing again keeps the administrator's receipt.conf.
server_dir=$(mktemp -d) # a folder of its own: the server may run as another user, who must reach it
chmod 755 "$server_dir"
trap '"$root/scripts/pg-sandbox" stop "$server_dir" >/dev/null 2>&1 || true; rm -rf "$work" "$server_dir"' EXIT
uri=$("$root/scripts/pg-sandbox" start "$server_dir")
"$program_dir/make-database" --server "$uri" >/dev/null || fail "make-database --server failed"
printf '[database]\nserver=%s\n' "$uri" >"$prefix/etc/receipt/receipt.conf"
data_before=$(sha256sum <"$data")
RECEIPT_CLERK_ROW="校车费|120" run_program "$work/desk1.txt"
expect_line "$work/desk1.txt" "clerk: row 校车费|120"
install_prefix
grep -qF "server=$uri" "$prefix/etc/receipt/receipt.conf" || fail "installing again replaced receipt.conf"
RECEIPT_CLERK_ROW='' run_program "$work/desk2.txt"
expect_line "$work/desk2.txt" "clerk: row 校车费|120"
if grep -qF "园服费" "$work/desk2.txt"; then
    fail "the program with a server showed the data file's rows"
fi
[[ $(sha256sum <"$data") == "$data_before" ]] || fail "the program with a server wrote to $data"
# The journal's program follows receipt.conf to the same server.
expect_empty_export "$work/export-server.csv"
echo "install layout: all checks passed"
