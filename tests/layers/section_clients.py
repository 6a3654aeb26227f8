"""The sections' numbers and water surfaces of VELTRA_BATCH's GeoPackages as their clients read
them, for layer_clients.py: river_station and n_values through SQLite and GDAL, and
water_surfaces through GDAL and gdal_grid (the water-surface raster a flood mapper builds from
them); and the generated results export that the water surfaces are checked on beside the
example's.
"""
import math
import os
import re
import sqlite3
import subprocess
import tempfile

# A station the layers take for a number: the form of the export's numbers, a star after it.
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\*?")


def _rows(path, sql, parameters=()):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    rows = db.execute(sql, parameters).fetchall()
    db.close()
    return rows


def _tables(path):
    return [name for (name,) in _rows(path, "SELECT table_name FROM gpkg_contents")]


def check_station_numbers(check, label, path):
    """river_station beside every station, the station's number or NULL, as SQLite and GDAL read
    it; the layers sort and filter by it."""
    from osgeo import ogr
    source = ogr.Open(path)
    for table in _tables(path):
        columns = [row[1] for row in _rows(path, f'PRAGMA table_info("{table}")')]
        if "station" not in columns or table in ("water_elevations", "n_values"):
            continue
        wrong = [(station, number) for station, number, kind in _rows(
                     path, f'SELECT station, river_station, typeof(river_station) FROM "{table}"')
                 if (kind == "real" and not (NUMBER.fullmatch(station or "") and
                                             float(station.rstrip("*")) == number)) or
                 (kind == "null" and station is not None and NUMBER.fullmatch(station)) or
                 kind not in ("real", "null")]
        check(f"sqlite {label}: {table}.river_station is the station's number", not wrong,
              f"{wrong[:5]}")
        layer = source.GetLayerByName(table)
        field = layer.GetLayerDefn().GetFieldDefn(layer.GetLayerDefn().GetFieldIndex("river_station"))
        layer.SetAttributeFilter("river_station > 500")
        gdal_count = layer.GetFeatureCount()
        (sqlite_count,) = _rows(path, f'SELECT count(*) FROM "{table}" WHERE river_station > 500')[0]
        layer.SetAttributeFilter(None)
        check(f"gdal {label}: {table}.river_station is Real and filters as a number",
              field.GetType() == ogr.OFTReal and gdal_count == sqlite_count,
              f"{field.GetTypeName()}, {gdal_count} != {sqlite_count}")


def check_n_values(check, label, path):
    """Each section's NVALUES text of cross_sections is its rows of n_values, in order, and the
    join by section_fid that a user writes in GDAL's SQL gives each row its section."""
    if "cross_sections" not in _tables(path):
        return
    expected = []
    for fid, river, reach, station, text in _rows(
            path, "SELECT fid, river, reach, station, n_values FROM cross_sections ORDER BY fid"):
        for pair in (text.split("; ") if text else []):
            fraction, n = pair.split(" ")
            expected.append((fid, river, reach, station, float(fraction), float(n)))
    has_table = "n_values" in _tables(path)
    got = _rows(path, "SELECT section_fid, river, reach, station, fraction, n FROM n_values "
                      "ORDER BY fid") if has_table else []
    check(f"sqlite {label}: n_values holds every pair in the export's order", got == expected,
          f"{got[:4]} != {expected[:4]}")
    if not has_table:
        return
    from osgeo import ogr
    source = ogr.Open(path)
    joined = source.ExecuteSQL(
        "SELECT c.station AS section_station, n.station, n.fraction, n.n FROM n_values n "
        "JOIN cross_sections c ON c.fid = n.section_fid ORDER BY n.fid")
    rows = [(f.GetField(0), f.GetField(1), f.GetField(2), f.GetField(3)) for f in joined]
    source.ReleaseResultSet(joined)
    layer = source.GetLayerByName("n_values")
    definition = layer.GetLayerDefn()
    types = [definition.GetFieldDefn(definition.GetFieldIndex(name)).GetType()
             for name in ("section_fid", "fraction", "n")]
    check(f"gdal {label}: n_values joined to cross_sections, fraction and n Real",
          rows == [(e[3], e[3], e[4], e[5]) for e in expected] and
          types == [ogr.OFTInteger64, ogr.OFTReal, ogr.OFTReal] and
          layer.GetGeomType() == ogr.wkbNone, f"{rows[:4]}, {types}")


def _distance_to_line(point, line):
    best = math.inf
    for (ax, ay), (bx, by) in zip(line, line[1:]):
        dx, dy = bx - ax, by - ay
        squared = dx * dx + dy * dy
        t = 0 if squared == 0 else max(0, min(1, ((point[0] - ax) * dx + (point[1] - ay) * dy) / squared))
        best = min(best, math.hypot(ax + t * dx - point[0], ay + t * dy - point[1]))
    return best


def _along(point, line):
    """Where a point falls on a line: the plan distance from its first vertex to its nearest
    point."""
    best, at, start = math.inf, 0, 0
    for (ax, ay), (bx, by) in zip(line, line[1:]):
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        t = 0 if length == 0 else max(0, min(1, ((point[0] - ax) * dx + (point[1] - ay) * dy) / length ** 2))
        distance = math.hypot(ax + t * dx - point[0], ay + t * dy - point[1])
        if distance < best:
            best, at = distance, start + t * length
        start += length
    return at


def check_water_surfaces(check, label, path, export, on_line):
    """Every water surface read by GDAL: one per section and profile with a water elevation,
    every vertex on its section's cut line (within `on_line`) at Z = the profile's elevation, its
    ends the profile's two extent points as the export writes them (within 1e-9) where the section
    gives extents; and gdal_grid's linear interpolation over each profile's lines gives the
    elevation along them."""
    from osgeo import ogr
    sections = read_sections(export)
    source = ogr.Open(path)
    layer = source.GetLayerByName("water_surfaces")
    check(f"gdal {label}: water_surfaces is a 3D Line String layer",
          layer is not None and layer.GetGeomType() == ogr.wkbLineString25D)
    if layer is None:
        return
    got = {}
    for feature in layer:
        key = (feature.GetField("river"), feature.GetField("reach"), feature.GetField("station"),
               feature.GetField("profile"))
        geometry = feature.GetGeometryRef()
        got[key] = (feature.GetField("elevation"),
                    [geometry.GetPoint(i) for i in range(geometry.GetPointCount())])
    faults = []
    expected_keys = set()
    for section in sections:
        for k, elevation in enumerate(section["elevations"]):
            if elevation is None:
                continue
            key = (section["river"], section["reach"], section["station"], section["profiles"][k])
            expected_keys.add(key)
            if key not in got:
                faults.append(f"{key} missing")
                continue
            value, vertices = got[key]
            if value != elevation or any(v[2] != elevation for v in vertices):
                faults.append(f"{key}: Z {[v[2] for v in vertices]} != {elevation}")
            off = max(_distance_to_line(v, section["cut"]) for v in vertices)
            if off > on_line:
                faults.append(f"{key}: a vertex {off} off the cut line")
            if k < len(section["extents"]):
                left, right = section["extents"][k][:2], section["extents"][k][2:]
                ends = [vertices[0][:2], vertices[-1][:2]]
                if not any(all(math.dist(e, x) <= 1e-9 for e, x in zip(ends, pair))
                           for pair in ((left, right), (right, left))):
                    faults.append(f"{key}: ends {ends} are not the extent points {left} {right}")
                # Between its ends, the cut line's vertices that lie between them, in order.
                cut = section["cut"]
                low, high = sorted(_along(end, cut) for end in ends)
                inner = [tuple(p) for p in cut if low < _along(p, cut) < high]
                if [v[:2] for v in vertices[1:-1]] != inner:
                    faults.append(f"{key}: between its ends {vertices[1:-1]}, not {inner}")
            elif [v[:2] for v in vertices] != [tuple(p) for p in section["cut"]]:
                faults.append(f"{key}: not the whole cut line without extents")
    if set(got) != expected_keys:
        faults.append(f"features {sorted(set(got) - expected_keys)} beyond the sections'")
    check(f"gdal {label}: every water surface on its cut line at its elevation, between its "
          f"extent points", not faults, "; ".join(faults[:5]))
    source = None

    # gdal_grid per profile (their lines overlap in plan): the linear interpolation of the
    # triangulated vertices, at points along each line, is the line's elevation.
    faults = []
    profiles = sorted({key[3] for key in got})
    with tempfile.TemporaryDirectory() as folder:
        for profile in profiles:
            lines = [(value, vertices) for key, (value, vertices) in got.items()
                     if key[3] == profile]
            xs = [v[0] for _, vertices in lines for v in vertices]
            ys = [v[1] for _, vertices in lines for v in vertices]
            x0, x1, y0, y1 = min(xs) - 1, max(xs) + 1, min(ys) - 1, max(ys) + 1
            size = 0.25
            width, height = int((x1 - x0) / size) + 1, int((y1 - y0) / size) + 1
            raster = os.path.join(folder, "surface.tif")
            escaped = profile.replace("'", "''")
            run = subprocess.run(
                ["gdal_grid", "-q", "-l", "water_surfaces", "-where", f"profile = '{escaped}'",
                 "-a", "linear:nodata=-9999", "-txe", str(x0), str(x0 + width * size),
                 "-tye", str(y0 + height * size), str(y0), "-outsize", str(width), str(height),
                 "-ot", "Float64", "-of", "GTiff", path, raster], capture_output=True, text=True)
            if run.returncode != 0:
                faults.append(f"gdal_grid for {profile}: {run.stderr.strip()}")
                continue
            from osgeo import gdal
            dataset = gdal.Open(raster)
            band = dataset.GetRasterBand(1).ReadAsArray()
            gx, dx, _, gy, _, dy = dataset.GetGeoTransform()
            dataset = None
            # The surface slopes between the sections: a cell's centre lies up to half a cell's
            # diagonal from the point, which the slope makes at most this far off.
            for value, vertices in lines:
                for (ax, ay, _), (bx, by, _) in zip(vertices, vertices[1:]):
                    for t in (0.25, 0.5, 0.75):
                        x, y = ax + t * (bx - ax), ay + t * (by - ay)
                        cell = band[int((y - gy) / dy), int((x - gx) / dx)]
                        if cell == -9999 or abs(cell - value) > 0.02:
                            faults.append(f"{profile} at ({x:.2f}, {y:.2f}): {cell} != {value}")
    check(f"gdal_grid {label}: the water-surface raster gives each line's elevation along it",
          not faults and profiles, "; ".join(faults[:5]))


def read_sections(export):
    """The cross-sections of an export in the keyword layout, as far as the water surfaces need
    them: river, reach, station, the cut line, the water elevations, the extents, and the
    header's profile names."""
    profiles, sections, section, block = [], [], None, None
    in_names = False
    with open(export, encoding="utf-8") as file:
        for raw in file:
            line = raw.strip()
            keyword, _, value = line.partition(":")
            value = value.strip()
            if in_names:
                if ":" in line:
                    in_names = False
                elif line:
                    profiles.append(line)
                    continue
            if line == "PROFILE NAMES:":
                in_names = True
            elif line == "CROSS-SECTION:":
                section = {"cut": [], "elevations": [], "extents": [], "profiles": profiles}
                block = None
            elif section is None:
                continue
            elif line == "END:":
                sections.append(section)
                section = block = None
            elif keyword == "STREAM ID":
                section["river"] = value
            elif keyword == "REACH ID":
                section["reach"] = value
            elif keyword == "STATION":
                section["station"] = value.rstrip("*")
            elif keyword == "WATER ELEVATION":
                section["elevations"] = [float(v) if v.strip() else None for v in value.split(",")]
                block = None
            elif keyword in ("CUT LINE", "WATER SURFACE EXTENTS", "SURFACE LINE") and not value:
                block = keyword
            elif ":" in line:
                block = None
            elif block == "CUT LINE" and line:
                section["cut"].append(tuple(float(v) for v in line.split(",")))
            elif block == "WATER SURFACE EXTENTS" and line:
                section["extents"].append(tuple(float(v) for v in line.split(",")))
    return sections


def write_results_export(path):
    """A results export of three profiles on a bending reach: sections whose cut lines bend (three
    to five vertices), with extents exactly on them (where the cut line runs at 45 degrees or
    along an axis, the coordinates in quarters), a profile without extents (its line the whole
    cut line), a section without one profile's elevation, and an interpolated station."""
    profiles = ["PF 1", "PF 2", "Max WS"]
    lines = ["BEGIN HEADER:", "UNITS: METRIC", f"NUMBER OF PROFILES: {len(profiles)}",
             "PROFILE NAMES:"] + [f"  {name}" for name in profiles] + [
             "NUMBER OF CROSS-SECTIONS: 5", "END HEADER:", "", "BEGIN CROSS-SECTIONS:"]
    for n in range(5):
        station = 2000 - 250 * n
        x, y = 1000.0 + 150 * n, 5000.0 + 40 * n * n
        # From the left bank: 30 west along the axis, then 45 degrees down, then 30 east.
        cut = [(x - 60, y + 20), (x - 30, y + 20), (x, y - 10), (x + 30, y - 10), (x + 60, y - 10)]
        if n == 3:
            cut = cut[1:4]
        base = 100 - 0.5 * n
        elevations = [base + 0.25, None if n == 2 else base + 1.5, base + 2.125]
        # PF 1 within the sloping leg, PF 2 reaching over the bends onto the flat legs (on the
        # short cut line, its two ends), Max WS without extents.
        extents = [(x - 25, y + 15, x + 5.5, y - 10), (x - 40.25, y + 20, x + 45.75, y - 10)]
        if n == 3:
            extents[1] = (x - 30, y + 20, x + 30, y - 10)
        lines += ["  CROSS-SECTION:", "    STREAM ID: Tamber", "    REACH ID: Main",
                  f"    STATION: {station}{'*' if n == 1 else ''}", "    CUT LINE:"]
        lines += [f"      {px!r}, {py!r}" for px, py in cut]
        lines.append("    WATER ELEVATION: " +
                     ", ".join("" if e is None else repr(e) for e in elevations))
        lines.append("    WATER SURFACE EXTENTS:")
        lines += ["      " + ", ".join(repr(v) for v in extent) for extent in extents]
        lines += ["    SURFACE LINE:"] + [f"      {px!r}, {py!r}, {base + 5!r}" for px, py in cut]
        lines += ["  END:", ""]
    lines += ["END CROSS-SECTIONS:", ""]
    with open(path, "w", encoding="utf-8", newline="\r\n") as file:
        file.write("\n".join(lines))
