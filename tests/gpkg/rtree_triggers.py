"""The spatial indexes of veltra_gpkg_sample's GeoPackage kept up to date by their triggers as a
client edits the layers with SQLite alone (Python's sqlite3, no GIS library between). The client
provides ST_MinX, ST_MaxX, ST_MinY, ST_MaxY and ST_IsEmpty, as every client that edits a layer
must: here Python functions reading the GeoPackage binary form (the envelope from the WKB's own
vertices). After each edit (an UPSERT of a feature's geometry, a plain update, an update to an
empty or NULL geometry and back, an insert, a change of fid, a delete) every layer's R-tree holds
exactly its features' envelopes, as the R-tree module stores them, and the module finds every
tree sound.

    rtree_triggers.py SAMPLE_PROGRAM

Prints one line per check and closes with "rtree-triggers: N passed, M failed"; exits 1 when a
check failed.
"""
import math
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

from check_tally import check, close

SAMPLE = sys.argv[1]


# The GeoPackage binary form, read as a client reads it.

def wkb_vertices(data, at):
    """The X and Y of every vertex of the WKB geometry at `at`, and where it ends."""
    order = "<" if data[at] == 1 else ">"
    (code,) = struct.unpack_from(order + "I", data, at + 1)
    at += 5
    base, dims = code % 1000, code // 1000
    size = 2 + (1 if dims in (1, 3) else 0) + (1 if dims in (2, 3) else 0)

    def points(at, count):
        found = []
        for _ in range(count):
            found.append(struct.unpack_from(order + "dd", data, at))
            at += 8 * size
        return found, at

    def counted(at):
        (count,) = struct.unpack_from(order + "I", data, at)
        return count, at + 4

    if base == 1:
        found, at = points(at, 1)
        return [p for p in found if not math.isnan(p[0])], at  # an empty point is NaN
    if base == 2:
        count, at = counted(at)
        return points(at, count)
    if base == 3:
        rings, at = counted(at)
        found = []
        for _ in range(rings):
            count, at = counted(at)
            ring, at = points(at, count)
            found += ring
        return found, at
    assert base in (4, 5, 6, 7), f"WKB type {code}"
    parts, at = counted(at)
    found = []
    for _ in range(parts):
        part, at = wkb_vertices(data, at)
        found += part
    return found, at


def vertices(blob):
    assert blob[:2] == b"GP", "no GeoPackage geometry"
    flags = blob[3]
    envelope = {0: 0, 1: 4, 2: 6, 3: 6, 4: 8}[(flags >> 1) & 7]
    if flags & 0x10:
        return []
    found, end = wkb_vertices(blob, 8 + 8 * envelope)
    assert end == len(blob), "bytes after the geometry"
    return found


def extent_function(axis, pick):
    def function(blob):
        if blob is None:
            return None
        found = vertices(blob)
        return pick(p[axis] for p in found) if found else None
    return function


def is_empty(blob):
    return None if blob is None else int(not vertices(blob))


def connect(path):
    db = sqlite3.connect(path, isolation_level=None)
    db.create_function("ST_MinX", 1, extent_function(0, min), deterministic=True)
    db.create_function("ST_MaxX", 1, extent_function(0, max), deterministic=True)
    db.create_function("ST_MinY", 1, extent_function(1, min), deterministic=True)
    db.create_function("ST_MaxY", 1, extent_function(1, max), deterministic=True)
    db.create_function("ST_IsEmpty", 1, is_empty, deterministic=True)
    return db


# Geometries as a client writes them: little-endian, 2D, in the layers' system, no envelope
# (the functions above read the vertices).

def blob(wkb, empty=False):
    return b"GP\x00" + bytes([0x01 | (0x10 if empty else 0)]) + struct.pack("<i", 32633) + wkb


def point(x, y):
    return blob(struct.pack("<BIdd", 1, 1, x, y))


def empty_point():
    return blob(struct.pack("<BIdd", 1, 1, math.nan, math.nan), empty=True)


def line(*xy):
    return blob(struct.pack("<BII", 1, 2, len(xy)) + b"".join(struct.pack("<dd", *p) for p in xy))


def ring(*xy):
    return struct.pack("<I", len(xy)) + b"".join(struct.pack("<dd", *p) for p in xy)


def polygon(*rings):
    return struct.pack("<BII", 1, 3, len(rings)) + b"".join(rings)


def multipolygon(*polygons):
    return blob(struct.pack("<BII", 1, 6, len(polygons)) + b"".join(polygons))


SQUARE = ring((500400, 5200300), (500450, 5200300), (500450, 5200350), (500400, 5200300))

# The edits, in order, each on the file as the ones before it left it: (what, SQL, parameters).
EDITS = [
    ("an UPSERT of a feature's geometry",
     "INSERT INTO bank_points (fid, geom, side) VALUES (1, ?, 'left') "
     "ON CONFLICT(fid) DO UPDATE SET geom = excluded.geom", (point(500125.5, 5200011.25),)),
    ("an UPSERT that gives a NULL geometry a line",
     "INSERT INTO cross_sections (fid, geom) VALUES (2, ?) "
     "ON CONFLICT(fid) DO UPDATE SET geom = excluded.geom",
     (line((500090, 5199990), (500170.5, 5200030.75)),)),
    ("an UPSERT of a new feature",
     "INSERT INTO bank_points (fid, geom, side) VALUES (10, ?, 'right') "
     "ON CONFLICT(fid) DO UPDATE SET geom = excluded.geom", (point(-1e300, 7.5e-320),)),
    ("a plain update", "UPDATE cross_sections SET geom = ? WHERE fid = 1",
     (line((500100, 5200000), (500200.125, 5200050), (500150, 5200100)),)),
    ("a plain update of a multipolygon", "UPDATE flood_extents SET geom = ? WHERE fid = 1",
     (multipolygon(polygon(SQUARE), polygon(ring((1, 2), (3, 2), (3, 4), (1, 2)))),)),
    ("an update to an empty geometry", "UPDATE bank_points SET geom = ? WHERE fid = 2",
     (empty_point(),)),
    ("an update of the empty geometry to a point", "UPDATE bank_points SET geom = ? WHERE fid = 2",
     (point(500161, 5200031),)),
    ("an update to NULL", "UPDATE storage_areas SET geom = NULL WHERE fid = 1", ()),
    ("an update of another column", "UPDATE bank_points SET side = 'middle' WHERE fid = 2", ()),
    ("an insert", "INSERT INTO storage_areas (geom, id) VALUES (?, 'Pond 2')",
     (blob(polygon(SQUARE)),)),
    ("an insert of an empty geometry", "INSERT INTO bank_points (geom, side) VALUES (?, 'none')",
     (empty_point(),)),
    ("a new fid", "UPDATE bank_points SET fid = 20 WHERE fid = 1", ()),
    ("a new fid and a new geometry", "UPDATE cross_sections SET fid = 7, geom = ? WHERE fid = 2",
     (line((1, 1), (2, 3)),)),
    ("a new fid and a NULL geometry",
     "UPDATE storage_areas SET fid = 30, geom = NULL WHERE fid = 2", ()),
    ("a delete", "DELETE FROM bank_points WHERE fid = 20", ()),
    ("a delete of a NULL geometry", "DELETE FROM storage_areas WHERE fid = 30", ()),
]


def check_indexes(db, what):
    """Every feature layer's R-tree against its features' envelopes put into an R-tree of the
    module's own, which rounds them to its 32-bit bounds as it rounds the layer's."""
    layers = [r[0] for r in db.execute(
        "SELECT table_name FROM gpkg_contents WHERE data_type = 'features' ORDER BY table_name")]
    wrong = []
    for layer in layers:
        db.execute("DROP TABLE IF EXISTS temp.envelopes")
        db.execute("CREATE VIRTUAL TABLE temp.envelopes USING rtree(id, minx, maxx, miny, maxy)")
        for fid, geom in db.execute(f'SELECT fid, geom FROM "{layer}" WHERE geom NOT NULL'):
            found = vertices(geom)
            if found:
                xs, ys = [p[0] for p in found], [p[1] for p in found]
                db.execute("INSERT INTO temp.envelopes VALUES (?, ?, ?, ?, ?)",
                           (fid, min(xs), max(xs), min(ys), max(ys)))
        want = db.execute("SELECT * FROM temp.envelopes ORDER BY id").fetchall()
        got = db.execute(f'SELECT * FROM "rtree_{layer}_geom" ORDER BY id').fetchall()
        (sound,) = db.execute("SELECT rtreecheck(?)", (f"rtree_{layer}_geom",)).fetchone()
        if got != want or sound != "ok":
            wrong.append(f"{layer}: {got} != {want} ({sound})")
    check(f"the R-trees after {what}", not wrong, "\n  ".join(wrong))


def main():
    path = os.path.join(tempfile.mkdtemp(), "sample.gpkg")
    subprocess.run([SAMPLE, path, "--epsg", "32633"], check=True)
    db = connect(path)
    check_indexes(db, "the writer")
    for what, sql, parameters in EDITS:
        try:
            db.execute(sql, parameters)
        except sqlite3.Error as error:
            check(what, False, str(error))
            continue
        check_indexes(db, what)
    db.close()
    os.remove(path)
    os.rmdir(os.path.dirname(path))
    close("rtree-triggers")


main()
