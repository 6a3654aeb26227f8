"""VELTRA_BATCH's GeoPackages read by the field's own clients: for every end-to-end case whose
GeoPackages are checked layer by layer (expected/layers/), the case is run again and each of its
GeoPackages is checked by GDAL's validator (but for its requirement 75 on GeoPackage 1.2's
triggers: tests/gpkg/gpkg_validator.py), read by ogrinfo (every layer with the feature count
and geometry type that SQLite gives of it, and the system the case asks for) and by geopandas;
QGIS loads every layer of the example's GeoPackage as valid, each feature layer with its stored
default style (layer_styles), and renders them so to a PNG, the README's picture of the layers.
Beside, the sections' numbers and water surfaces of tests/layers/section_clients.py.

    layer_clients.py VELTRA_BATCH VALIDATOR CASES_FOLDER PICTURE

Runs with Debian's Python (python3-gdal, python3-geopandas, python3-qgis). Prints one line per
check and closes with "layer-clients: N passed, M failed"; exits 1 when a check failed.
"""
import glob
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gpkg"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_tally import check, close  # noqa: E402
from gpkg_validator import validator_findings  # noqa: E402
import section_clients  # noqa: E402

BATCH, VALIDATOR, CASES, PICTURE = sys.argv[1:5]
# The system each case gives its layers where its --crs does not name it by a code (the others
# have none): its EPSG code, or the name of a system given by its WKT alone.
SYSTEMS = {"every_block_into_its_layer": 26915, "system_from_the_prj_beside_the_export": 32633,
           "the_example_into_its_layers": 32633,
           "system_from_a_windows_1252_prj": "NTF (Paris) / Lambert zone II \u00e9tendu",
           "system_by_epsg_code_named_in_the_summary": 2271,
           "system_by_esri_code": ("ESRI", 102003),
           "every_warning_leaves_its_attribute_empty": 32632,
           "mistyped_attributes_are_warnings": 27700,
           "a_wildcard_over_an_export_and_its_prj": 2180,
           "into_one_geopackage_of_every_export": 32633}
# ogrinfo's names of the geometry types, by gpkg_geometry_columns' name and Z/M flags.
OGR_TYPES = {("POINT", 0, 0): "Point", ("POINT", 1, 0): "3D Point",
             ("LINESTRING", 0, 0): "Line String", ("LINESTRING", 1, 0): "3D Line String",
             ("LINESTRING", 1, 1): "3D Measured Line String", ("POLYGON", 0, 0): "Polygon",
             ("MULTIPOLYGON", 0, 0): "Multi Polygon"}

# The areas of the features of shapes made valid (layer, fid): the flood outline of three parts,
# two overlapping squares of 4 with 1 in common and a bow-tie of two triangles of 1, has 7 + 2;
# the bow-tie storage area its two triangles of 1; those without three distinct vertices none.
AREAS = {"invalid_shapes_made_valid_or_left_empty": {
    ("flood_extents", 1): 9.0, ("flood_extents", 2): 0.75, ("flood_extents", 3): None,
    ("storage_areas", 1): 2.0, ("storage_areas", 2): None, ("storage_areas", 3): 1.0,
    ("ineffective_areas", 1): None}}


def layers_by_sqlite(path):
    """Each table of gpkg_contents: (ogrinfo's geometry name, row count)."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    layers = {}
    for table, data_type in db.execute("SELECT table_name, data_type FROM gpkg_contents"):
        (count,) = db.execute(f'SELECT count(*) FROM "{table}"').fetchone()
        geometry = "None"
        if data_type == "features":
            row = db.execute("SELECT geometry_type_name, z, m FROM gpkg_geometry_columns "
                             "WHERE table_name = ?", (table,)).fetchone()
            geometry = OGR_TYPES[tuple(row)]
        layers[table] = (geometry, count)
    db.close()
    return layers


def ogrinfo_layers(path):
    text = subprocess.run(["ogrinfo", "-so", "-al", path], capture_output=True, text=True,
                          check=True).stdout
    layers = {}
    for block in text.split("\nLayer name: ")[1:]:
        name = block.splitlines()[0]
        geometry = re.search(r"^Geometry: (.*)$", block, re.M).group(1)
        count = int(re.search(r"^Feature Count: (\d+)$", block, re.M).group(1))
        srs = block.split("Layer SRS WKT:\n", 1)[1].split("\nData axis", 1)[0] \
            if "Layer SRS WKT:" in block else ""
        layers[name] = (geometry, count, srs)
    return layers


def wkb_of(blob):
    """The WKB of a GeoPackage geometry blob: after its header and envelope."""
    envelope = {0: 0, 1: 32, 2: 48, 3: 48, 4: 64}[(blob[3] >> 1) & 7]
    return bytes(blob[8 + envelope:])


def check_validity(label, path, areas):
    """Every geometry valid as shapely (GEOS) and GDAL read it; the areas the case expects."""
    import shapely.wkb
    from osgeo import ogr
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    invalid = []
    found = {}
    for table, column in db.execute("SELECT table_name, column_name FROM gpkg_geometry_columns"):
        for fid, blob in db.execute(f'SELECT fid, "{column}" FROM "{table}"'):
            if blob is None:
                found[(table, fid)] = None
                continue
            shape = shapely.wkb.loads(wkb_of(blob))
            found[(table, fid)] = shape.area
            if not shape.is_valid:
                invalid.append(f"{table} {fid}: {shape.wkt[:80]}")
    db.close()
    check(f"shapely {label}: every geometry valid", not invalid, "; ".join(invalid[:5]))
    invalid = []
    source = ogr.Open(path)
    for layer in source:
        for feature in layer:
            geometry = feature.GetGeometryRef()
            if geometry is not None and not geometry.IsValid():
                invalid.append(f"{layer.GetName()} {feature.GetFID()}")
    source = None
    check(f"gdal {label}: every geometry valid", not invalid, "; ".join(invalid[:5]))
    for key, area in areas.items():
        got = found.get(key, "missing")
        ok = got is None if area is None else isinstance(got, float) and abs(got - area) < 1e-9
        check(f"shapely {label}: area of {key[0]} {key[1]}", ok, f"{got} != {area}")


def written_by_the_run(case, work, path):
    """A GeoPackage the case's run wrote: not a file the case gives it, unchanged."""
    given = os.path.join(CASES, case, "work", os.path.relpath(path, work))
    if os.path.isfile(given) and not os.path.islink(given):
        with open(given, "rb") as before, open(path, "rb") as after:
            if before.read() == after.read():
                return False
    with open(path, "rb") as file:
        return file.read(16) == b"SQLite format 3\0"


def run_case(case, folder):
    work = os.path.join(folder, case)
    source = os.path.join(CASES, case, "work")
    if os.path.isdir(source):
        shutil.copytree(source, work, symlinks=True)
    else:
        os.makedirs(work)
    with open(os.path.join(CASES, case, "args")) as file:
        arguments = [line.rstrip("\n") for line in file if line.strip()]
    # A line with * or ? expanded in the working folder as run_case has the shell expand it (in
    # byte order, the line kept where nothing matches).
    expanded = []
    for argument in arguments:
        matches = glob.glob(argument, root_dir=work) if re.search(r"[*?]", argument) else []
        expanded += sorted(matches, key=os.fsencode) or [argument]
    arguments = expanded
    environment = dict(os.environ, SOURCE_DATE_EPOCH="1798848000")
    subprocess.run([BATCH] + arguments, cwd=work, env=environment, capture_output=True,
                   stdin=subprocess.DEVNULL, timeout=120)
    return work


def system_of(case):
    """The system a case gives its layers: the SYSTEMS entry, else the code its --crs names."""
    if case in SYSTEMS:
        return SYSTEMS[case]
    with open(os.path.join(CASES, case, "args")) as file:
        arguments = [line.rstrip("\n") for line in file]
    for option, value in zip(arguments, arguments[1:]):
        authority, _, code = value.partition(":")
        if option == "--crs" and code.isdigit() and authority in ("EPSG", "ESRI"):
            return int(code) if authority == "EPSG" else (authority, int(code))
    return None


def check_geoPackage(label, path, epsg):
    # An EPSG code, or another authority's (authority, code).
    authority, code = epsg if isinstance(epsg, tuple) else ("EPSG", epsg)
    # All but requirement 75's update1 and update3, which GDAL 3.6 still asks for (gpkg_validator).
    ok, output = validator_findings(VALIDATOR, path)
    check(f"validate_gpkg {label}", ok, output)
    want = layers_by_sqlite(path)
    got = ogrinfo_layers(path)
    check(f"ogrinfo {label}: the layers", sorted(got) == sorted(want), f"{sorted(got)}")
    for name, (geometry, count) in want.items():
        layer = got.get(name)
        check(f"ogrinfo {label}: {name}", layer is not None and layer[:2] == (geometry, count),
              f"{layer} != {(geometry, count)}")
        if layer is not None and geometry != "None":
            srs = layer[2].rstrip()
            if isinstance(epsg, str):
                ok = srs.startswith(f'PROJCRS["{epsg}"')
            else:
                ok = srs.endswith(f'ID["{authority}",{code}]]') if epsg else \
                    srs.startswith('ENGCRS["Undefined Cartesian SRS"')
            check(f"ogrinfo {label}: {name} in {epsg or 'the undefined system'}", ok, srs[:200])
    import geopandas
    for name, (geometry, count) in want.items():
        frame = geopandas.read_file(path, layer=name)
        ok = len(frame) == count
        if geometry != "None" and isinstance(epsg, str):
            ok = ok and frame.crs is not None and frame.crs.name == epsg
        elif geometry != "None" and epsg:
            ok = ok and frame.crs is not None and frame.crs.to_authority() == (authority, str(code))
        check(f"geopandas {label}: {name}", ok, f"{len(frame)} rows, {frame.crs}")


# The layers drawn bottom to top: the areas under the lines, the points on top.
DRAWING_ORDER = ["flood_extents", "storage_areas", "ineffective_areas", "blocked_obstructions",
                 "water_surface_extents", "water_surfaces", "centerlines", "levees",
                 "cross_sections", "structures", "structure_profiles", "surface_lines",
                 "surface_points", "bank_points", "network_points"]


def stored_style(path, name):
    """The layer's default style in layer_styles, as the GeoPackage holds it: its renderer's
    type, its categories, its first symbol's layer class and options, its labelled field."""
    import xml.etree.ElementTree as ElementTree
    rows = _rows_of(path, "SELECT styleQML, styleSLD FROM layer_styles WHERE f_table_name = ? "
                          "AND f_geometry_column = 'geom' AND useAsDefault", (name,))
    if len(rows) != 1:
        return None
    qml, sld = rows[0]
    root = ElementTree.fromstring(qml)
    renderer = root.find("renderer-v2")
    symbol = renderer.find("symbols/symbol/layer")
    label = root.find("labeling/settings/text-style")
    sld_root = ElementTree.fromstring(sld.encode("utf-8"))
    return {"renderer": renderer.get("type"),
            "categories": [c.get("value") for c in renderer.findall("categories/category")],
            "class": symbol.get("class"),
            "options": {o.get("name"): o.get("value") for o in symbol.findall("Option/Option")},
            "label": label.get("fieldName") if root.get("labelsEnabled") == "1" else None,
            "sld": sld_root.tag.endswith("StyledLayerDescriptor")}


def _rows_of(path, sql, parameters=()):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    rows = db.execute(sql, parameters).fetchall()
    db.close()
    return rows


def loaded_style(layer):
    """The same of the style QGIS gave the layer as it opened it."""
    renderer = layer.renderer()
    categories = renderer.categories() if renderer.type() == "categorizedSymbol" else []
    symbol = categories[0].symbol() if categories else renderer.symbol()
    symbol_layer = symbol.symbolLayer(0)
    labeling = layer.labeling()
    return {"renderer": renderer.type(),
            "categories": [str(c.value()) if c.value() is not None else "" for c in categories],
            "class": symbol_layer.layerType(),
            "options": dict(symbol_layer.properties()),
            "label": labeling.settings().fieldName if layer.labelsEnabled() and labeling else None}


def render_with_qgis(path, picture):
    """QGIS opens every layer of the example with its stored default style (its renderer, its
    categories, its symbol and its labels the stored ones) and renders them so."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.environ.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
    from qgis.core import (QgsApplication, QgsMapRendererParallelJob, QgsMapSettings,
                           QgsRectangle, QgsVectorLayer)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor
    app = QgsApplication([], False)
    app.initQgis()
    names = layers_by_sqlite(path)
    layers = []
    for name, (geometry, count) in names.items():
        layer = QgsVectorLayer(f"{path}|layername={name}", name, "ogr")
        ok = layer.isValid() and layer.featureCount() == count
        if geometry != "None":
            ok = ok and layer.crs().authid() == "EPSG:32633"
        check(f"qgis: the example's {name}", ok, f"valid {layer.isValid()}, "
                                                 f"{layer.featureCount()} features, "
                                                 f"{layer.crs().authid()}")
        if geometry == "None":
            continue
        stored = stored_style(path, name)
        check(f"layer_styles: the example's {name} has one default style, its SLD well formed",
              stored is not None and stored["sld"])
        if stored is None:
            continue
        loaded = loaded_style(layer)
        # Every option the style gives, as QGIS read it (QGIS adds its own defaults beside).
        ok = all(loaded[key] == stored[key] for key in ("renderer", "categories", "class", "label"))
        ok = ok and all(loaded["options"].get(k) == v for k, v in stored["options"].items())
        check(f"qgis: the example's {name} opens with its stored style", ok,
              f"{ {k: loaded[k] for k in ('renderer', 'categories', 'class', 'label')} } != "
              f"{ {k: stored[k] for k in ('renderer', 'categories', 'class', 'label')} }; "
              f"{[(k, loaded['options'].get(k), v) for k, v in stored['options'].items() if loaded['options'].get(k) != v]}")
        layers.append(layer)
    layers.sort(key=lambda layer: DRAWING_ORDER.index(layer.name()), reverse=True)
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(layers[0].crs())
    extent = QgsRectangle()
    for layer in layers:
        extent.combineExtentWith(layer.extent())
    extent.scale(1.08)
    settings.setExtent(extent)
    settings.setOutputSize(QSize(900, 700))
    settings.setBackgroundColor(QColor(255, 255, 255))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    image.save(picture, "png")
    check("qgis: the example's layers rendered to a PNG", os.path.getsize(picture) > 0)
    del job, settings, layers, layer
    app.exitQgis()


def main():
    folder = tempfile.mkdtemp()
    example = None
    from osgeo import gdal
    gdal.UseExceptions()
    for case in sorted(os.listdir(CASES)):
        if not os.path.isfile(os.path.join(CASES, case, "args")):
            continue
        work = run_case(case, folder)
        for top, _, names in os.walk(work):
            for name in sorted(names):
                path = os.path.join(top, name)
                if name.endswith(".gpkg") and written_by_the_run(case, work, path):
                    check_validity(f"{case}/{os.path.relpath(path, work)}", path,
                                   AREAS.get(case, {}) if name == "shapes.gpkg" else {})
        expected = os.path.join(CASES, case, "expected", "layers")
        if not os.path.isdir(expected):
            continue
        for name in sorted(os.listdir(expected)):
            path = os.path.join(work, name[:-len(".txt")])
            label = f"{case}/{name[:-4]}"
            check_geoPackage(label, path, system_of(case))
            section_clients.check_station_numbers(check, label, path)
            section_clients.check_n_values(check, label, path)
            if case == "the_example_into_its_layers":
                example = path
                # The example writes its extents with two decimals, as near the cut line as
                # that gives: half a unit of the last digit in x and y.
                section_clients.check_water_surfaces(check, label, path,
                                                     os.path.join(work, "reach.txt"), 0.0071)
    # A results export of its own, its extents exactly on its bending cut lines.
    work = os.path.join(folder, "results")
    os.mkdir(work)
    export = os.path.join(work, "results.txt")
    section_clients.write_results_export(export)
    run = subprocess.run([BATCH, "results.txt"], cwd=work, capture_output=True, text=True)
    check("the generated results export converted", run.returncode == 0, run.stdout + run.stderr)
    path = os.path.join(work, "results.gpkg")
    check_geoPackage("generated results", path, None)
    section_clients.check_station_numbers(check, "generated results", path)
    section_clients.check_water_surfaces(check, "generated results", path, export, 1e-9)
    render_with_qgis(example, PICTURE)
    close("layer-clients")


main()
