"""VELTRA_BATCH's workbook (-f xlsx) read by the clients a user opens it with: pandas through
openpyxl, and LibreOffice (headless, converting every sheet back to CSV).

  xlsx_clients.py VELTRA_BATCH [SOFFICE]

- names: an export whose rivers, reaches and stations hold UTF-8, quotes, commas and leading
  blanks, and whose coordinates have every digit a double can take. Every number of the sheet
  ground_points is the double of the same row of NAME.points.csv (read with float(), which
  rounds correctly), bit for bit, and every text the same text; the sheet cross_sections holds
  the attributes of the GeoPackage's layer cross_sections row by row; the header row is frozen,
  the autofilter spans every row, each column is as wide as its widest value; the private
  folder is gone after the run.
- LibreOffice: the same workbook converted back to CSV, sheet by sheet: the same texts, and
  every number the table's double as LibreOffice writes numbers into CSV (Debian 12's
  LibreOffice 7.4 writes 15 significant digits, whatever the cell holds, into CSV and into its
  own files alike: a limit of that writing, not of the workbook).
- continued: an export of 1,100,000 ground points, more than a sheet holds: ground_points holds
  1,048,576 rows, ground_points_2 the rest under the header again, the summary line says so.
Closes with "xlsx-clients: N passed, M failed".
"""

import csv
import math
import os
import random
import re
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
import pandas

PASSED = 0
FAILED = 0


def check(condition, what):
    global PASSED, FAILED
    if condition:
        PASSED += 1
    else:
        FAILED += 1
        print("FAILED:", what)


def bits(value):
    return struct.pack("<d", value)


def section_text(river, reach, station, node, points, nvalues, elevations):
    cut = points[0][:2], points[-1][:2]
    lines = [
        "  CROSS-SECTION:",
        "    STREAM ID: " + river,
        "    REACH ID: " + reach,
        "    STATION: " + station,
        "    NODE NAME: " + node,
        "    BANK POSITIONS: 0.125, 0.8125",
        "    REACH LENGTHS: 112.73, 110.00, 107.27",
        "    NVALUES:",
    ]
    lines += ["      %s, %s" % pair for pair in nvalues]
    lines += ["    CUT LINE:"] + ["      %s, %s" % xy for xy in cut]
    lines += ["    WATER ELEVATION: " + ", ".join(elevations)]
    lines += ["    SURFACE LINE:"] + ["      %s, %s, %s" % p for p in points] + ["  END:", ""]
    return "\n".join(lines)


def export_text(sections, profiles=("10 yr", "100 yr")):
    head = ["BEGIN HEADER:", "UNITS: METRIC", "NUMBER OF PROFILES: %d" % len(profiles),
            "PROFILE NAMES:"] + ["  " + p for p in profiles]
    head += ["NUMBER OF CROSS-SECTIONS: %d" % len(sections), "END HEADER:", "",
             "BEGIN CROSS-SECTIONS:", ""]
    return "\n".join(head) + "\n" + "".join(sections) + "END CROSS-SECTIONS:\n"


def digits(rng, whole, fraction):
    return "%d.%s" % (rng.randrange(10 ** (whole - 1), 10 ** whole),
                      "".join(rng.choice("0123456789") for _ in range(fraction)))


NAMES = [  # river, reach, station, node name
    ("Río Bravo", "Tramo Alto", "1390.0", ""),
    ("Zürich – Sihl", "Obere \"Strecke\", links", "8.2*", "Brücke 7"),
    ("Ὀρόντης", "  leading blanks", "0.689470835789", "a;b,c"),
    ("北川", "上流", "12", "x_y"),
]


def names_export(rng):
    sections = []
    for river, reach, station, node in NAMES:
        points = []
        for _ in range(rng.randrange(3, 40)):
            points.append((digits(rng, 6, 11), digits(rng, 7, 10), digits(rng, 3, 14)))
        nvalues = [("0", "0.06"), ("0.3", "0.035"), ("0.7", "0.065")]
        sections.append(section_text(river, reach, station, node, points, nvalues,
                                     [digits(rng, 3, 12), digits(rng, 3, 12)]))
    return export_text(sections)


def read_points_table(path):
    with open(path, encoding="utf-8-sig", newline="") as table:
        rows = list(csv.reader(table))
    return rows[0], rows[1:]


def same_cell(value, text):
    """A cell's value against the points table's text: the same double, or the same text."""
    if text == "":
        return value is None or value == ""
    try:
        number = float(text)
    except ValueError:
        return value == text
    if isinstance(value, str):
        return value == text  # station, river and reach stay text
    return value is not None and bits(float(value)) == bits(number)


def check_names(batch, work, soffice):
    rng = random.Random(29)
    export = os.path.join(work, "names.txt")
    with open(export, "w", encoding="utf-8") as out:
        out.write(names_export(rng))
    private = os.path.join(work, "tmp")
    os.mkdir(private)
    run = subprocess.run([batch, "-q", "-f", "gpkg,points,xlsx", export], capture_output=True,
                         text=True, env=dict(os.environ, TMPDIR=private))
    check(run.returncode == 0, "names: VELTRA_BATCH exits 0: " + run.stderr)
    check(os.listdir(private) == [], "names: the private folder is gone: %s" % os.listdir(private))
    book_path = os.path.join(work, "names.xlsx")
    if not os.path.exists(book_path):
        check(False, "names: names.xlsx written")
        return
    header, rows = read_points_table(os.path.join(work, "names.points.csv"))

    book = openpyxl.load_workbook(book_path)
    check(book.sheetnames == ["cross_sections", "ground_points"],
          "names: the sheets: %s" % book.sheetnames)
    points = book["ground_points"]
    values = list(points.iter_rows(values_only=True))
    check(list(values[0]) == header, "names: ground_points' header: %s" % (values[0],))
    check(len(values) - 1 == len(rows), "names: one row a point: %d, %d" % (len(values) - 1, len(rows)))
    mismatches = [(got, want) for got, want in zip(values[1:], rows)
                  if not all(same_cell(g, w) for g, w in zip(got, want))]
    check(not mismatches, "names: every cell the points table's: %s" % mismatches[:2])
    number_columns = {name: type(values[1][k]) for k, name in enumerate(header)}
    check(all(number_columns[c] in (int, float) for c in ("point", "distance", "x", "y", "z")) and
          all(number_columns[c] is str for c in ("river", "reach", "station")),
          "names: numbers are numbers, names text: %s" % number_columns)
    for sheet, columns in ((points, len(header)), (book["cross_sections"], None)):
        columns = columns or sheet.max_column
        last = openpyxl.utils.get_column_letter(columns)
        check(sheet.freeze_panes == "A2", "names: %s's header frozen" % sheet.title)
        check(sheet.auto_filter.ref == "A1:%s%d" % (last, sheet.max_row),
              "names: %s's filter over every row: %s" % (sheet.title, sheet.auto_filter.ref))
        narrow = []
        for k in range(1, columns + 1):
            letter = openpyxl.utils.get_column_letter(k)
            widest = max(len(str(row[k - 1])) if row[k - 1] is not None else 0
                         for row in sheet.iter_rows(values_only=True))
            if sheet.column_dimensions[letter].width < min(widest, 58):
                narrow.append((letter, sheet.column_dimensions[letter].width, widest))
        check(not narrow, "names: %s's columns wide enough: %s" % (sheet.title, narrow))

    # The cross-sections' sheet against the GeoPackage's layer, column by column.
    database = sqlite3.connect(os.path.join(work, "names.gpkg"))
    columns = [row[1] for row in database.execute("PRAGMA table_info(cross_sections)")
               if row[1] not in ("fid", "geom")]
    layer = database.execute("SELECT %s FROM cross_sections ORDER BY fid" %
                             ", ".join('"%s"' % c for c in columns)).fetchall()
    sections = list(book["cross_sections"].iter_rows(values_only=True))
    check(list(sections[0]) == columns, "names: cross_sections' columns the layer's: %s, %s" %
          (sections[0], columns))
    differ = [(got, want) for got, want in zip(sections[1:], layer)
              if [None if g == "" else g for g in got] != list(want)
              or any(isinstance(w, float) and bits(w) != bits(float(g)) for g, w in zip(got, want))]
    check(len(sections) - 1 == len(layer) and not differ,
          "names: cross_sections' rows the layer's: %s" % differ[:2])

    # pandas, as a user reads the sheet: the same doubles.
    frame = pandas.read_excel(book_path, sheet_name="ground_points", engine="openpyxl",
                              dtype={"river": str, "reach": str, "station": str})
    check(all(bits(float(v)) == bits(float(r[5])) for v, r in zip(frame["distance"], rows)) and
          list(frame["river"]) == [r[0] for r in rows],
          "names: pandas reads the same distances and rivers")

    if soffice:
        check_libreoffice(soffice, work, book_path, header, rows)


def within_15_digits(text, exact):
    """LibreOffice's text of a number: 15 significant digits at most, and the double within one
    unit of the 15th digit (LibreOffice rounds its own decimal digits)."""
    significant = len(re.sub(r"^[-+0.]*|[eE].*$|\.", "", text).rstrip("0") or "0")
    value, want = float(text), float(exact)
    unit = 10 ** (math.floor(math.log10(abs(want))) - 14) if want else 0
    return significant <= 15 and abs(value - want) <= unit


def check_libreoffice(soffice, work, book_path, header, rows):
    out = os.path.join(work, "libreoffice")
    os.mkdir(out)
    # Comma, quote, UTF-8, from line 1, every cell's whole value (not as shown), every sheet
    # into a file of its own (NAME-SHEET.csv).
    filter_options = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    run = subprocess.run([soffice, "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                          "--headless", "--convert-to", filter_options, "--outdir", out, book_path],
                         capture_output=True, text=True, timeout=240)
    sheet_file = os.path.join(out, "names-ground_points.csv")
    check(run.returncode == 0 and os.path.exists(sheet_file),
          "LibreOffice converts the workbook: %s %s %s" % (run.stdout, run.stderr, os.listdir(out)))
    if not os.path.exists(sheet_file):
        return
    with open(sheet_file, encoding="utf-8", newline="") as table:
        converted = list(csv.reader(table))
    check(converted[0] == header, "LibreOffice: the header: %s" % converted[0])
    differ = [(got, want) for got, want in zip(converted[1:], rows)
              if got[:5] != want[:5] or
              any(not within_15_digits(g, w) for g, w in zip(got[5:], want[5:]))]
    check(len(converted) - 1 == len(rows) and not differ,
          "LibreOffice: every name as written, every number the same double to 15 digits: %s" % differ[:2])


def check_continued(batch, work):
    rng = random.Random(5)
    sections_count, per_section = 1100, 1000
    export = os.path.join(work, "large.txt")
    with open(export, "w") as out:
        head = export_text([], profiles=("Max WS",)).split("BEGIN CROSS-SECTIONS:")[0]
        out.write(head.replace("NUMBER OF CROSS-SECTIONS: 0", "NUMBER OF CROSS-SECTIONS: %d" %
                               sections_count) + "BEGIN CROSS-SECTIONS:\n")
        for s in range(sections_count):
            x0, y0 = 500000 + 10 * s, 5300000 + 7 * s
            points = [("%.2f" % (x0 + 0.5 * i), "%.2f" % (y0 - 0.25 * i), "%.2f" % (200 + rng.random()))
                      for i in range(per_section)]
            out.write(section_text("Long River", "Only Reach", "%d.0" % (100000 - s), "", points,
                                   [("0", "0.035")], ["210.5"]))
        out.write("END CROSS-SECTIONS:\n")
    run = subprocess.run([batch, "-f", "points,xlsx", export], capture_output=True, text=True)
    check(run.returncode == 0, "continued: VELTRA_BATCH exits 0: " + run.stderr)
    check("a sheet holds 1048576 rows: the ground points go on in ground_points_2" in run.stdout,
          "continued: the summary says where the points go on: " + run.stdout)
    book_path = os.path.join(work, "large.xlsx")
    if not os.path.exists(book_path):
        check(False, "continued: large.xlsx written")
        return
    with zipfile.ZipFile(book_path) as archive:
        listing = archive.read("xl/workbook.xml").decode()
        names = re.findall(r'<sheet name="([^"]*)"', listing)
        check(names == ["cross_sections", "ground_points", "ground_points_2"],
              "continued: the sheets: %s" % names)
        with archive.open("xl/worksheets/sheet2.xml") as sheet:
            start = sheet.read(4096).decode()
        check('<dimension ref="A1:I1048576"/>' in start,
              "continued: ground_points holds 1,048,576 rows: %s" % start[:300])
    second = openpyxl.load_workbook(book_path, read_only=True)["ground_points_2"]
    rest = list(second.iter_rows(values_only=True))
    with open(os.path.join(work, "large.points.csv"), encoding="utf-8-sig", newline="") as table:
        reader = csv.reader(table)
        header = next(reader)
        for _ in range(1048575):
            next(reader)
        expected = list(reader)
    check(list(rest[0]) == header, "continued: ground_points_2 starts with the header: %s" % (rest[0],))
    check(len(rest) - 1 == len(expected) == sections_count * per_section - 1048575,
          "continued: ground_points_2 holds the rest: %d rows" % (len(rest) - 1))
    check(all(same_cell(g, w) for g, w in zip(rest[1], expected[0])) and
          all(same_cell(g, w) for g, w in zip(rest[-1], expected[-1])),
          "continued: its rows are the points after the first sheet's: %s, %s" % (rest[1], expected[0]))


def main():
    batch = sys.argv[1]
    soffice = sys.argv[2] if len(sys.argv) > 2 else ""
    with tempfile.TemporaryDirectory(prefix="veltra-xlsx-clients.") as work:
        check_names(batch, work, soffice)
        check_continued(batch, work)
    print("xlsx-clients: %d passed, %d failed" % (PASSED, FAILED))
    return 1 if FAILED else 0


if __name__ == "__main__":
    sys.exit(main())
