#!/usr/bin/env python3
"""Every message VELTRA_BATCH gives in its end-to-end cases stands in the README's table of its
messages and in its manual page, so that a user who meets one finds what it means.

    messages_documented.py README.md RENDERED_MANUAL_PAGE CASE_FOLDER...

A message is known by its head: the text after "VELTRA_BATCH: " and the export's or table's
name (with its line), up to the first part that differs from run to run (a number, a quoted
text, a parenthesis), and by the first part of the head between ": " (and for a file that
cannot be read or written, the condition after it). The README's table must hold those parts
as they stand, the manual page in any letter case."""
import pathlib
import re
import sys

# The export's or table's name, with its line: a name with a line may hold blanks.
LOCATION = re.compile(r"^(?:[^':\"]+?:\d+|[^ ':\"]+): ")
VARIABLE = re.compile(r"'[^']*'|\"[^\"]*\"|\d|\(|\.\.\.")


def normalized(text):
    return " ".join(text.split())


def head(message):
    text = LOCATION.sub("", message, count=1)
    first = VARIABLE.split(text)[0].strip(" :;,")
    if len(first.split()) >= 2:
        return first
    # A message that starts with a quoted name: its longest fixed part.
    return max((part.strip(" :;,") for part in VARIABLE.split(text)), key=len)


def parts(message):
    """The parts of a head that name the message: its first part of two words or more, and
    after "cannot read the export" or "cannot write the table" the condition too."""
    named = [part for part in message.split(": ") if len(part.split()) >= 2]
    if named and named[0] in ("cannot read the export", "cannot write the table"):
        return named[:2]
    return named[:1]


def main():
    readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
    marker = "<!-- The messages of VELTRA_BATCH"
    table = readme[readme.index(marker):]
    table = normalized(table[: table.index("\n\n", table.index("|"))])
    manual = normalized(pathlib.Path(sys.argv[2]).read_text(encoding="utf-8")).lower()
    missing = []
    for folder in sys.argv[3:]:
        for stderr in sorted(pathlib.Path(folder).glob("*/expected/**/stderr")):
            for line in stderr.read_bytes().decode("utf-8", "replace").splitlines():
                if not line.startswith("VELTRA_BATCH: "):
                    continue
                for part in parts(head(line[len("VELTRA_BATCH: "):])):
                    if part not in table:
                        missing.append(f"{stderr}: not in the README's table: {part!r}")
                    if part.lower() not in manual:
                        missing.append(f"{stderr}: not in the manual page: {part!r}")
    for line in sorted(set(missing)):
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
