#!/usr/bin/python3
"""The report's CSV as LibreOffice Calc reads it, in a Russian and in an
English locale: a small generated base is rolled up by the built program,
its zebwrap-report.csv is opened by LibreOffice Calc headless with the
import settings the README gives (UTF-8, ";" between fields, language
Russian, quoted fields as text) under a profile of each locale and saved as
a flat ODF spreadsheet (.fods), whose cells are read back. Every code (the
account, subaccount, currency and subconto columns) must be a text cell
with the CSV's text, so that 001 and 01 stay apart; every amount a number
cell with the CSV's value; the totals row the sum of the account totals.

Usage: csv_in_calc_test.py BIN_DIR
Exit status 0 when every check passed, 1 otherwise.
"""

import csv
import decimal
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

D = decimal.Decimal
NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}
# What the README tells the user to choose in the Text Import dialog:
# separator ";" (59), text delimiter '"' (34), UTF-8 (76), from line 1,
# standard column types, language Russian (1049), quoted fields as text.
IMPORT = "CSV:59,34,76,1,,1049,true,false"
CODES = ("Счет", "Субсчет", "Валюта", "Субконто")
AMOUNTS = ("Дебет до деноминации", "Кредит до деноминации", "Дебет после деноминации",
           "Кредит после деноминации", "Валютная сумма дебет до", "Валютная сумма кредит до",
           "Валютная сумма дебет после", "Валютная сумма кредит после", "Количество дебет",
           "Количество кредит")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def cell_attr(cell, space, name):
    return cell.get("{%s}%s" % (NS[space], name))


def read_sheet(path):
    """The rows of the first sheet: each a list of (type, value) cells."""
    root = ET.parse(path).getroot()
    sheet = root.find(".//table:table", NS)
    rows = []
    for row in sheet.findall("table:table-row", NS):
        cells = []
        for cell in row:
            repeat = int(cell_attr(cell, "table", "number-columns-repeated") or 1)
            kind = cell_attr(cell, "office", "value-type")
            if kind == "float":
                value = D(cell_attr(cell, "office", "value"))
            else:
                value = "\n".join("".join(p.itertext()) for p in cell.findall("text:p", NS))
            cells.extend([(kind, value)] * min(repeat, 64))
        repeat = int(cell_attr(row, "table", "number-rows-repeated") or 1)
        rows.extend([cells] * min(repeat, 4))
    return rows


def open_in_calc(csv_path, locale, work):
    """Converts the CSV with LibreOffice under a fresh profile of `locale`."""
    profile = os.path.join(work, "profile-" + locale)
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                '<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" '
                'oor:op="fuse"><value>%s</value></prop></item>\n'
                '<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" '
                'oor:op="fuse"><value>%s</value></prop></item>\n'
                '</oor:items>\n' % (locale, locale))
    out = os.path.join(work, "out-" + locale)
    env = dict(os.environ, HOME=profile, LANG=locale.replace("-", "_") + ".UTF-8")
    env.pop("LC_ALL", None)
    result = subprocess.run(
        ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
         "--infilter=" + IMPORT, "--convert-to", "fods", "--outdir", out, csv_path],
        capture_output=True, text=True, env=env, timeout=300)
    converted = os.path.join(out, os.path.splitext(os.path.basename(csv_path))[0] + ".fods")
    if not check(os.path.exists(converted), "%s: LibreOffice wrote no spreadsheet (%s)" %
                 (locale, result.stderr.strip()[-500:])):
        return None
    return read_sheet(converted)


def csv_number(text):
    return D(text.replace(",", "."))


def compare(locale, sheet, rows):
    """The sheet's cells against the CSV's fields, line by line."""
    header = None
    texts = numbers = 0
    totals = [D(0)] * 4
    for n, fields in enumerate(rows):
        cells = sheet[n] if n < len(sheet) else []
        if not fields:
            header = None
            continue
        if header is None:
            header = fields
            continue
        named = dict(zip(header, range(len(fields))))
        for name, at in named.items():
            kind, value = cells[at] if at < len(cells) else (None, "")
            if name in CODES and fields[at]:
                texts += 1
                check(kind == "string" and value == fields[at],
                      "%s: line %d, %s %r read as %s %r" % (locale, n + 1, name, fields[at],
                                                           kind, value))
            elif name in AMOUNTS or name.endswith("деноминации"):
                numbers += 1
                check(kind == "float" and value == csv_number(fields[at]),
                      "%s: line %d, %s %r read as %s %r" % (locale, n + 1, name, fields[at],
                                                           kind, value))
        if "Итоги по счету" in named:
            figures = [cells[named[name]][1] for name in header[2:6]]
            if fields[0] == "Итого":
                check(figures == totals, "%s: total %s, the accounts add up to %s" %
                      (locale, figures, totals))
            else:
                totals = [a + b for a, b in zip(totals, figures)]
    check(texts > 100 and numbers > 1000,
          "%s: only %d code and %d amount cells read" % (locale, texts, numbers))
    return texts, numbers


def main():
    bin_dir = sys.argv[1]
    if shutil.which("soffice") is None:
        print("FAILED: no soffice; scripts/setup installs libreoffice-calc-nogui")
        return 1
    work = tempfile.mkdtemp(prefix="zeb_calc_")
    try:
        subprocess.run([os.path.join(bin_dir, "zebwrap-sample"), "--dir",
                        os.path.join(work, "old"), "--operations", "3000", "--seed", "5"],
                       check=True, stdout=subprocess.DEVNULL)
        new = os.path.join(work, "new")
        subprocess.run([os.path.join(bin_dir, "zebwrap"), "--batch", "--yes", "--path-from",
                        os.path.join(work, "old"), "--path-to", new, "--date", "01.07.1999",
                        "--divisor", "1000", "--account", "00", "--difference-account", "91",
                        "--base-currency", "840", "--no-denominate", "", "--prices", "",
                        "--parameters", ""], check=True, stderr=subprocess.DEVNULL)
        csv_path = os.path.join(new, "zebwrap-report.csv")
        with open(csv_path, encoding="utf-8-sig", newline="") as f:
            rows = list(csv.reader(f, delimiter=";"))
        codes = {r[0] for r in rows if len(r) > 10}
        check({"00", "001", "01"} <= codes, "the report lacks the accounts 00, 001 and 01")
        for locale in ("ru-RU", "en-US"):
            sheet = open_in_calc(csv_path, locale, work)
            if sheet is not None:
                texts, numbers = compare(locale, sheet, rows)
                print("%s: %d code cells read as texts, %d amount cells as numbers" %
                      (locale, texts, numbers))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures[:20]:
        print("FAIL  " + failure)
    print("FAILED: %d checks" % len(failures) if failures else "OK")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
