#!/usr/bin/python3
"""Lists an information base as independent readers see it, for comparing
the bases two builds of the program write.

Every table (.dbf, in name order, case ignored): "TABLE name", its columns as
name:type, then every live record in file order and every record marked
deleted (prefixed "*"), one a line, the fields separated by "|". Character
fields lose their trailing blanks, numeric fields are written as their
decimal value (so a column of another width or scale lists the same), dates
as stored. The creation stamp of the opening-balance operations that the job
writes (the clock at the time of the run) is listed as "<stamp>".

Every index (.cdx, in name order): "INDEX name", then every tag as the Perl
XBase module walks it (list_tags.pl): record numbers and keys in index order.

Records are read with python3-dbfread only; keys with Perl XBase only.

Usage: list_base.py DIR [OUTPUT]   (OUTPUT ending in .gz is written gzipped)
       list_base.py --compare EXPECTED DIR
The second form lists DIR and compares the listing with EXPECTED (plain or
.gz): on any difference it prints the first differing lines of each table
and index and exits with status 1.
"""
import decimal
import gzip
import os
import subprocess
import sys

from dbfread import DBF

HERE = os.path.dirname(os.path.abspath(__file__))
OPENING_TEXT = "Авт. Входящий остаток на "


def field_text(field, raw):
    if field.type in "NF":
        text = raw.strip().decode("ascii")
        if not text:
            return ""
        return format(decimal.Decimal(text).normalize(), "f")
    if field.type == "C":
        return raw.decode("cp866").rstrip(" ")
    return raw.decode("latin-1")


def list_table(path, out):
    table = DBF(path, raw=True, load=False, encoding="cp866", char_decode_errors="strict",
                ignore_missing_memofile=True)
    out.append("TABLE " + os.path.basename(path).upper())
    out.append(" ".join("%s:%s" % (f.name, f.type) for f in table.fields))
    is_journal = os.path.basename(path).upper() == "ZEBOPER.DBF"
    for mark, records in (("", table), ("*", table.deleted)):
        for record in records:
            values = {f.name: field_text(f, record[f.name]) for f in table.fields}
            if is_journal and values["OPTEXT"].startswith(OPENING_TEXT):
                values["OPSTAMP"] = "<stamp>"
            out.append(mark + "|".join(values[f.name] for f in table.fields))


def list_index(path, out):
    out.append("INDEX " + os.path.basename(path).upper())
    walked = subprocess.run(["/usr/bin/perl", os.path.join(HERE, "list_tags.pl"), path],
                            check=True, capture_output=True, text=True)
    out.extend(walked.stdout.splitlines())


def list_base(directory):
    out = []
    names = sorted(os.listdir(directory), key=str.upper)
    for name in names:
        if name.upper().endswith(".DBF"):
            list_table(os.path.join(directory, name), out)
    for name in names:
        if name.upper().endswith(".CDX"):
            list_index(os.path.join(directory, name), out)
    return "\n".join(out) + "\n"


def read_listing(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as listing:
        return listing.read()


def sections(text):
    """The listing cut at its TABLE and INDEX lines: {heading: lines}."""
    parts = {}
    heading = ""
    for line in text.splitlines():
        if line.startswith("TABLE ") or line.startswith("INDEX "):
            heading = line
            parts[heading] = []
        else:
            parts.setdefault(heading, []).append(line)
    return parts


def compare(expected_path, directory):
    expected = sections(read_listing(expected_path))
    actual = sections(list_base(directory))
    differing = 0
    for heading in sorted(set(expected) | set(actual)):
        want, got = expected.get(heading), actual.get(heading)
        if want == got:
            continue
        differing += 1
        if want is None or got is None:
            print("%s: %s" % (heading, "not expected" if want is None else "missing"))
            continue
        first = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b),
                     min(len(want), len(got)))
        print("%s: %d lines expected, %d written; first difference at line %d" %
              (heading, len(want), len(got), first + 1))
        for line in want[first:first + 3]:
            print("  expected: " + line)
        for line in got[first:first + 3]:
            print("  written:  " + line)
    if differing:
        print("%d of %d tables and indexes differ from %s" % (differing, len(expected),
                                                           expected_path))
        return 1
    print("%d tables and indexes as listed in %s" % (len(expected), expected_path))
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: list_base.py DIR [OUTPUT] | list_base.py --compare EXPECTED DIR")
    text = list_base(sys.argv[1])
    if len(sys.argv) == 2:
        sys.stdout.write(text)
    elif sys.argv[2].endswith(".gz"):
        with open(sys.argv[2], "wb") as raw:
            with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, filename="") as packed:
                packed.write(text.encode("utf-8"))
    else:
        with open(sys.argv[2], "w", encoding="utf-8") as plain:
            plain.write(text)


if __name__ == "__main__":
    main()
