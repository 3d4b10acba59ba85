#!/usr/bin/python3
"""Independent check of a sample information base's totals.

Reads the chart of accounts, the operations journal and the totals of the
base in DIRECTORY with python3-dbfread (raw column bytes, no project code),
recomputes from the journal, for every quarter, the turnovers and the
end-of-quarter balance of every account and subaccount, currency and
subconto level, and compares them with the totals records: sum 1 is the
balance at the start of the quarter, sums 2 and 3 the debit and credit
turnovers, so sum 1 + sum 2 - sum 3 is the balance at its end. Quantity
totals (kind K) hold ten times the quantity.

The journal is read as the roll-up reads it: rows of kind D do not count; a
side's account keeps currency, quantity and subconto by its chart line,
completed from the account's own line for a subaccount; a subconto of
another kind than the account's is dropped. Levels: the subaccount and the
account itself; the currency code and no currency; the object, each of its
ancestors and no subconto. Currency totals exist only with a currency code,
quantity totals only with an object.

The general ledger (ZEBGLKN) is checked too: its debit and credit of an
account or subaccount in a quarter are the amount turnovers of that level
without currency and subconto.

Exit status 0 when every balance and turnover matches, 1 otherwise.
"""
import os
import sys
from collections import defaultdict
from decimal import Decimal

from dbfread import DBF

BLANK3 = "   "
BLANK20 = " " * 20


def table(directory, name):
    for entry in os.listdir(directory):
        if entry.lower() == name.lower() + ".dbf":
            return DBF(os.path.join(directory, entry), raw=True)
    raise SystemExit("no table %s in %s" % (name, directory))


def text(record, column, width=None):
    value = record[column].decode("cp866")
    return value.ljust(width) if width else value


def number(record, column):
    value = record[column].strip()
    return Decimal(value.decode("ascii")) if value else Decimal(0)


def split_side(side):
    """Account and subaccount of a side text: before and after the first '.'."""
    if "." in side:
        before, after = side.split(".", 1)
        return before[:3].ljust(3), after[:3].ljust(3)
    return side[:3].ljust(3), BLANK3


def has_object(subconto):
    return subconto[5:].strip() != ""


def level(subconto):
    slots = subconto[5:15]
    last = max((i for i, c in enumerate(slots) if c != " "), default=-1)
    if last == 9:
        return 3
    if last >= 4:
        return 2
    return 1


def parent(subconto):
    lvl = level(subconto)
    kind = subconto[:5].strip()[:5].rjust(5)
    keep = subconto[5:5 + (lvl - 2) * 5]
    slot = subconto[5 + (lvl - 2) * 5:10 + (lvl - 2) * 5].strip()[:5].rjust(5)
    return (kind + keep).ljust(15) + slot


def subconto_levels(subconto):
    levels = []
    current = subconto
    while has_object(current):
        levels.append(current)
        current = BLANK20 if level(current) == 1 else parent(current)
    levels.append(BLANK20)
    return levels


def period_of(raw_date):
    year, month = int(raw_date[0:4]), int(raw_date[4:6])
    return "%04d%d" % (year, (month - 1) // 3 + 1)


def next_period(period):
    year, quarter = int(period[:4]), int(period[4])
    return "%04d%d" % (year + 1, 1) if quarter == 4 else "%04d%d" % (year, quarter + 1)


def read_chart(directory):
    lines = {}
    for r in table(directory, "ZEBACC"):
        flags = text(r, "ACCFLAGS", 2)
        lines[(text(r, "ACC", 3), text(r, "SUBACC", 3))] = (
            text(r, "ACCQTY", 1) == "+", flags[0] == "+", text(r, "ACCSUBK", 5))
    rules = {}
    for (acc, sub), (qty, cur, kind) in lines.items():
        if sub != BLANK3 and (acc, BLANK3) in lines:
            pqty, pcur, pkind = lines[(acc, BLANK3)]
            qty, cur = qty or pqty, cur or pcur
            kind = pkind if kind == "     " else kind
        rules[(acc, sub)] = (qty, cur, kind)
    return rules


def recompute(directory, rules):
    """Turnovers per (period, kind, account, subaccount, currency, subconto)."""
    turnovers = defaultdict(lambda: [Decimal(0), Decimal(0)])
    periods = set()
    rows = 0
    for r in table(directory, "ZEBOPER"):
        doc = text(r, "OPDOC", 12)
        if doc[11] == "D":
            continue
        rows += 1
        period = period_of(r["OPDATE"].decode("ascii"))
        periods.add(period)
        amount, vamount, qty = number(r, "OPSUM"), number(r, "OPVSUM"), number(r, "OPQTY")
        currency = text(r, "OPVAL", 3).strip().rjust(3)
        for column, subk, side in (("OPDEBIT", "OPDSUBK", 0), ("OPCREDIT", "OPCSUBK", 1)):
            acc, sub = split_side(text(r, column, 15))
            has_qty, has_cur, kind = rules.get((acc, sub), (False, False, "     "))
            c = currency if has_cur else BLANK3
            v = vamount if has_cur else Decimal(0)
            q = qty if has_qty else Decimal(0)
            x = text(r, subk, 20)
            if kind == "     " or x[:5] != kind:
                x = BLANK20
            subs = [sub] + ([BLANK3] if sub.strip() else [])
            curs = [c] + ([BLANK3] if c.strip() else [])
            for s in subs:
                for cc in curs:
                    for y in subconto_levels(x):
                        turnovers[(period, "S", acc, s, cc, y)][side] += amount
                        if cc.strip():
                            turnovers[(period, "V", acc, s, cc, y)][side] += v
                        if has_object(y):
                            turnovers[(period, "K", acc, s, cc, y)][side] += q
    return turnovers, periods, rows


def read_totals(directory):
    totals = {}
    for r in table(directory, "ZEBTOT"):
        kind = text(r, "TOTKIND", 1)
        key = (text(r, "TOTPER", 5), kind, text(r, "TOTACC", 3), text(r, "TOTSUBAC", 3),
               text(r, "TOTVAL", 3).strip().rjust(3), text(r, "TOTSUBK", 20))
        sums = [number(r, "TOTSUM%d" % i) for i in (1, 2, 3)]
        if kind == "K":
            sums = [s / 10 for s in sums]
        if key in totals:
            raise SystemExit("totals record repeated: %r" % (key,))
        totals[key] = sums
    return totals


def check_ledger(directory, turnovers):
    """Mismatches between the general ledger and the journal's turnovers."""
    mismatches = []
    lines = {}
    for r in table(directory, "ZEBGLKN"):
        key = (text(r, "GLPER", 5), text(r, "GLACC", 3), text(r, "GLSUBACC", 3))
        lines[key] = (number(r, "GLDEBIT"), number(r, "GLCREDIT"))
    expected = {}
    for (period, kind, acc, sub, cur, subk), sums in turnovers.items():
        if kind == "S" and cur == BLANK3 and subk == BLANK20 and (sums[0] or sums[1]):
            expected[(period, acc, sub)] = tuple(sums)
    for key in sorted(set(lines) | set(expected)):
        if lines.get(key) != expected.get(key):
            mismatches.append("ledger %r: ledger %s, journal %s" %
                              (key, lines.get(key), expected.get(key)))
    return mismatches, len(lines)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check_totals.py DIRECTORY")
    directory = sys.argv[1]
    rules = read_chart(directory)
    turnovers, periods, rows = recompute(directory, rules)
    totals = read_totals(directory)
    all_periods = periods | {key[0] for key in totals}
    if not all_periods:
        print("empty journal and no totals")
        return 0
    first, last = min(all_periods), max(all_periods)
    combinations = {key[1:] for key in turnovers} | {key[1:] for key in totals}

    mismatches = []
    balances_checked = 0
    for combination in sorted(combinations):
        balance = Decimal(0)
        period = first
        while period <= last:
            debit, credit = turnovers.get((period,) + combination, (Decimal(0), Decimal(0)))
            closing = balance + debit - credit
            record = totals.get((period,) + combination)
            if record is None:
                if balance != 0 or debit != 0 or credit != 0:
                    mismatches.append("missing %s %r: expected %s %s %s" %
                                      (period, combination, balance, debit, credit))
            else:
                balances_checked += 1
                opening, rdebit, rcredit = record
                if opening + rdebit - rcredit != closing:
                    mismatches.append("balance %s %r: totals %s, journal %s" %
                                      (period, combination, opening + rdebit - rcredit, closing))
                elif (opening, rdebit, rcredit) != (balance, debit, credit):
                    mismatches.append("sums %s %r: totals %s %s %s, journal %s %s %s" %
                                      (period, combination, opening, rdebit, rcredit,
                                       balance, debit, credit))
            balance = closing
            period = next_period(period)

    ledger_mismatches, ledger_lines = check_ledger(directory, turnovers)
    mismatches += ledger_mismatches
    print("journal rows counted: %d; quarters %s to %s; totals records: %d; "
          "balances checked: %d; ledger lines: %d; mismatches: %d" %
          (rows, first, last, len(totals), balances_checked, ledger_lines, len(mismatches)))
    for line in mismatches[:20]:
        print(line)
    return 1 if mismatches or balances_checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
