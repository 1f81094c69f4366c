#!/usr/bin/env python3
"""gzip -9n: compresses IN to OUT with no name and no time stamp, so a
package's man pages and changelogs are the same bytes on every build."""

import gzip
import sys

if len(sys.argv) != 3:
    sys.exit("usage: gzip_n.py IN OUT")
with open(sys.argv[1], "rb") as source:
    data = source.read()
with open(sys.argv[2], "wb") as target:
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=target, mtime=0) as packed:
        packed.write(data)
