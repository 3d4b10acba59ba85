#!/usr/bin/python3
"""Independent check of a roll-up report: reads zebwrap-report.csv (the csv
module) and the new base's journal (dbfread, no project code) and checks
that the report's trial balance is the new base's: every row's debit and
credit after denomination (money, currency amount, quantity) equals the
opening-balance operations written for it, the totals of every account and
the overall total equal the sums of those operations, the rounding
difference with the operation that books it, and the count of
opening-balance operations written. With --old and --date it also checks
every row's debit and credit before denomination (money and currency
amount) and every account's totals before denomination against the
balances of the old base's journal, computed by check_rollup.py's reader.

Usage: check_report.py --new DIR --account 00 [--old DIR --date DD.MM.YYYY]
Prints a summary line and exits 0 when everything agrees, 1 otherwise.
"""

import argparse
import collections
import csv
import datetime
import decimal
import os
import sys

from dbfread import DBF

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rollup"))
import check_rollup  # noqa: E402

D = decimal.Decimal
OPENING_TEXT = "Авт. Входящий остаток на "


def find_file(directory, name):
    for entry in sorted(os.listdir(directory)):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def number(raw):
    raw = raw.strip()
    return D(raw.decode("ascii")) if raw else D(0)


def side_pair(side):
    if "." in side:
        at = side.index(".")
        return side[:at][:3].strip(), side[at + 1:][:3].strip()
    return side[:3].strip(), ""


def subconto_text(raw):
    """The report's form of a subconto code: its 5-character parts, trimmed,
    the filled ones between "/"."""
    raw = raw.ljust(20)
    return "/".join(p.strip() for p in (raw[i:i + 5] for i in range(0, 20, 5)) if p.strip())


def report_number(text):
    """A number of the report: digits with a decimal comma, never a point."""
    if "." in text:
        raise ValueError("a number with a point: %r" % text)
    return D(text.replace(",", "."))


def read_report(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    tables = [[]]
    for row in rows:
        if row:
            tables[-1].append(row)
        elif tables[-1]:
            tables.append([])
    facts = {row[0]: row[1] for row in tables[0][1:]}
    balances = [dict(zip(tables[1][0], row)) for row in tables[1][1:]]
    totals = [dict(zip(tables[2][0], row)) for row in tables[2][1:]]
    return facts, balances, totals


SIDES = ("дебет", "кредит")


def parts(values):
    """[amount, currency amount, quantity] split into the debit part (the
    positive ones) and the credit part (the negative ones made positive)."""
    return ([max(v, D(0)) for v in values], [max(-v, D(0)) for v in values])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--new", required=True)
    parser.add_argument("--account", required=True)
    parser.add_argument("--old")
    parser.add_argument("--date")
    args = parser.parse_args()
    opening = side_pair(args.account)
    facts, balances, totals = read_report(os.path.join(args.new, "zebwrap-report.csv"))

    # The side of every opening-balance operation that is not the
    # opening-balance account without subconto: [debit part, credit part],
    # each [amount, currency amount, quantity].
    written = collections.defaultdict(lambda: [[D(0)] * 3, [D(0)] * 3])
    by_account = collections.defaultdict(lambda: [D(0), D(0)])
    count = 0
    difference = None
    against_itself = D(0)
    for row in DBF(find_file(args.new, "zeboper.dbf"), raw=True, encoding="cp866"):
        text = row["OPTEXT"].decode("cp866")
        if not text.startswith(OPENING_TEXT):
            continue
        count += 1
        amount = number(row["OPSUM"])
        debit = side_pair(row["OPDEBIT"].decode("cp866"))
        credit = side_pair(row["OPCREDIT"].decode("cp866"))
        if text.rstrip().endswith(" Разн."):
            difference = amount if debit == opening else -amount
            continue
        dsub = row["OPDSUBK"].decode("cp866")
        csub = row["OPCSUBK"].decode("cp866")
        currency = row["OPVAL"].decode("cp866").strip()
        values = [amount, number(row["OPVSUM"]), number(row["OPQTY"])]
        if credit == opening and not csub.strip() and not (debit == opening and not dsub.strip()):
            key, side = (debit, subconto_text(dsub), currency), 0
        elif debit == opening and not dsub.strip() and not (credit == opening and not csub.strip()):
            key, side = (credit, subconto_text(csub), currency), 1
        else:
            against_itself += amount
            continue
        for i in range(3):
            written[key][side][i] += values[i]
        by_account[key[0][0]][side] += amount

    old = None
    if args.old and args.date:
        day, month, year = (int(p) for p in args.date.split("."))
        rollup = datetime.date(year, month, day).strftime("%Y%m%d")
        chart = check_rollup.Chart(check_rollup.read_table(args.old, "ZEBACC.DBF"))
        old = collections.defaultdict(lambda: [D(0)] * 3)
        for (account, subaccount, currency, subconto), sums in check_rollup.journal_balances(
                check_rollup.read_table(args.old, "ZEBOPER.DBF"), chart, rollup).items():
            key = ((account.strip(), subaccount.strip()), subconto_text(subconto),
                   currency.strip())
            for i in range(3):
                old[key][i] += sums[i]
    old_by_account = collections.defaultdict(lambda: [D(0), D(0)])

    problems = []
    itself = D(0)
    for row in balances:
        key = ((row["Счет"], row["Субсчет"]), row["Субконто"], row["Валюта"])
        after = [[report_number(row["Дебет после деноминации"]),
                  report_number(row["Валютная сумма дебет после"]),
                  report_number(row["Количество дебет"])],
                 [report_number(row["Кредит после деноминации"]),
                  report_number(row["Валютная сумма кредит после"]),
                  report_number(row["Количество кредит"])]]
        before = [[report_number(row["Дебет до деноминации"]),
                   report_number(row["Валютная сумма дебет до"])],
                  [report_number(row["Кредит до деноминации"]),
                   report_number(row["Валютная сумма кредит до"])]]
        if old is not None:
            debit, credit = parts(old.pop(key, [D(0)] * 3))
            if before != [debit[:2], credit[:2]]:
                problems.append("%s before: report %s, old journal %s" %
                                (key, before, [debit[:2], credit[:2]]))
            old_by_account[key[0][0]][0] += debit[0]
            old_by_account[key[0][0]][1] += credit[0]
        if key[0] == opening and not key[1]:
            # Posted against itself: the journal cannot tell its side.
            itself += after[0][0] + after[1][0]
            continue
        got = written.pop(key, [[D(0)] * 3, [D(0)] * 3])
        if after != got:
            problems.append("%s after: report %s, base %s" % (key, after, got))
    for key, got in written.items():
        if any(any(side) for side in got):
            problems.append("%s: in the base only, %s" % (key, got))
    if old is not None:
        for key, sums in old.items():
            if any(sums):
                problems.append("%s: in the old journal only, %s" % (key, sums))
    if itself != against_itself:
        problems.append("opening account against itself: report %s, base %s" %
                        (itself, against_itself))

    overall = [D(0)] * 4
    for row in totals:
        figures = [report_number(row[name]) for name in (
            "Дебет до деноминации", "Кредит до деноминации", "Дебет после деноминации",
            "Кредит после деноминации")]
        account = row["Итоги по счету"]
        if account == "Итого":
            if figures != overall:
                problems.append("overall total: report %s, accounts %s" % (figures, overall))
            continue
        overall = [a + b for a, b in zip(overall, figures)]
        if (account, "") != opening and figures[2:] != by_account.pop(account, [D(0), D(0)]):
            problems.append("account %s total after: report %s, base %s" %
                            (account, figures[2:], by_account.get(account)))
        if old is not None and figures[:2] != old_by_account.pop(account, [D(0), D(0)]):
            problems.append("account %s total before: report %s, old journal %s" %
                            (account, figures[:2], old_by_account.get(account)))
    for account, got in by_account.items():
        if (account, "") != opening and any(got):
            problems.append("account %s: in the base only, %s" % (account, got))
    if [report_number(facts["Дебет после деноминации"]),
            report_number(facts["Кредит после деноминации"])] != overall[2:]:
        problems.append("totals: report %s and %s, rows %s" % (
            facts["Дебет после деноминации"], facts["Кредит после деноминации"], overall[2:]))
    if int(facts["Проводок входящих остатков записано"]) != count:
        problems.append("written: report %s, base %d" %
                        (facts["Проводок входящих остатков записано"], count))
    reported = report_number(facts["Разница округления"])
    if (difference or D(0)) != reported:
        problems.append("difference: report %s, base %s" % (reported, difference))
    if (difference is not None) != ("Проводка разницы" in facts):
        problems.append("the difference operation is not named as the base holds it")
    for problem in problems[:20]:
        print(problem)
    print("report: %d balances, %d accounts, %d operations written, difference %s, before "
          "denomination %s, %d problems" % (len(balances), len(totals) - 1, count, reported,
                                           "checked" if old is not None else "not checked",
                                           len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
