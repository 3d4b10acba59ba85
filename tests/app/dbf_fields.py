#!/usr/bin/python3
"""Prints the live records of a data file as python3-dbfread reads them, for
the tests of the opening of a base: one record a line, NAME=[text] for each
column, the column's bytes as they are in the file (code page 866), separated
by "|"."""
import sys

import dbfread


def main():
    table = dbfread.DBF(sys.argv[1], raw=True, load=False, ignore_missing_memofile=True)
    for record in table.records:
        print("|".join("%s=[%s]" % (name, value.decode("cp866"))
                       for name, value in record.items()))


if __name__ == "__main__":
    main()
