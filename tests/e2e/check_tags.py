#!/usr/bin/python3
"""Independent check of the indexes of an information base, written against
the file formats only: it reads the data dictionary, the DBF files (parsed
here) and, through the Perl XBase module, every tag of every production
index, and uses no code of the project.

Every table of the dictionary must have its data file in the base (a
finished base lacks none), and every tag of the dictionary (and the
deleted-record tag IDELETED where the table keeps one) must list exactly the
records its filter passes (live records, or the deleted ones for IDELETED),
in the order of their keys computed here from the dictionary's key
expressions, each with that key.

Prints a summary line and exits 0 when every tag agrees, 1 otherwise.
"""

import argparse
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def find_file(directory, name):
    for entry in sorted(os.listdir(directory)):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def read_dictionary(path):
    """Tables: name, file, keeps-deleted flag, fields {name: column}, tags."""
    tables = []
    header_seen = False
    with open(path, "rb") as f:
        for raw in f.read().split(b"\n"):
            line = raw.rstrip(b"\r\n").decode("cp866")
            if line.startswith("#"):
                continue
            if not header_seen:
                header_seen = True
                continue
            kind = line[:1].upper()
            parts = [p.rstrip(" \t") for p in line[2:].split("|") if p != ""]
            if kind == "T":
                tables.append({"name": parts[0], "file": parts[3],
                               "deleted": int(parts[4] or 0) != 0,
                               "fields": {}, "tags": []})
            elif kind == "F":
                tables[-1]["fields"][parts[0]] = parts[5].upper()
            elif kind == "I":
                tables[-1]["tags"].append({"tag": parts[4], "key": parts[3],
                                           "unique": int(parts[2] or 0) != 0})
    return tables


def read_dbf(path):
    """Columns {name: (offset, length)} and records [(number, deleted, bytes)]."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack("<IHH", data[4:12])
    columns = {}
    offset = 1
    at = 32
    while at + 32 <= header and data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii").upper()
        size = data[at + 16]
        columns[name] = (offset, size)
        offset += size
        at += 32
    records = []
    for n in range(count):
        start = header + n * length
        record = data[start:start + length]
        if len(record) < length:
            raise ValueError("%s: record %d cut short" % (path, n + 1))
        records.append((n + 1, record[0:1] == b"*", record))
    return columns, records


COMPONENT = re.compile(r"([^,{}]+)\{([^}]*)\}")


def key_function(table, columns, expression):
    """The key of a record for one component expression."""
    def column_of(field):
        name = table["fields"].get(field, field).upper()
        if name not in columns:
            raise ValueError("no column " + name)
        return columns[name]

    m = re.fullmatch(r"DTOS\((\w+)\)", expression)
    if m:
        off, size = column_of(m.group(1))
        return lambda r: r[off:off + size]
    m = re.fullmatch(r"STR\((\w+),(\d+)\)", expression)
    if m:
        off, size = column_of(m.group(1))
        width = int(m.group(2))

        def as_str(r, off=off, size=size, width=width):
            text = r[off:off + size].strip()
            value = round(float(text)) if text else 0
            out = str(value).rjust(width).encode("ascii")
            return out if len(out) <= width else b"*" * width
        return as_str
    m = re.fullmatch(r"UPPER\((\w+)\)", expression)
    if m:
        off, size = column_of(m.group(1))
        return lambda r: r[off:off + size].upper()
    m = re.fullmatch(r"\w+", expression)
    if m:
        off, size = column_of(expression)
        return lambda r: r[off:off + size]
    raise ValueError("key expression not understood: " + expression)


def walk(index_path, tags):
    script = os.path.join(HERE, "walk_tags.pl")
    args = ["/usr/bin/perl", script]
    for tag in tags:
        args += [index_path, tag]
    out = subprocess.run(args, capture_output=True, check=True).stdout.decode("ascii")
    walked = {tag: [] for tag in tags}
    for line in out.splitlines():
        tag, record, key = line.split("\t")
        if record == "ERROR":
            walked[tag] = None
        elif walked.get(tag) is not None:
            walked[tag].append((int(record), bytes.fromhex(key)))
    return walked


def check_table(base, table, problems):
    data_path = find_file(base, table["file"] + ".dbf")
    if data_path is None:
        problems.append("%s: no data file %s.dbf" % (table["name"], table["file"]))
        return 0
    if not table["tags"]:
        return 0
    index_path = find_file(base, table["file"] + ".cdx")
    if index_path is None:
        problems.append("%s: no index file" % table["name"])
        return 0
    columns, records = read_dbf(data_path)
    expected = {}
    for tag in table["tags"]:
        parts = [key_function(table, columns, e) for _, e in COMPONENT.findall(tag["key"])]
        keys = sorted((b"".join(p(r) for p in parts), n) for n, deleted, r in records
                      if not deleted)
        expected[tag["tag"]] = keys
    if table["deleted"]:
        expected["IDELETED"] = [(b"D", n) for n, deleted, _ in records if deleted]
    walked = walk(index_path, list(expected))
    for tag, keys in expected.items():
        got = walked.get(tag)
        if got is None:
            problems.append("%s: tag %s cannot be walked" % (table["name"], tag))
            continue
        want = [(n, k.rstrip(b" ")) for k, n in keys]
        have = [(n, k.rstrip(b" ")) for n, k in got]
        if want != have:
            problems.append("%s: tag %s lists %d keys, %d expected%s" % (
                table["name"], tag, len(have), len(want),
                "" if len(have) != len(want) else " (order or keys differ)"))
    return len(expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dictionary", required=True)
    parser.add_argument("--base", required=True)
    args = parser.parse_args()
    problems = []
    checked = 0
    for table in read_dictionary(args.dictionary):
        try:
            checked += check_table(args.base, table, problems)
        except (ValueError, subprocess.CalledProcessError) as error:
            problems.append("%s: %s" % (table["name"], error))
    for problem in problems:
        print(problem)
    print("tags %d, problems %d" % (checked, len(problems)))
    print("OK" if not problems else "FAILED")
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
