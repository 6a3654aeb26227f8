"""GDAL's GeoPackage validator (validate_gpkg.py) on a GeoPackage, as the clients' tests run it
(tests/gpkg/clients.py, tests/layers/layer_clients.py): every requirement checked (-k), and
nothing reported but the one finding it is wrong about.

Debian's GDAL 3.6 checks requirement 75 (the R-tree's triggers) against the six triggers of
GeoPackage 1.2. The writer writes 1.4's seven, which replaced update1 and update3 by update5,
update6 and update7 so that a client's UPSERT works, so the validator reports those two as
missing for every R-tree: exactly those lines are allowed, every other line fails the check.
"""
import re
import subprocess

ALLOWED = re.compile(r"Req 75: rtree_.+_geom_update[13] trigger missing")


def validator_findings(validator, path):
    """What the validator reports of the file beyond what is allowed: (ok, its output)."""
    run = subprocess.run(["/usr/bin/python3", validator, "-k", path], capture_output=True,
                         text=True)
    unexpected = [line for line in run.stdout.splitlines() if not ALLOWED.fullmatch(line)]
    ok = run.returncode in (0, 1) and not unexpected and not run.stderr.strip()
    # A status of 1 with nothing beyond the allowed lines only: the validator says 1 for those.
    ok = ok and (run.returncode == 0) == (not run.stdout.strip())
    return ok, run.stdout + run.stderr
