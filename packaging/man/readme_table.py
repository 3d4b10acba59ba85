#!/usr/bin/python3
"""The README's "What happens when ..." section, for the manual pages.

    readme_table.py roff README.md        the section as roff: its prose
                                          (paragraphs, bullets, subsections),
                                          and one tagged paragraph a row of its
                                          table (the situation, what the user
                                          sees, what to do)
    readme_table.py messages README.md    the program's own Russian texts that
                                          the rows quote, one a line, with the
                                          placeholders (<file>) cut out
    readme_table.py page TEMPLATE README.md OUTPUT
                                          the manual page TEMPLATE with its line
                                          @ZEB_WHAT_HAPPENS@ replaced by the
                                          section as roff

The English manual page takes the first form at build time, so that it always
holds the README's table; the Russian manual page is written by hand, and the
second form lets a test check that it names every message of the table.
"""
import re
import sys

HEADING = "## What happens when ..."


def section(readme):
    """The section's lines before its table, the table's rows (situation,
    what the user sees, what to do) and its lines after the table."""
    lines = readme.splitlines()
    start = lines.index(HEADING) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    body = lines[start:end]
    table = [i for i, line in enumerate(body) if line.startswith("|")]
    if len(table) < 3:
        raise SystemExit("readme_table.py: no table under '%s'" % HEADING)
    rows = [[c.strip() for c in body[i].strip().strip("|").split("|")] for i in table]
    # The header row and the rule below it are not situations.
    return (body[:table[0]], [r for r in rows[2:] if len(r) == 3], body[table[-1] + 1:])


def roff_text(text):
    """Markdown inline text as roff: `code` in bold with its hyphens as
    minus signs; backslashes escaped."""
    out = []
    for i, part in enumerate(text.split("`")):
        part = part.replace("\\", "\\e")
        if i % 2:
            out.append("\\fB" + part.replace("-", "\\-") + "\\fR")
        else:
            out.append(part)
    line = "".join(out)
    return "\\&" + line if line[:1] in (".", "'") else line


def roff_blocks(lines):
    """Markdown prose as roff: paragraphs (.PP), "- " bullets with their
    continuation lines (.IP), "###" headings (.SS)."""
    out = []
    text = []
    kind = None

    def flush():
        if text:
            out.extend([".IP \\(bu 2" if kind == "bullet" else ".PP",
                        roff_text(" ".join(text))])
        text.clear()

    for line in lines:
        stripped = line.strip()
        if not stripped:
            flush()
            kind = None
        elif stripped.startswith("#"):
            flush()
            out.append('.SS "%s"' % stripped.lstrip("#").strip().replace('"', "\\(dq"))
            kind = None
        elif stripped.startswith("- "):
            flush()
            kind = "bullet"
            text.append(stripped[2:])
        else:
            if kind is None:
                kind = "paragraph"
            text.append(stripped)
    flush()
    return out


def roff(readme):
    before, rows, after = section(readme)
    out = roff_blocks(before)
    if out and out[0] == ".PP":
        out = out[1:]
    for situation, seen, todo in rows:
        situation = situation[:1].upper() + situation[1:]
        out += [".TP", "\\fI" + roff_text(situation) + "\\fR",
                "You see: " + roff_text(seen) + ".",
                ".br",
                "What to do: " + roff_text(todo) + "."]
    out += roff_blocks(after)
    return "\n".join(out) + "\n"


def messages(readme):
    _, rows, _ = section(readme)
    found = []
    for _, seen, _ in rows:
        for quoted in re.findall(r'"([^"]+)"', seen):
            if not re.search("[А-Яа-яЁё]", quoted):
                continue
            for piece in re.split(r"<[^>]*>", quoted):
                piece = piece.strip()
                if piece and piece not in found:
                    found.append(piece)
    return "".join(m + "\n" for m in found)


PLACEHOLDER = "@ZEB_WHAT_HAPPENS@"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def page(template, readme):
    lines = template.splitlines(keepends=True)
    return "".join(roff(readme) if line.strip() == PLACEHOLDER else line for line in lines)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] in ("roff", "messages"):
        readme = read(args[1])
        sys.stdout.write(roff(readme) if args[0] == "roff" else messages(readme))
    elif len(args) == 4 and args[0] == "page":
        text = page(read(args[1]), read(args[2]))
        with open(args[3], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
