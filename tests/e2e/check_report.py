#!/usr/bin/python3
"""Independent check of a roll-up report: reads zebwrap-report.csv (the
csv module) and the new base's journal (dbfread, no project code) and checks
that the report's figures are the new base's: the balance after
denomination of every balance row equals the opening-balance operations
written for it, the totals of debit and credit balances after denomination,
the rounding difference with the operation that books it, and the count of
opening-balance operations written.

Usage: check_report.py --new DIR --account 00
Prints a summary line and exits 0 when everything agrees, 1 otherwise.
"""

import argparse
import collections
import csv
import decimal
import os
import sys

from dbfread import DBF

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


def report_number(text):
    return D(text.replace(",", ".")) if text not in ("", "—") else None


def read_report(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    facts = {}
    at = 0
    while at < len(rows) and rows[at]:
        if len(rows[at]) == 2:
            facts[rows[at][0]] = rows[at][1]
        at += 1
    header = rows[at + 1]
    balances = [dict(zip(header, row)) for row in rows[at + 2:] if row]
    return facts, balances


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--new", required=True)
    parser.add_argument("--account", required=True)
    args = parser.parse_args()
    opening = side_pair(args.account)
    facts, balances = read_report(os.path.join(args.new, "zebwrap-report.csv"))

    # The balance side of every opening-balance operation: the side that is
    # not the opening-balance account without subconto.
    carried = collections.defaultdict(lambda: [D(0), D(0), D(0)])
    written = 0
    difference = None
    debit_total = credit_total = D(0)
    ambiguous = 0
    for row in DBF(find_file(args.new, "zeboper.dbf"), raw=True, encoding="cp866"):
        text = row["OPTEXT"].decode("cp866")
        if not text.startswith(OPENING_TEXT):
            continue
        written += 1
        amount = number(row["OPSUM"])
        debit = side_pair(row["OPDEBIT"].decode("cp866"))
        credit = side_pair(row["OPCREDIT"].decode("cp866"))
        if text.rstrip().endswith(" Разн."):
            difference = amount if debit == opening else -amount
            continue
        dsub = row["OPDSUBK"].decode("cp866").strip()
        csub = row["OPCSUBK"].decode("cp866").strip()
        currency = row["OPVAL"].decode("cp866").strip()
        values = [amount, number(row["OPVSUM"]), number(row["OPQTY"])]
        if credit == opening and not csub and not (debit == opening and not dsub):
            key, sign = (debit, dsub, currency), 1
        elif debit == opening and not dsub and not (credit == opening and not csub):
            key, sign = (credit, csub, currency), -1
        else:
            ambiguous += 1
            continue
        for i in range(3):
            carried[key][i] += sign * values[i]

    problems = []
    for row in balances:
        key = ((row["Счет"], row["Субсчет"]), row["Субконто"], row["Валюта"])
        want = [report_number(row["Сумма после"]), report_number(row["Валютная сумма после"]),
                report_number(row["Количество"])]
        if want[0] > 0:
            debit_total += want[0]
        else:
            credit_total -= want[0]
        if key[0] == opening and not key[1]:
            continue  # posted against itself: the journal cannot tell its sign
        got = carried.pop(key, [D(0), D(0), D(0)])
        if want != got:
            problems.append("%s: report %s, base %s" % (key, want, got))
    for key, got in carried.items():
        if any(got):
            problems.append("%s: in the base only, %s" % (key, got))
    if report_number(facts["Дебетовые остатки после деноминации"]) != debit_total or \
            report_number(facts["Кредитовые остатки после деноминации"]) != credit_total:
        problems.append("totals: report %s and %s, rows %s and %s" % (
            facts["Дебетовые остатки после деноминации"],
            facts["Кредитовые остатки после деноминации"], debit_total, credit_total))
    if int(facts["Проводок входящих остатков записано"]) != written:
        problems.append("written: report %s, base %d" % (facts["Проводок входящих остатков записано"], written))
    reported = report_number(facts["Разница округления"])
    if (difference or D(0)) != reported:
        problems.append("difference: report %s, base %s" % (reported, difference))
    if (difference is not None) != ("Проводка разницы" in facts):
        problems.append("the difference operation is not named as the base holds it")
    for problem in problems[:20]:
        print(problem)
    print("report: %d balances, %d operations written, difference %s, %d against the opening "
          "account itself, %d problems" % (len(balances), written, reported, ambiguous,
                                            len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
