#!/usr/bin/python3
"""A scripted HTTP/1.1 server for byte-exact cases of the HTTP engine tests.

Every response is written exactly as scripted and the connection is closed
after it. Paths:
  /echo                 200 JSON of the request as received (method, target, headers in order, body in base64)
  /raw/<b64url>         the decoded bytes verbatim
  /chain/<n>            302 to /chain/<n-1> until 0, which answers 200 "done"
  /status/<code>        that status with a reason text of its own, body "s"
  /hold                 answers 200 "released" once /_release has been called
  /drip/<n>/<ms>        a head with Content-Length n, then one byte every <ms> milliseconds
  /encoded/<codings>    ENCODED_TEXT compressed with the comma-separated codings in order
                        (gzip, deflate, gzip2 = two gzip members, cut = the last coding's output halved)
Query options on any path: delay=<ms> (wait before answering), hold=1 (wait for /_release).
Control: /_log (requests seen, JSON), /_clear, /_release, /_holding (count of held requests), /_close.
The actual port is written to the file given with --portfile once listening.
"""
import argparse
import asyncio
import base64
import json
import sys
import urllib.parse
import zlib

ENCODED_TEXT = ("Tolvek decodes this text. " * 200).encode()
LOG = []
GATE = None
HOLDING = 0


async def read_request(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head[:-4].split(b"\r\n")
    method, target, version = lines[0].split(b" ", 2)
    headers = []
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        headers.append([name.decode("latin-1"), value.strip().decode("latin-1")])
    body = b""
    lower = {n.lower(): v for n, v in headers}
    if "content-length" in lower:
        body = await reader.readexactly(int(lower["content-length"]))
    elif lower.get("transfer-encoding", "").lower() == "chunked":
        while True:
            size = int((await reader.readline()).strip().split(b";")[0], 16)
            chunk = await reader.readexactly(size + 2)
            if size == 0:
                break
            body += chunk[:-2]
    return {
        "method": method.decode("latin-1"),
        "target": target.decode("latin-1"),
        "version": version.decode("latin-1"),
        "headers": headers,
        "body": base64.b64encode(body).decode(),
    }


def response(status, body=b"", headers=(), reason=None):
    reason = reason or {200: "OK", 302: "Found"}.get(status, "Whatever")
    out = "HTTP/1.1 %d %s\r\n" % (status, reason)
    names = [h[0].lower() for h in headers]
    for name, value in headers:
        out += "%s: %s\r\n" % (name, value)
    if "content-length" not in names:
        out += "Content-Length: %d\r\n" % len(body)
    return out.encode("latin-1") + b"\r\n" + body


def gzip_bytes(data):
    c = zlib.compressobj(6, zlib.DEFLATED, 31)
    return c.compress(data) + c.flush()


async def hold():
    global HOLDING
    HOLDING += 1
    try:
        await GATE.wait()
    finally:
        HOLDING -= 1


async def handle(reader, writer):
    global GATE
    try:
        req = await read_request(reader)
    except (asyncio.IncompleteReadError, ConnectionError, ValueError, asyncio.LimitOverrunError):
        writer.close()
        return
    try:
        parts = urllib.parse.urlsplit(req["target"])
        path = parts.path
        query = dict(urllib.parse.parse_qsl(parts.query))
        if not path.startswith("/_"):
            LOG.append(req)
        if "delay" in query:
            await asyncio.sleep(int(query["delay"]) / 1000)
        if query.get("hold") == "1":
            await hold()

        if path == "/_log":
            out = response(200, json.dumps(LOG).encode(), [("Content-Type", "application/json")])
        elif path == "/_clear":
            LOG.clear()
            out = response(200, b"ok")
        elif path == "/_release":
            GATE.set()
            GATE = asyncio.Event()
            out = response(200, b"ok")
        elif path == "/_holding":
            out = response(200, str(HOLDING).encode())
        elif path == "/_close":
            writer.close()
            return
        elif path == "/echo":
            out = response(200, json.dumps(req).encode(), [("Content-Type", "application/json")])
        elif path.startswith("/raw/"):
            out = base64.urlsafe_b64decode(path[5:] + "=" * (-len(path[5:]) % 4))
        elif path.startswith("/chain/"):
            n = int(path[7:])
            if n > 0:
                out = response(302, b"", [("Location", "/chain/%d" % (n - 1))])
            else:
                out = response(200, b"done", [("Content-Type", "text/plain")])
        elif path.startswith("/status/"):
            out = response(int(path[8:]), b"s", [("Content-Type", "text/plain")], reason="Server Words")
        elif path == "/hold":
            await hold()
            out = response(200, b"released", [("Content-Type", "text/plain")])
        elif path.startswith("/encoded/"):
            data = ENCODED_TEXT
            names = []
            for coding in path[9:].split(","):
                if coding == "gzip":
                    data = gzip_bytes(data)
                elif coding == "gzip2":
                    half = len(data) // 2
                    data = gzip_bytes(data[:half]) + gzip_bytes(data[half:])
                    coding = "gzip"
                elif coding == "deflate":
                    data = zlib.compress(data)
                elif coding == "cut":
                    data = data[: len(data) // 2]
                    continue
                names.append(coding)
            out = response(200, data, [("Content-Type", "text/plain"), ("Content-Encoding", ", ".join(names))])
        elif path.startswith("/drip/"):
            _, _, n, ms = path.split("/")
            writer.write(response(200, b"", [("Content-Type", "text/plain"), ("Content-Length", n)]))
            await writer.drain()
            for _ in range(int(n)):
                await asyncio.sleep(int(ms) / 1000)
                writer.write(b"x")
                await writer.drain()
            writer.close()
            return
        else:
            out = response(404, b"no such scenario")
        writer.write(out)
        await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def main():
    global GATE
    GATE = asyncio.Event()
    ap = argparse.ArgumentParser()
    ap.add_argument("--portfile", required=True)
    args = ap.parse_args()
    v4 = await asyncio.start_server(handle, "127.0.0.1", 0, limit=1 << 20)
    port = v4.sockets[0].getsockname()[1]
    servers = [v4]
    try:
        servers.append(await asyncio.start_server(handle, "::1", port, limit=1 << 20))
    except OSError:
        pass
    with open(args.portfile + ".tmp", "w") as f:
        f.write(str(port))
    import os
    os.rename(args.portfile + ".tmp", args.portfile)
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
