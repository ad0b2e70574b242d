#!/usr/bin/env python3
"""Writes gzip-compressed tars from JSON lists of entries (any entry, hostile ones included).

  make_archive.py SPEC.json OUT.tar.gz
  make_archive.py BATCH.json           (a list of {"out": path, "entries": [...]})

Entry: {"name", "type": file|dir|symlink|hardlink|chr|blk|fifo, "data", "mode", "target"}
"""
import io
import json
import sys
import tarfile

TYPES = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE,
         "hardlink": tarfile.LNKTYPE, "chr": tarfile.CHRTYPE, "blk": tarfile.BLKTYPE, "fifo": tarfile.FIFOTYPE}


def write(entries, out):
    with tarfile.open(out, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            info.type = TYPES[e.get("type", "file")]
            info.mode = int(e.get("mode", "0o755" if info.type == tarfile.DIRTYPE else "0o644"), 8)
            info.mtime = 1700000000
            data = e.get("data", "").encode()
            if info.type in (tarfile.SYMTYPE, tarfile.LNKTYPE):
                info.linkname = e["target"]
            if info.type in (tarfile.CHRTYPE, tarfile.BLKTYPE):
                info.devmajor, info.devminor = 1, 3
            if info.type == tarfile.REGTYPE:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
            else:
                tar.addfile(info)


spec = json.load(open(sys.argv[1]))
if len(sys.argv) > 2:
    write(spec, sys.argv[2])
else:
    for job in spec:
        write(job["entries"], job["out"])
