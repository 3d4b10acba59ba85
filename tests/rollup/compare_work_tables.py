#!/usr/bin/python3
"""Compares the balance work tables (zebwrap.dbf) of two information bases
with dbfread: the same non-zero balances, (account, subaccount, currency,
subconto) -> (amount, currency amount, quantity), as the columns hold them.
Exits 0 when they agree; prints the differences otherwise."""

import decimal
import os
import sys

from dbfread import DBF


def balances(directory):
    path = next(os.path.join(directory, f) for f in os.listdir(directory)
                if f.lower() == "zebwrap.dbf")
    result = {}
    for row in DBF(path, raw=True, encoding="cp866"):
        key = tuple(row[f].decode("cp866") for f in ("BLACC", "BLSUBACC", "BLVAL", "BLSUBK"))
        sums = tuple(decimal.Decimal(row[f].strip().decode("ascii") or "0")
                     for f in ("BLSUM", "BLVSUM", "BLQTY"))
        if any(s != 0 for s in sums):
            if key in result:
                print("repeated balance %r in %s" % (key, directory))
                sys.exit(1)
            result[key] = sums
    return result


def main():
    first, second = balances(sys.argv[1]), balances(sys.argv[2])
    differences = [k for k in sorted(set(first) | set(second)) if first.get(k) != second.get(k)]
    for key in differences[:20]:
        print("%r: %r against %r" % (key, first.get(key), second.get(key)))
    print("%d and %d non-zero balances, %d differ" % (len(first), len(second), len(differences)))
    return 1 if differences or not first else 0


if __name__ == "__main__":
    sys.exit(main())
