"""VELTRA_BATCH's coordinate systems as the field's clients read them back: for each way a user
gives a system (--crs EPSG:N, --crs ESRI:N, NAME.prj as ESRI writes it, with a byte-order mark,
in Windows-1252, a WKT 2 file as --crs FILE), the GeoPackage's row is read by GDAL's osr (from the
stored definition alone), gdalsrsinfo, pyproj (CRS.from_wkt(definition)), geopandas and QGIS
(offscreen), which must all name the same system; and the failures (an unknown code, a garbage
file, an empty file, by --crs and as NAME.prj) write no GeoPackage and exit as they must.

    system_clients.py VELTRA_BATCH EXPORT FIXTURES

EXPORT is an export to convert, FIXTURES the folder of tests/gpkg/fixtures/systems. Runs with
Debian's Python (python3-gdal, python3-geopandas, python3-qgis). Prints one line per check and
closes with "system-clients: N passed, M failed"; exits 1 when a check failed.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

from check_tally import check, close

BATCH, EXPORT, FIXTURES = sys.argv[1:4]

# label, the option or the NAME.prj's fixture, the authority and code each client must name
# (None: a system of its own, then its name).
SYSTEMS = [
    ("--crs EPSG:2271", ["--crs", "EPSG:2271"], None, ("EPSG", 2271)),
    ("--crs ESRI:102003", ["--crs", "ESRI:102003"], None, ("ESRI", 102003)),
    ("ESRI .prj of EPSG:2180", [], "esri_2180.prj", ("EPSG", 2180)),
    (".prj with a byte-order mark", [], "bom_32633.prj", ("EPSG", 32633)),
    ("Windows-1252 .prj", [], "cp1252_local.prj", "Grille locale Z\u00fcrich"),
    ("--crs WKT2_FILE", ["--crs", os.path.join(FIXTURES, "wkt2_2271.wkt")], None, ("EPSG", 2271)),
]
# label, the option or the NAME.prj's fixture, the exit status and its message.
FAILURES = [
    ("unknown code", ["--crs", "EPSG:999999"], None, 2, "unknown coordinate system 'EPSG:999999'"),
    ("garbage --crs FILE", ["--crs", os.path.join(FIXTURES, "garbage.prj")], None, 2,
     "unrecognized format / unknown name"),
    ("empty --crs FILE", ["--crs", os.path.join(FIXTURES, "empty.prj")], None, 2,
     "the file is empty"),
    ("garbage NAME.prj", [], "garbage.prj", 1, "reach.prj: cannot read the coordinate system"),
    ("empty NAME.prj", [], "empty.prj", 1, "reach.prj: cannot read the coordinate system"),
]


def convert(folder, label, options, prj):
    work = os.path.join(folder, "".join(c if c.isalnum() else "_" for c in label))
    os.makedirs(work)
    shutil.copy(EXPORT, os.path.join(work, "reach.txt"))
    if prj:
        shutil.copy(os.path.join(FIXTURES, prj), os.path.join(work, "reach.prj"))
    run = subprocess.run([BATCH, "-f", "gpkg"] + options + ["reach.txt"], cwd=work,
                         capture_output=True, text=True)
    return run, os.path.join(work, "reach.gpkg")


def stored_row(path):
    with sqlite3.connect(path) as db:
        return db.execute(
            "SELECT s.srs_name, s.organization, s.organization_coordsys_id, s.definition "
            "FROM gpkg_spatial_ref_sys s JOIN gpkg_geometry_columns g USING (srs_id) "
            "WHERE g.table_name = 'cross_sections'").fetchone()


def check_system(label, path, want, qgis_layers):
    from osgeo import osr
    import geopandas
    import pyproj
    name, organization, code, definition = stored_row(path)
    own = isinstance(want, str)
    check(f"{label}: the row", (name, organization, code) == (want, "NONE", 100000) if own
          else (organization, code) == want, f"{name}, {organization}, {code}")
    # osr from the definition alone: the authority it names, and what PROJ's matching makes of it.
    srs = osr.SpatialReference()
    ok = srs.ImportFromWkt(definition) == 0
    matches = [(m.GetAuthorityName(None), m.GetAuthorityCode(None))
               for m, confidence in srs.FindMatches() if confidence == 100] if ok else []
    if own:
        ok = ok and srs.GetName() == want and srs.GetAuthorityName(None) is None
    else:
        ok = ok and (srs.GetAuthorityName(None), srs.GetAuthorityCode(None)) == \
            (want[0], str(want[1])) and (want[0], str(want[1])) in matches
    check(f"{label}: osr from the definition", ok,
          f"{srs.GetName()}, {srs.GetAuthorityName(None)}:{srs.GetAuthorityCode(None)}, {matches}")
    info = subprocess.run(["gdalsrsinfo", "-o", "wkt1", path], capture_output=True, text=True)
    wanted = f'AUTHORITY["{want[0]}","{want[1]}"]]' if not own else None
    text = info.stdout.strip()
    check(f"{label}: gdalsrsinfo", info.returncode == 0 and
          (text.endswith(wanted) if wanted else f'"{want}"' in text.splitlines()[0]), text[-200:])
    crs = pyproj.CRS.from_wkt(definition)
    if own:
        ok = crs.to_epsg() is None and crs.name == want
    elif want[0] == "EPSG":
        ok = crs.to_epsg() == want[1]
    else:
        ok = crs.to_authority() == (want[0], str(want[1]))
    check(f"{label}: pyproj", ok, f"{crs.name}, {crs.to_authority()}")
    frame = geopandas.read_file(path, layer="cross_sections")
    ok = frame.crs is not None and (frame.crs.name == want and frame.crs.to_epsg() is None if own
                                    else frame.crs.to_authority() == (want[0], str(want[1])))
    check(f"{label}: geopandas", ok, f"{frame.crs}")
    from qgis.core import QgsCoordinateReferenceSystem, QgsVectorLayer
    layer = QgsVectorLayer(f"{path}|layername=cross_sections", "cross_sections", "ogr")
    qgis_layers.append(layer)
    crs = layer.crs()
    # A system of its own: the one QGIS makes of the definition itself. (Debian's QGIS shows a
    # name's letters beyond ASCII as U+FFFD, from a GeoPackage GDAL wrote too.)
    ok = layer.isValid() and crs.isValid() and (
        crs.description() == QgsCoordinateReferenceSystem.fromWkt(definition).description()
        and crs.description().startswith(want[:15]) and crs.authid() == "" if own
        else crs.authid() == f"{want[0]}:{want[1]}")
    check(f"{label}: qgis", ok, f"valid {layer.isValid()}, {crs.authid()}, {crs.description()}")


def main():
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.environ.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
    from qgis.core import QgsApplication
    app = QgsApplication([], False)
    app.initQgis()
    layers = []
    folder = tempfile.mkdtemp()
    for label, options, prj, want in SYSTEMS:
        run, path = convert(folder, label, options, prj)
        check(f"{label}: converted", run.returncode == 0 and os.path.exists(path),
              run.stdout + run.stderr)
        if run.returncode == 0:
            check_system(label, path, want, layers)
    for label, options, prj, status, message in FAILURES:
        run, path = convert(folder, label, options, prj)
        check(f"{label}: exit {status}, no GeoPackage", run.returncode == status and
              message in run.stderr and not os.path.exists(path), f"{run.returncode} {run.stderr}")
    del layers
    app.exitQgis()
    shutil.rmtree(folder)
    close("system-clients")


main()
