#!/usr/bin/python3
"""Prints a data file as python3-dbfread reads it, for the interop tests.

    dbf_dump.py raw FILE     every field as the hexadecimal of its raw bytes
    dbf_dump.py values FILE  every field as dbfread decodes it (code page 866)
    dbf_dump.py marked FILE  the same, decoded in the code page that the
                             header's code page mark names (no encoding given)

First the columns and the header's record count, then the live records in
file order ("L"), then the deleted ones in file order ("D"), one a line,
fields separated by tabs.
"""
import sys

import dbfread


def show(value):
    if value is None:
        return "<none>"
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, float):
        return repr(value)
    if hasattr(value, "isoformat"):
        return value.isoformat()
    return str(value)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    raw = mode == "raw"
    encoding = None if mode == "marked" else "cp866"
    table = dbfread.DBF(path, raw=raw, load=False, encoding=encoding,
                        ignore_missing_memofile=True)
    print("COLUMNS\t" + "\t".join(
        "%s:%s:%d:%d" % (f.name, f.type, f.length, f.decimal_count) for f in table.fields))
    print("COUNT\t%d" % table.header.numrecords)
    for mark, records in (("L", table.records), ("D", table.deleted)):
        for record in records:
            fields = [v.hex() if raw else show(v) for v in record.values()]
            print(mark + "\t" + "\t".join(fields))


if __name__ == "__main__":
    main()
