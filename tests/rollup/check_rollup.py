#!/usr/bin/python3
"""Independent check of a finished roll-up, written against the DBF files
only: it reads the old and the new information base with dbfread and uses no
code of the project.

From the old base's journal it computes the balance of every account,
subaccount, currency and subconto before the roll-up date (the rules of the
chart of accounts: quantity and currency flags, the subaccount's fall-back to
its account, subconto kinds), denominates them as the job does, and checks
that the new base's opening-balance operations carry exactly those balances,
entry by entry of double-entry bookkeeping (each balance on its own side and
the opening-balance account on the other, plus the difference operation,
which is there, once, exactly when a difference is due).
Every opening-balance operation (the difference operation too) must be dated
the balance date, carry no negative amount, currency amount or quantity, be
in journal "ДН" and number series "5", take its number from a run that
continues without a gap after the operations of that date and series already
in the new base (line number 0), and carry the status its date, journal code
and the new base's system record give. It also checks that every operation
of the old journal dated on or after the
roll-up date is in the new journal unchanged, that no other operation dated
before the roll-up date is left, and, with a divisor, that the prices of the
listed subconto kinds and the values of the listed subconto parameters are
divided and rounded, and all others are as they were.

Prints a summary line and exits 0 when everything agrees, 1 otherwise.
"""

import argparse
import collections
import datetime
import decimal
import os
import sys

from dbfread import DBF

D = decimal.Decimal
CENT = D("0.01")
OPENING_TEXT = "Авт. Входящий остаток на "
OPENING_JOURNAL = "ДН"
OPENING_SERIES = "5"
BLANK_SUBCONTO = " " * 20


def find_file(directory, name):
    """The file of `directory` named `name` without regard to case."""
    for entry in sorted(os.listdir(directory)):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def read_table(directory, name):
    path = find_file(directory, name)
    if path is None:
        return []
    return list(DBF(path, raw=True, encoding="cp866", ignore_missing_memofile=True))


def text(raw):
    return raw.decode("cp866")


def number(raw):
    raw = raw.strip()
    return D(raw.decode("ascii")) if raw else D(0)


def code3(raw):
    """A 3-character code as stored (left-aligned, blank-padded)."""
    return text(raw)[:3].ljust(3)


def side_pair(side):
    """Account and subaccount of an operation side text: before and after the
    first point, each at most 3 characters, blank-padded."""
    if "." in side:
        at = side.index(".")
        return side[:at][:3].ljust(3), side[at + 1:][:3].ljust(3)
    return side[:3].ljust(3), "   "


class Chart:
    def __init__(self, rows):
        self.accounts = {}
        for row in rows:
            key = (code3(row["ACC"]), code3(row["SUBACC"]))
            flags = text(row["ACCFLAGS"]).ljust(2)
            self.accounts[key] = {
                "qty": text(row["ACCQTY"])[:1] == "+",
                "cur": flags[0] == "+",
                "kind": text(row["ACCSUBK"]).ljust(5)[:5],
                "text": text(row["ACCNAME"]),
            }

    def get(self, account, subaccount):
        return self.accounts.get((account, subaccount))

    def side_rules(self, account, subaccount):
        """Quantity flag, currency flag and subconto kind of an entry side."""
        own = self.get(account, subaccount)
        qty = own["qty"] if own else False
        cur = own["cur"] if own else False
        kind = own["kind"] if own else " " * 5
        if subaccount[0] != " ":
            parent = self.get(account, "   ")
            if parent:
                qty = qty or parent["qty"]
                cur = cur or parent["cur"]
                if kind == " " * 5:
                    kind = parent["kind"]
        return qty, cur, kind


def operation_kind(row):
    doc = text(row["OPDOC"])
    return doc[11] if len(doc) > 11 else " "


def date_text(raw):
    """A date column's YYYYMMDD text; empty for the empty date."""
    raw = raw.strip()
    return raw.decode("ascii") if raw else ""


def operation_date(row):
    return date_text(row["OPDATE"])


def journal_balances(operations, chart, rollup, start=""):
    """(account, subaccount, currency, subconto) -> [amount, currency amount,
    quantity] of every entry dated before the roll-up date (and, with
    `start`, not before that date)."""
    balances = collections.defaultdict(lambda: [D(0), D(0), D(0)])
    for row in operations:
        if operation_kind(row) == "D" or operation_date(row) >= rollup:
            continue
        if start and operation_date(row) < start:
            continue
        amount, vamount, qty = number(row["OPSUM"]), number(row["OPVSUM"]), number(row["OPQTY"])
        currency = text(row["OPVAL"]).ljust(3)[:3]
        for side, subconto, sign in (("OPDEBIT", "OPDSUBK", 1), ("OPCREDIT", "OPCSUBK", -1)):
            account, subaccount = side_pair(text(row[side]))
            x = text(row[subconto]).ljust(20)
            has_qty, has_cur, kind = chart.side_rules(account, subaccount)
            c, v, q = currency, vamount, qty
            if not has_cur:
                c, v = "   ", D(0)
            if not has_qty:
                q = D(0)
            if kind == " " * 5 or x[:5] != kind:
                x = BLANK_SUBCONTO
            b = balances[(account, subaccount, c, x)]
            b[0] += sign * amount
            b[1] += sign * v
            b[2] += sign * q
    return balances


def round2(value):
    return value.quantize(CENT, rounding=decimal.ROUND_HALF_UP)


def list_holds(entries, entry):
    return ("," + entry + ",") in entries


def expected_postings(balances, chart, args):
    """Net (amount, currency amount, quantity) per side key that the opening
    operations must carry, and the difference."""
    divisor = D(args.divisor or 0)
    nodenom = "," + args.no_denominate.replace(" ", "") + "," if args.no_denominate.strip() else ""
    opening = side_pair(args.account)
    difference_pair = side_pair(args.difference_account)
    base_currency = args.base_currency.strip()[:3].rjust(3)
    net = collections.defaultdict(lambda: [D(0), D(0), D(0)])
    difference = D(0)
    for (account, subaccount, currency, x), (m, v, q) in balances.items():
        if divisor != 0:
            denominate = not (
                nodenom and (list_holds(nodenom, account.strip()) or
                             (subaccount[0] != " " and
                              list_holds(nodenom, account.strip() + "." + subaccount.strip()))))
            if denominate:
                m0 = m
                m = round2(m / divisor)
                if m == 0 and m0 != 0 and x[5:].strip():
                    own = chart.get(account, subaccount)
                    if own and own["qty"]:
                        m = D("-0.01") if q < 0 else CENT
                if currency == base_currency:
                    v = round2(v / divisor)
                top = chart.get(account, "   ")
                if not (top and "*" in top["text"]):
                    difference += m
        m, v = round2(m), round2(v)
        if m == 0 and v == 0 and q == 0:
            continue
        for key, sign in (((account, subaccount, currency, x), 1),
                          ((opening[0], opening[1], currency, BLANK_SUBCONTO), -1)):
            net[key][0] += sign * m
            net[key][1] += sign * v
            net[key][2] += sign * q
    difference = round2(difference)
    if difference != 0 and (difference_pair[0].strip() or difference_pair[1].strip()):
        net[(opening[0], opening[1], "   ", BLANK_SUBCONTO)][0] += difference
        net[(difference_pair[0], difference_pair[1], "   ", BLANK_SUBCONTO)][0] -= difference
    return net, difference


def carried_balances(net, chart):
    """The balances a journal made of the opening postings `net` gives: each
    key read through the chart's rules again, as the next roll-up reads it."""
    balances = collections.defaultdict(lambda: [D(0), D(0), D(0)])
    for (account, subaccount, currency, x), (m, v, q) in net.items():
        has_qty, has_cur, kind = chart.side_rules(account, subaccount)
        if not has_cur:
            currency, v = "   ", D(0)
        if not has_qty:
            q = D(0)
        if kind == " " * 5 or x[:5] != kind:
            x = BLANK_SUBCONTO
        b = balances[(account, subaccount, currency, x)]
        b[0] += m
        b[1] += v
        b[2] += q
    return balances


def chained_balances(operations, chart, earlier, rollup, args):
    """Balances before `rollup` of a base that was rolled up, year after year,
    at the dates and with the divisors of `earlier` ("DD.MM.YYYY[:DIVISOR]"
    each, in order) from the base whose journal is `operations`: every step
    starts from the opening postings of the step before it and adds the
    original journal's operations from that step's date on."""
    balances = collections.defaultdict(lambda: [D(0), D(0), D(0)])
    start = ""
    for step in earlier:
        date, _, divisor = step.partition(":")
        day, month, year = (int(p) for p in date.split("."))
        until = datetime.date(year, month, day).strftime("%Y%m%d")
        for key, sums in journal_balances(operations, chart, until, start).items():
            for i in range(3):
                balances[key][i] += sums[i]
        step_args = argparse.Namespace(**vars(args))
        step_args.divisor = divisor or "0"
        net, _ = expected_postings(balances, chart, step_args)
        balances = carried_balances(net, chart)
        start = until
    for key, sums in journal_balances(operations, chart, rollup, start).items():
        for i in range(3):
            balances[key][i] += sums[i]
    return balances


def check_difference_bound(balances, chart, args, difference, failures):
    """With a divisor, the accounts outside the difference ("*" in the chart)
    are the only ones without a counterpart: the others' balances add up to
    zero, so the difference is what rounding gives, at most half a kopeck
    per denominated balance (a kopeck where a zero amount with a quantity is
    written as one)."""
    divisor = D(args.divisor or 0)
    if divisor == 0:
        return
    total = D(0)
    bound = D(0)
    for (account, subaccount, currency, x), (m, v, q) in balances.items():
        top = chart.get(account, "   ")
        if top and "*" in top["text"] or m == 0:
            continue
        total += m
        own = chart.get(account, subaccount)
        forced = x[5:].strip() and own and own["qty"] and round2(m / divisor) == 0
        bound += CENT if forced else D("0.005")
    if total != 0:
        failures.append("balances of the accounts in the difference add up to %s, not 0" % total)
    if abs(difference) > bound:
        failures.append("difference %s exceeds the rounding bound %s" % (difference, bound))


def actual_postings(operations, opening_text):
    """Net sums per side key of the opening operations, their count, the sum
    of the difference operations and how many there are."""
    net = collections.defaultdict(lambda: [D(0), D(0), D(0)])
    count = 0
    difference = D(0)
    difference_operations = 0
    for row in operations:
        if not text(row["OPTEXT"]).startswith(opening_text):
            continue
        count += 1
        amount, vamount, qty = number(row["OPSUM"]), number(row["OPVSUM"]), number(row["OPQTY"])
        currency = text(row["OPVAL"]).ljust(3)[:3]
        if text(row["OPTEXT"]).rstrip().endswith(" Разн."):
            difference += amount
            difference_operations += 1
        for side, subconto, sign in (("OPDEBIT", "OPDSUBK", 1), ("OPCREDIT", "OPCSUBK", -1)):
            account, subaccount = side_pair(text(row[side]))
            key = (account, subaccount, currency, text(row[subconto]).ljust(20))
            net[key][0] += sign * amount
            net[key][1] += sign * vamount
            net[key][2] += sign * qty
    return net, count, difference, difference_operations


def integer(raw):
    raw = raw.strip()
    return int(raw.decode("ascii")) if raw else 0


class JournalView:
    """What the status of an operation depends on: the visible interval of
    the journal and the journal filter of the system record (ZEBSYS0)."""

    def __init__(self, rows):
        row = rows[0] if rows else None
        self.first = date_text(row["SYSJFROM"]) if row else ""
        self.last = date_text(row["SYSJTO"]) if row else ""
        self.mode = integer(row["SYSJFMOD"]) if row else 0
        self.filter_list = text(row["SYSJFLST"]) if row else ""

    def status(self, date, journal, mark, kind):
        if mark != 0 and kind != "D":
            return "H~~"
        letter = "O" if self.first <= date <= self.last else "C"
        if self.mode == 0:
            return letter + "~~"
        if self.mode == 1 or list_holds(self.filter_list, journal.strip()):
            return letter + journal
        return letter + "~~"


def check_opening_operations(operations, opening_text, balance_date, view, failures):
    """The fields every opening-balance operation shares: date, signs of the
    sums, journal, series, numbering and status. Returns their count."""
    opening, others = [], []
    for row in operations:
        (opening if text(row["OPTEXT"]).startswith(opening_text) else others).append(row)
    for row in opening:
        number_text = "operation %s %r" % (integer(row["OPNUM"]), text(row["OPTEXT"]).rstrip())
        date = operation_date(row)
        if date != balance_date:
            failures.append("%s: dated %r, not the balance date %s" % (number_text, date, balance_date))
        for column in ("OPSUM", "OPVSUM", "OPQTY"):
            if number(row[column]) < 0:
                failures.append("%s: negative %s %s" % (number_text, column, number(row[column])))
        journal = text(row["OPJOUR"]).ljust(2)[:2]
        if journal != OPENING_JOURNAL:
            failures.append("%s: journal %r, not %r" % (number_text, journal, OPENING_JOURNAL))
        series = text(row["OPSER"]).ljust(1)[:1]
        if series != OPENING_SERIES:
            failures.append("%s: series %r, not %r" % (number_text, series, OPENING_SERIES))
        if integer(row["OPLINE"]) != 0:
            failures.append("%s: line number %d, not 0" % (number_text, integer(row["OPLINE"])))
        expected = view.status(date, journal, integer(row["OPMARK"]), operation_kind(row))
        status = text(row["OPSTATUS"]).ljust(3)[:3]
        if status != expected:
            failures.append("%s: status %r, expected %r" % (number_text, status, expected))
    # The numbers continue those of the balance date and series already there.
    before = max((integer(r["OPNUM"]) for r in others
                  if operation_date(r) == balance_date and
                  text(r["OPSER"]).ljust(1)[:1] == OPENING_SERIES), default=0)
    numbers = sorted(integer(r["OPNUM"]) for r in opening)
    wanted = list(range(before + 1, before + 1 + len(opening)))
    if numbers != wanted:
        failures.append("opening operations numbered %s, expected %d to %d without a gap" %
                        (compact_numbers(numbers), before + 1, before + len(opening)))
    return len(opening)


def compact_numbers(numbers):
    """A list of numbers for a message: the first few, then how many more."""
    shown = ", ".join(str(n) for n in numbers[:8])
    return shown + (" and %d more" % (len(numbers) - 8) if len(numbers) > 8 else "")


def decimal_prefix(value):
    """The number at the start of a text: leading blanks, an optional sign,
    digits with an optional point and exponent; 0 when there is none."""
    import re
    match = re.match(r"\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)", value)
    return D(match.group(1)) if match else D(0)


def value_text(value, whole):
    """The text a denominated parameter value is written back as (trimmed)."""
    if abs(value) > D("1e60") or abs(value) < D("0.001"):
        return ""
    if whole:
        return "{:,}".format(value.quantize(D(1), rounding=decimal.ROUND_HALF_EVEN))
    return "%s" % value.quantize(CENT, rounding=decimal.ROUND_HALF_EVEN)


def check_prices(old_dir, new_dir, divisor, kinds, failures):
    listed = {k.strip() for k in kinds.split(",") if k.strip()}
    def prices(directory):
        return {text(r["SCKIND"]) + text(r["SCPARENT"]) + text(r["SCOBJ"]): number(r["SCPRICE"])
                for r in read_table(directory, "ZEBSUBK.DBF")}
    old, new = prices(old_dir), prices(new_dir)
    changed = 0
    for key, price in old.items():
        expected = price
        if divisor != 0 and price != 0 and key[:5].strip() in listed:
            expected = round2(price / divisor)
        changed += expected != price
        if new.get(key) != expected:
            failures.append("price of %r: expected %s, written %s" % (key, expected, new.get(key)))
    return changed


def check_parameters(old_dir, new_dir, divisor, entries, failures):
    listed = {e.replace(" ", "") for e in entries.split(",") if e.strip()}
    whole = text(read_table(new_dir, "ZEBSYS1.DBF")[0]["SETFLAGS"]).ljust(20)[1] == "*"
    def parameters(directory):
        return [(text(r["CONSNO"]), text(r["CONSNAME"]), text(r["CONSVAL"]))
                for r in read_table(directory, "ZEBCONS.DBF")
                if text(r["CONSTYPE"]) == "M" and text(r["CONSNAME"]).startswith("M")]
    old, new = parameters(old_dir), parameters(new_dir)
    if len(old) != len(new):
        failures.append("%d parameter constants in the old base, %d in the new" % (len(old), len(new)))
        return 0
    changed = 0
    for (no, name, value), (new_no, new_name, new_value) in zip(old, new):
        entry = name[1:6].strip() + "." + name.ljust(30)[26:30].strip()
        expected = value
        if divisor != 0 and entry in listed:
            expected = value_text(round2(decimal_prefix(value) / divisor), whole)
            changed += 1
        if (new_no, new_name, new_value.rstrip()) != (no, name, expected.rstrip()):
            failures.append("parameter %r: expected %r, written %r" % (name, expected, new_value))
    return changed


def non_zero(net):
    return {k: tuple(v) for k, v in net.items() if any(x != 0 for x in v)}


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--old", required=True, help="the existing base (as before the run)")
    parser.add_argument("--journal", help="base whose journal gives the balances (default --old)")
    parser.add_argument("--new", required=True)
    parser.add_argument("--date", required=True, help="roll-up date DD.MM.YYYY")
    parser.add_argument("--divisor", default="0")
    parser.add_argument("--base-currency", default="")
    parser.add_argument("--account", default="")
    parser.add_argument("--difference-account", default="")
    parser.add_argument("--no-denominate", default="")
    parser.add_argument("--prices", default="")
    parser.add_argument("--parameters", default="")
    parser.add_argument("--rolled-up-at", action="append", default=[],
                        metavar="DD.MM.YYYY[:DIVISOR]",
                        help="an earlier roll-up of the --journal base, in order; the balances "
                             "are recomputed through each of them")
    parser.add_argument("--difference-bound", action="store_true",
                        help="the difference is no more than rounding gives")
    args = parser.parse_args()

    day, month, year = (int(p) for p in args.date.split("."))
    rollup_date = datetime.date(year, month, day)
    balance_date = rollup_date - datetime.timedelta(days=1)
    rollup = rollup_date.strftime("%Y%m%d")
    opening_text = OPENING_TEXT + balance_date.strftime("%d.%m.%y")

    chart = Chart(read_table(args.old, "ZEBACC.DBF"))
    old_ops = read_table(args.old, "ZEBOPER.DBF")
    journal_ops = read_table(args.journal, "ZEBOPER.DBF") if args.journal else old_ops
    new_ops = read_table(args.new, "ZEBOPER.DBF")

    if args.rolled_up_at:
        balances = chained_balances(journal_ops, chart, args.rolled_up_at, rollup, args)
    else:
        balances = journal_balances(journal_ops, chart, rollup)
    expected, expected_difference = expected_postings(balances, chart, args)
    actual, written, actual_difference, difference_operations = actual_postings(new_ops,
                                                                                opening_text)
    expected, actual = non_zero(expected), non_zero(actual)

    failures = []
    for key in sorted(set(expected) | set(actual)):
        if expected.get(key) != actual.get(key):
            failures.append("balance %r: expected %r, written %r" %
                            (key, expected.get(key), actual.get(key)))

    fields = [f for f in old_ops[0].keys()] if old_ops else []
    def row_bytes(row):
        return tuple(row[f] for f in fields)
    later_old = collections.Counter(row_bytes(r) for r in old_ops if operation_date(r) >= rollup)
    later_new = collections.Counter(row_bytes(r) for r in new_ops if operation_date(r) >= rollup)
    if later_old != later_new:
        failures.append("operations on or after the roll-up date differ: %d in the old journal, "
                        "%d in the new, %d unmatched" %
                        (sum(later_old.values()), sum(later_new.values()),
                         sum((later_old - later_new).values()) + sum((later_new - later_old).values())))
    early = [r for r in new_ops if operation_date(r) < rollup and
             not text(r["OPTEXT"]).startswith(opening_text)]
    if early:
        failures.append("%d operations before the roll-up date are left" % len(early))

    check_opening_operations(new_ops, opening_text, balance_date.strftime("%Y%m%d"),
                             JournalView(read_table(args.new, "ZEBSYS0.DBF")), failures)

    divisor = D(args.divisor or 0)
    prices = check_prices(args.old, args.new, divisor, args.prices, failures)
    parameters = check_parameters(args.old, args.new, divisor, args.parameters, failures)
    print("balances %d, opening operations %d, difference %s, later operations %d, "
          "prices changed %d, parameters changed %d" %
          (len([b for b in balances.values() if any(x != 0 for x in b)]), written,
           actual_difference, sum(later_new.values()), prices, parameters))
    if expected_difference != 0 and actual_difference not in (expected_difference, -expected_difference):
        failures.append("difference: expected %s, written %s" % (expected_difference, actual_difference))
    # One difference operation when a difference is due and has an account to
    # go to, none otherwise: an operation of zero changes no balance, and
    # would pass the comparison of the sums.
    difference_pair = side_pair(args.difference_account)
    due = 1 if expected_difference != 0 and (difference_pair[0].strip() or
                                             difference_pair[1].strip()) else 0
    if difference_operations != due:
        failures.append("%d difference operations written, %d due (difference %s)" %
                        (difference_operations, due, expected_difference))
    if args.difference_bound and not args.no_denominate.strip():
        check_difference_bound(balances, chart, args, actual_difference, failures)
    for failure in failures[:20]:
        print("MISMATCH " + failure)
    if failures:
        print("%d mismatches" % len(failures))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
