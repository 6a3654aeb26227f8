"""The checks of a clients' script, one line each, and the closing line that counts them."""

import sys

passed = failed = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print(f"{name}: ok")
    else:
        failed += 1
        print(f"{name}: FAILED" + (f"\n  {detail}" if detail else ""))


def close(suite):
    """Prints "SUITE: N passed, M failed" and ends the script, with status 1 if a check failed."""
    print(f"{suite}: {passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
