"""One GeoPackage of a whole run (--into) as the field's clients read it back: the end-to-end
case into_one_geopackage_of_every_export run again, and each export that it converts run alone
into a GeoPackage of its own; GDAL (ogr) and geopandas must find in the one GeoPackage every
layer with the sum of the exports' own feature counts, each export's features with its name in
`source` (as many as its own GeoPackage holds), the wse_ columns of every export with NULL for
the features of an export that lacks one, the Z/M of the line layers that every export's lines
have, and the coordinate system of the exports' NAME.prj files; the export that fails has no
feature in it.

    into_clients.py VELTRA_BATCH CASES_FOLDER

Runs with Debian's Python (python3-gdal, python3-geopandas). Prints one line per check and
closes with "into-clients: N passed, M failed"; exits 1 when a check failed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gpkg"))
from check_tally import check, close  # noqa: E402

BATCH, CASES = sys.argv[1:3]
CASE = os.path.join(CASES, "into_one_geopackage_of_every_export")
CONVERTED = ["exports/upper.txt", "exports/cuts.txt", "exports/lower.txt"]
FAILED = "exports/broken.txt"
# The profiles' columns of cross_sections, and the exports whose headers lack each.
WSE_LACKED = {"wse_PF_1": ["exports/cuts.txt"],
              "wse_PF_2": ["exports/lower.txt", "exports/cuts.txt"],
              "wse_PF_3": ["exports/upper.txt", "exports/cuts.txt"]}
# ogr's geometry types of the line layers whose Z/M depend on every export's lines: the
# centerlines of one export have Z and M, of the other Z alone; the levees of one have no Z.
SHAPES = {"centerlines": "3D Line String", "levees": "Line String",
          "surface_lines": "3D Line String"}


def run(work, arguments):
    return subprocess.run([BATCH] + arguments, cwd=work, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=120,
                          env=dict(os.environ, SOURCE_DATE_EPOCH="1798848000"))


def layer_counts(path):
    """Each layer's feature count as GDAL reads it, and each layer's geometry type's name."""
    from osgeo import ogr
    source = ogr.Open(path)
    counts = {layer.GetName(): layer.GetFeatureCount() for layer in source}
    types = {layer.GetName(): ogr.GeometryTypeToName(layer.GetGeomType()) for layer in source}
    return counts, types


def features(path, name, fields):
    """fid: the values of `fields` of every feature of the layer, as GDAL reads them."""
    from osgeo import ogr
    source = ogr.Open(path)
    layer = source.GetLayerByName(name)
    found = {feature.GetFID(): tuple(feature.GetField(f) for f in fields) for feature in layer}
    del layer, source
    return found


def main():
    import geopandas
    folder = tempfile.mkdtemp(prefix="veltra-into-clients.")
    try:
        work = os.path.join(folder, "into")
        shutil.copytree(os.path.join(CASE, "work"), work)
        with open(os.path.join(CASE, "args")) as file:
            arguments = [line.rstrip("\n") for line in file if line.strip()]
        into = arguments[arguments.index("--into") + 1]
        ran = run(work, arguments)
        check("the run: one export failed", ran.returncode == 1, ran.stderr)
        path = os.path.join(work, into)
        counts, types = layer_counts(path)
        # Each converted export alone, into its own GeoPackage, in the same system.
        alone = {}
        for export in CONVERTED:
            own = os.path.join(folder, "alone-" + os.path.basename(export))
            shutil.copytree(os.path.join(CASE, "work"), own)
            done = run(own, ["-f", "gpkg", "--crs", "EPSG:32633", export])
            check(f"{export} alone", done.returncode == 0, done.stderr)
            alone[export] = layer_counts(os.path.join(own, export[:-4] + ".gpkg"))[0]
        layers = sorted(set().union(*alone.values()) - {"layer_styles"})
        check("the layers: those of the exports", sorted(set(counts) - {"layer_styles"}) == layers,
              f"{sorted(counts)} != {layers}")
        for name in layers:
            total = sum(own.get(name, 0) for own in alone.values())
            check(f"gdal {name}: the sum of the exports' features", counts.get(name) == total,
                  f"{counts.get(name)} != {total}")
            frame = geopandas.read_file(path, layer=name)
            by_source = frame["source"].value_counts().to_dict()
            want = {export: own[name] for export, own in alone.items() if own.get(name)}
            check(f"geopandas {name}: source", by_source == want, f"{by_source} != {want}")
            check(f"geopandas {name}: nothing of {FAILED}", FAILED not in by_source)
            if "geometry" in frame and frame.crs is not None:
                check(f"geopandas {name}: EPSG:32633", frame.crs.to_epsg() == 32633, str(frame.crs))
            fids = sorted(features(path, name, ["source"]))
            check(f"gdal {name}: fids 1 to {len(frame)}", fids == list(range(1, len(frame) + 1)),
                  f"{fids}")
        sections = geopandas.read_file(path, layer="cross_sections")
        for column, lacking in WSE_LACKED.items():
            ok = column in sections
            for export in CONVERTED:
                values = sections.loc[sections["source"] == export, column] if ok else []
                if export in lacking:
                    ok = ok and values.isna().all()
                else:
                    ok = ok and values.notna().all()
            check(f"geopandas cross_sections: {column} NULL where an export lacks it", ok)
        for name, shape in SHAPES.items():
            check(f"gdal {name}: {shape}", types.get(name) == shape, f"{types.get(name)}")
        from osgeo import ogr
        source = ogr.Open(path)
        srs = source.GetLayerByName("cross_sections").GetSpatialRef()
        check("gdal: the system of the NAME.prj files",
              srs is not None and srs.GetAuthorityCode(None) == "32633",
              srs.ExportToWkt()[:120] if srs is not None else "none")
        del srs, source
        # The joins by the section's fid, across the exports: each row's section is its
        # export's, at its station.
        keyed = features(path, "cross_sections", ["source", "station"])
        for table in ("water_elevations", "n_values"):
            rows = features(path, table, ["section_fid", "source", "station"]).values()
            wrong = [row for row in rows if keyed.get(row[0]) != row[1:]]
            check(f"gdal {table}: joined to the sections of their exports", rows and not wrong,
                  f"{wrong}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    close("into-clients")


main()
