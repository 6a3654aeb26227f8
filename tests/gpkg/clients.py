"""The GeoPackages of veltra_gpkg_sample read by the field's own clients: GDAL's ogrinfo (layers,
geometry types, feature counts, field types, the coordinate system), GDAL's GeoPackage validator
(but for its requirement 75 on GeoPackage 1.2's triggers: gpkg_validator.py),
geopandas (each layer, its system, coordinates to the bit, NULLs) and QGIS (every layer valid, with
its system, rendered to a PNG).

    clients.py SAMPLE_PROGRAM VALIDATOR PICTURE

Runs with Debian's Python (python3-gdal, python3-geopandas, python3-qgis). Prints one line per
check and closes with "gpkg-clients: N passed, M failed"; exits 1 when a check failed.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

from check_tally import check, close
from gpkg_validator import validator_findings

SAMPLE, VALIDATOR, PICTURE = sys.argv[1:4]

SECTION = [("river", "String"), ("reach", "String"), ("station", "String"),
           ("interpolated", "Integer64")]
# Every layer the sample writes: ogrinfo's geometry name, its feature count, its fields.
LAYERS = {
    "cross_sections": ("Line String", 2, SECTION + [
        ("node_name", "String"), ("bank_left", "Real"), ("bank_right", "Real"),
        ("length_left", "Real"), ("length_channel", "Real"), ("length_right", "Real"),
        ("n_values", "String"), ("ground_points", "Integer64"), ("wse_PF_1", "Real"),
        ("wse_PF_2", "Real")]),
    "surface_lines": ("3D Line String", 1, SECTION + [("points", "Integer64")]),
    "surface_points": ("3D Point", 3, SECTION + [("point", "Integer64"), ("distance", "Real"),
                                                 ("z", "Real")]),
    "bank_points": ("Point", 2, SECTION + [("side", "String"), ("fraction", "Real")]),
    "water_surface_extents": ("Line String", 2, SECTION + [("profile", "String"),
                                                           ("elevation", "Real")]),
    "centerlines": ("3D Measured Line String", 1, [("river", "String"), ("reach", "String"),
                                                   ("from_point", "Integer64"),
                                                   ("to_point", "Integer64")]),
    "network_points": ("Point", 2, [("id", "Integer64"), ("z", "Real")]),
    "flood_extents": ("Multi Polygon", 1, [("profile", "String")]),
    "storage_areas": ("Polygon", 2, [("id", "String"), ("elevation_volume", "String")]),
    "ineffective_areas": ("Polygon", 1, [("id", "String")]),
    "levees": ("3D Line String", 1, [("id", "String")]),
    "structures": ("Line String", 2, [("kind", "String"), ("river", "String"), ("reach", "String"),
                                      ("station", "String"), ("node_name", "String"),
                                      ("us_distance", "Real"), ("top_width", "Real")]),
    "structure_profiles": ("3D Line String", 1, [("kind", "String"), ("river", "String"),
                                                 ("reach", "String"), ("station", "String")]),
    "header": ("None", 2, [("name", "String"), ("value", "String")]),
}

# A shapefile's .prj without an authority: GDAL and QGIS must still tell the system.
TEXAS_PRJ = (
    'PROJCS["NAD_1983_StatePlane_Texas_Central_FIPS_4203_Feet",GEOGCS["GCS_North_American_1983",'
    'DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],'
    'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],'
    'PROJECTION["Lambert_Conformal_Conic"],PARAMETER["False_Easting",2296583.333333333],'
    'PARAMETER["False_Northing",9842500.0],PARAMETER["Central_Meridian",-100.3333333333333],'
    'PARAMETER["Standard_Parallel_1",30.11666666666667],'
    'PARAMETER["Standard_Parallel_2",31.88333333333333],'
    'PARAMETER["Latitude_Of_Origin",29.66666666666667],UNIT["Foot_US",0.3048006096012192]]')


def ogrinfo_layers(path):
    """Each layer of `ogrinfo -so -al`: geometry, count, fields and the SRS text."""
    text = subprocess.run(["ogrinfo", "-so", "-al", path], capture_output=True, text=True,
                          check=True).stdout
    layers = {}
    for block in text.split("\nLayer name: ")[1:]:
        lines = block.splitlines()
        name = lines[0]
        geometry = re.search(r"^Geometry: (.*)$", block, re.M).group(1)
        count = int(re.search(r"^Feature Count: (\d+)$", block, re.M).group(1))
        fields = re.findall(r"^(\w+): (\w+) \(", block, re.M)
        fields = [f for f in fields if f[0] not in ("Geometry", "Extent")]
        srs = block.split("Layer SRS WKT:\n", 1)[1].split("\nData axis", 1)[0] \
            if "Layer SRS WKT:" in block else ""
        layers[name] = (geometry, count, fields, srs)
    return layers


def check_ogrinfo(label, path, srs_test):
    layers = ogrinfo_layers(path)
    check(f"ogrinfo {label}: the layers, blocked_obstructions absent",
          sorted(layers) == sorted(LAYERS), f"{sorted(layers)}")
    for name, (geometry, count, fields) in LAYERS.items():
        got = layers.get(name)
        want = (geometry, count, fields)
        check(f"ogrinfo {label}: {name}", got is not None and got[:3] == want, f"{got} != {want}")
        if got is not None and geometry != "None":
            ok, what = srs_test(got[3])
            check(f"ogrinfo {label}: {name} system {what}", ok, got[3][:300])


def check_spatial_filter(path):
    """GDAL's spatial filter goes through the R-tree: a window around the second ground point."""
    text = subprocess.run(["ogrinfo", "-so", "-spat", "500140", "5200020", "500141", "5200021",
                           path, "surface_points"], capture_output=True, text=True).stdout
    check("ogrinfo: a spatial filter through the R-tree", "Feature Count: 1\n" in text, text[-300:])


def check_validator(label, path):
    # All but requirement 75's update1 and update3, which GDAL 3.6 still asks for (gpkg_validator).
    ok, output = validator_findings(VALIDATOR, path)
    check(f"validate_gpkg {label}", ok, output)


def check_geopandas(path):
    import fiona
    import geopandas
    import pandas
    names = fiona.listlayers(path)
    check("geopandas: the layers", sorted(names) == sorted(LAYERS), f"{names}")
    for name, (geometry, count, fields) in LAYERS.items():
        frame = geopandas.read_file(path, layer=name)
        columns = [f for f, _ in fields]
        ok = len(frame) == count and [c for c in frame.columns if c != "geometry"] == columns
        if geometry != "None":
            ok = ok and frame.crs is not None and frame.crs.to_epsg() == 32633
            three_d = geometry.startswith("3D")
            present = frame.geometry.dropna()
            ok = ok and len(present) > 0 and bool(present.has_z.all()) == three_d
        check(f"geopandas: {name}", ok, f"{len(frame)} rows, {list(frame.columns)}, {frame.crs}")
    points = geopandas.read_file(path, layer="surface_points")
    second = points.geometry.iloc[1]
    check("geopandas: a point's X, Y and Z to the bit",
          (second.x, second.y, second.z) == (500140.5, 5200020.3125, 98.5)
          and points["distance"].iloc[1] == 44.97, f"{second.wkt} {points['distance'].iloc[1]!r}")
    sections = geopandas.read_file(path, layer="cross_sections")
    check("geopandas: NULL geometry and NULL values",
          sections.geometry.iloc[1] is None and math.isnan(sections["bank_left"].iloc[1])
          and pandas.isna(sections["node_name"].iloc[1]) and sections["node_name"].iloc[0] == 'Weir, "old"'
          and sections["river"].iloc[0] == "Rhône",
          f"{sections.iloc[1].to_dict()}")


def check_qgis(path, wkt_path, picture):
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.environ.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
    from qgis.core import (QgsApplication, QgsMapRendererParallelJob, QgsMapSettings,
                           QgsRectangle, QgsVectorLayer)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor
    app = QgsApplication([], False)
    app.initQgis()
    layers = []
    for name, (geometry, count, _) in LAYERS.items():
        layer = QgsVectorLayer(f"{path}|layername={name}", name, "ogr")
        ok = layer.isValid() and layer.featureCount() == count
        if geometry != "None":
            ok = ok and layer.crs().authid() == "EPSG:32633"
            layers.append(layer)
        check(f"qgis: {name}", ok, f"valid {layer.isValid()}, {layer.featureCount()} features, "
                                   f"{layer.crs().authid()}")
    texas = QgsVectorLayer(f"{wkt_path}|layername=levees", "levees", "ogr")
    check("qgis: the system of a .prj without authority", texas.isValid()
          and texas.crs().description() == "NAD83 / Texas Central (ftUS)",
          texas.crs().description())
    settings = QgsMapSettings()
    settings.setLayers(list(reversed(layers)))
    settings.setDestinationCrs(layers[0].crs())
    extent = QgsRectangle()
    for layer in layers:
        extent.combineExtentWith(layer.extent())
    extent.scale(1.05)
    settings.setExtent(extent)
    settings.setOutputSize(QSize(800, 600))
    settings.setBackgroundColor(QColor(255, 255, 255))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    image.save(picture, "png")
    drawn = sum(1 for x in range(0, 800, 4) for y in range(0, 600, 4)
                if image.pixelColor(x, y) != QColor(255, 255, 255))
    check("qgis: every layer rendered to a PNG", os.path.getsize(picture) > 0 and drawn > 100,
          f"{drawn} drawn pixels of 30000 sampled")
    # The layers go before the application does: QGIS ends with a crash otherwise.
    del job, settings, layers, layer, texas
    app.exitQgis()


def main():
    folder = tempfile.mkdtemp()
    prj = os.path.join(folder, "texas.prj")
    with open(prj, "w") as file:
        file.write(TEXAS_PRJ)
    samples = {
        "EPSG:32633": ["--epsg", "32633"],
        "WKT without authority": ["--wkt", prj],
        "no system": [],
    }
    paths = {}
    for label, options in samples.items():
        paths[label] = os.path.join(folder, re.sub(r"\W+", "_", label) + ".gpkg")
        subprocess.run([SAMPLE, paths[label]] + options, check=True)
    epsg = lambda srs: (srs.rstrip().endswith('ID["EPSG",32633]]'), "EPSG:32633")
    texas = lambda srs: (srs.startswith('PROJCRS["NAD83 / Texas Central (ftUS)"'), "Texas Central")
    undefined = lambda srs: (srs.startswith('ENGCRS["Undefined Cartesian SRS"'), "undefined Cartesian")
    check_ogrinfo("EPSG:32633", paths["EPSG:32633"], epsg)
    check_ogrinfo("WKT", paths["WKT without authority"], texas)
    check_ogrinfo("no system", paths["no system"], undefined)
    check_spatial_filter(paths["EPSG:32633"])
    for label, path in paths.items():
        check_validator(label, path)
    check_geopandas(paths["EPSG:32633"])
    check_qgis(paths["EPSG:32633"], paths["WKT without authority"], PICTURE)
    close("gpkg-clients")


main()
