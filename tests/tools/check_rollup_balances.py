#!/usr/bin/python3
"""Do the totals of a sample base give the balances its journal gives?

For the last day of every quarter of the base, computes the balances two
ways, as a roll-up does, and compares them:

- from the journal: every row dated up to that day, except rows of kind D,
  adds its amount, currency amount and quantity to the balance of its debit
  side and takes them from its credit side (account, subaccount, currency,
  subconto), after the account's rules (flags and kind completed from the
  account's own line for a subaccount);
- from the totals of that quarter: each record gives sum 1 + sum 2 - sum 3
  (kind K: quantity, C or V: currency amount, other: amount) at its level,
  unless the account's own chart line (no fall-back) rules it out; then,
  from the finest level to the coarsest (subconto levels 3, 2, 1, none;
  currency before none; subaccount before account), each balance is taken
  away from every coarser combination, so that each balance is counted once.

The balances that are not zero must be the same both ways. Reads the files
with python3-dbfread only. Exit status 0 when they agree, 1 otherwise.
"""
import os
import sys
from collections import defaultdict
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_totals import (BLANK20, BLANK3, has_object, level, number, parent,  # noqa: E402
                          period_of, split_side, table, text)

ZERO = Decimal(0)


def read_chart_lines(directory):
    lines = {}
    for r in table(directory, "ZEBACC"):
        flags = text(r, "ACCFLAGS", 2)
        lines[(text(r, "ACC", 3), text(r, "SUBACC", 3))] = (
            text(r, "ACCQTY", 1) == "+", flags[0] == "+", text(r, "ACCSUBK", 5))
    return lines


def journal_rules(lines, acc, sub):
    qty, cur, kind = lines.get((acc, sub), (False, False, "     "))
    if sub[0] != " " and (acc, BLANK3) in lines:
        pqty, pcur, pkind = lines[(acc, BLANK3)]
        qty, cur = qty or pqty, cur or pcur
        kind = pkind if kind == "     " else kind
    return qty, cur, kind


def journal_increments(directory, lines):
    """Per period, the change of every balance (A, S, C, X) -> [M, V, Q]."""
    increments = defaultdict(lambda: defaultdict(lambda: [ZERO, ZERO, ZERO]))
    for r in table(directory, "ZEBOPER"):
        if text(r, "OPDOC", 12)[11] == "D":
            continue
        period = period_of(r["OPDATE"].decode("ascii"))
        amount, vamount, qty = number(r, "OPSUM"), number(r, "OPVSUM"), number(r, "OPQTY")
        currency = text(r, "OPVAL", 3).strip().rjust(3)
        for column, subk, sign in (("OPDEBIT", "OPDSUBK", 1), ("OPCREDIT", "OPCSUBK", -1)):
            acc, sub = split_side(text(r, column, 15))
            has_qty, has_cur, kind = journal_rules(lines, acc, sub)
            c = currency if has_cur else BLANK3
            v = vamount if has_cur else ZERO
            q = qty if has_qty else ZERO
            x = text(r, subk, 20)
            if kind == "     " or x[:5] != kind:
                x = BLANK20
            sums = increments[period][(acc, sub, c, x)]
            sums[0] += sign * amount
            sums[1] += sign * v
            sums[2] += sign * q
    return increments


def read_totals(directory):
    by_period = defaultdict(list)
    for r in table(directory, "ZEBTOT"):
        kind = text(r, "TOTKIND", 1)
        balance = number(r, "TOTSUM1") + number(r, "TOTSUM2") - number(r, "TOTSUM3")
        if kind == "K":
            balance /= 10
        by_period[text(r, "TOTPER", 5)].append(
            (kind, text(r, "TOTACC", 3), text(r, "TOTSUBAC", 3), text(r, "TOTVAL", 3),
             text(r, "TOTSUBK", 20), balance))
    return by_period


def balances_from_totals(records, lines):
    """The balance work table after both phases: list of [key, M, V, Q, mark]."""
    work = []
    where = {}

    def find_or_add(key):
        if key not in where:
            where[key] = len(work)
            work.append([key, ZERO, ZERO, ZERO, 0])
        return work[where[key]]

    for kind, acc, sub, cur, subk, balance in records:
        qty_flag, cur_flag, k = lines.get((acc, sub), (False, False, "     "))
        if kind == "K" and not qty_flag:
            continue
        if cur.strip() and not cur_flag:
            continue
        if has_object(subk) and subk[:5] != k:
            continue
        m = v = q = ZERO
        if kind == "K":
            q = balance
        elif kind in ("C", "V"):
            v = balance
        else:
            m = balance
        if m == 0 and v == 0 and q == 0:
            continue
        record = find_or_add((acc, sub, cur, subk))
        record[1] += m
        record[2] += v
        record[3] += q

    def subtract_from_ancestors(record):
        (acc, sub, cur, subk), m, v, q = record[0], record[1], record[2], record[3]
        subs = [sub] + ([BLANK3] if sub[0] != " " else [])
        curs = [cur] + ([BLANK3] if cur.strip() else [])
        y = subk
        while True:
            for s in subs:
                for c in curs:
                    _, cur_flag, k = lines.get((acc, s), (False, False, "     "))
                    if (c.strip() and not cur_flag) or (has_object(y) and y[:5] != k):
                        continue
                    key = (acc, s, c, y)
                    if key == record[0]:
                        continue
                    target = find_or_add(key)
                    target[1] -= m
                    if c.strip():
                        target[2] -= v
                    if has_object(y):
                        target[3] -= q
            if not has_object(y):
                break
            y = BLANK20 if level(y) == 1 else parent(y)

    counter = 1
    for g in (3, 2, 1, 0):
        for h in (1, 0):
            for n in (1, 0):
                i = 0
                while i < len(work):
                    record = work[i]
                    i += 1
                    (acc, sub, cur, subk) = record[0]
                    if record[4] != 0:
                        continue
                    if n == 1 and (sub == "" or sub[0] == " "):
                        continue
                    if h == 1 and not cur.strip():
                        continue
                    if g > 0 and (not has_object(subk) or level(subk) != g):
                        continue
                    if record[1] != 0 or record[2] != 0 or record[3] != 0:
                        subtract_from_ancestors(record)
                    record[4] = counter
                counter += 1
    return work


def next_period(period):
    year, quarter = int(period[:4]), int(period[4])
    return "%04d%d" % (year + 1, 1) if quarter == 4 else "%04d%d" % (year, quarter + 1)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: check_rollup_balances.py DIRECTORY")
    directory = sys.argv[1]
    lines = read_chart_lines(directory)
    increments = journal_increments(directory, lines)
    totals = read_totals(directory)
    if not totals:
        print("no totals")
        return 0 if not increments else 1
    first, last = min(totals), max(totals)
    journal = defaultdict(lambda: [ZERO, ZERO, ZERO])
    mismatches = []
    compared = 0
    period = first
    while period <= last:
        for key, sums in increments.get(period, {}).items():
            for i in range(3):
                journal[key][i] += sums[i]
        from_journal = {k: tuple(s) for k, s in journal.items() if any(s)}
        from_totals = {}
        for key, m, v, q, _ in balances_from_totals(totals.get(period, []), lines):
            if m or v or q:
                from_totals[key] = (m, v, q)
        for key in sorted(set(from_journal) | set(from_totals)):
            compared += 1
            a, b = from_journal.get(key), from_totals.get(key)
            if a != b:
                mismatches.append("%s %r: journal %s, totals %s" % (period, key, a, b))
        period = next_period(period)
    print("quarters %s to %s; balances compared: %d; mismatches: %d" %
          (first, last, compared, len(mismatches)))
    for line in mismatches[:20]:
        print(line)
    return 1 if mismatches or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
