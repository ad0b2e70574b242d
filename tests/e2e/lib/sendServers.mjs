// Loopback servers for the send suite: an echo/cookie/redirect server on 127.0.0.1, a second one on
// another port (redirect target, records what reached it), and an https one with a self-signed
// certificate made for the run.
import http from 'node:http';
import https from 'node:https';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const listen = (server, host = '127.0.0.1') =>
  new Promise((resolve) => server.listen(0, host, () => resolve(server.address().port)));

/**
 * A JSON array of short strings, about `bytes` bytes long, with a 3-byte character ("€") whose first
 * byte is the last byte before the 2 MiB border.
 */
export function bigJson(bytes) {
  const border = 2 * 1024 * 1024;
  const item = '"' + 'a'.repeat(60) + '",';
  const head = '{"items":[';
  const before = Math.floor((border - 200 - head.length) / item.length);
  let length = head.length + before * item.length;
  // Pad so that the euro sign (3 bytes) starts at border - 1: quote, padding, then the sign.
  const pad = border - 1 - length - 1;
  const holder = '"' + 'p'.repeat(pad) + '€",';
  length += pad + 1 + 3 + 2;
  const after = Math.max(0, Math.floor((bytes - length - 8) / item.length));
  return head + item.repeat(before) + holder + item.repeat(after) + '"end"]}';
}

/** Half a second of a 440 Hz tone, 8 kHz mono 16-bit PCM. */
export function tinyWav() {
  const samples = 4000;
  const b = Buffer.alloc(44 + samples * 2);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + samples * 2, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8000, 24);
  b.writeUInt32LE(16000, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) b.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 8000)), 44 + i * 2);
  return b;
}

/** A one-page PDF showing one line of text, with a correct cross-reference table. */
export function tinyPdf(line) {
  const content = `BT /F1 24 Tf 72 720 Td (${line}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

export async function startSendServers() {
  const seen = { main: [], other: [], tls: [] };
  const record = (list, req) => list.push({ method: req.method, url: req.url, headers: { ...req.headers } });
  let big = null;

  const other = http.createServer((req, res) => {
    record(seen.other, req);
    res.setHeader('content-type', 'application/json');
    res.setHeader('set-cookie', 'landed=yes; Path=/');
    res.end(JSON.stringify({ landed: true, gotAuthorization: 'authorization' in req.headers, gotCookie: 'cookie' in req.headers }));
  });
  const otherPort = await listen(other);

  const main = http.createServer((req, res) => {
    record(seen.main, req);
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/json') {
      res.setHeader('content-type', 'application/json');
      res.setHeader('set-cookie', ['session=abc123; Path=/; HttpOnly', 'theme=dark; Path=/']);
      res.setHeader('x-served-by', 'loopback');
      res.end('{"id":12345678901234567890,"price":1.0,"name":"Tolvek","tags":["a","b"]}');
    } else if (url.pathname === '/echo') {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ method: req.method, url: req.url, headers: req.headers }));
    } else if (url.pathname === '/redirect') {
      res.statusCode = 302;
      res.setHeader('set-cookie', 'hop=1; Path=/');
      res.setHeader('location', `http://localhost:${otherPort}/landing`);
      res.end();
    } else if (url.pathname === '/slow') {
      setTimeout(() => {
        res.setHeader('content-type', 'text/plain');
        res.end('late');
      }, Number(url.searchParams.get('ms') || 3000));
    } else if (url.pathname === '/big') {
      big ??= Buffer.from(bigJson(10 * 1024 * 1024 + 300 * 1024));
      res.setHeader('content-type', 'application/json');
      res.setHeader('content-length', big.length);
      res.end(big);
    } else if (url.pathname === '/media/wav') {
      res.setHeader('content-type', 'audio/wav');
      res.end(tinyWav());
    } else if (url.pathname === '/media/pdf') {
      res.setHeader('content-type', 'application/pdf');
      res.end(tinyPdf('Tolvek PDF preview'));
    } else if (url.pathname === '/wide') {
      // A JSON text past the size the tab row keeps apart, with characters of every UTF-8 length.
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ rows: Array.from({ length: 3000 }, (_, i) => ({ i, text: `row ${i} é € 😀` })) }));
    } else if (url.pathname === '/small') {
      res.setHeader('content-type', 'text/plain');
      res.end('ok');
    } else {
      res.statusCode = 404;
      res.end('not found');
    }
  });
  const mainPort = await listen(main);

  const dir = mkdtempSync(join(tmpdir(), 'tolvek-send-tls-'));
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
    '-subj', '/CN=localhost/O=Tolvek Test',
    '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1',
    '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'),
  ], { stdio: 'ignore' });
  const tls = https.createServer({ key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) }, (req, res) => {
    record(seen.tls, req);
    res.setHeader('content-type', 'application/json');
    res.end('{"secure":true}');
  });
  const tlsPort = await listen(tls);

  return {
    seen,
    mainPort,
    otherPort,
    tlsPort,
    bigBody: () => (big ??= Buffer.from(bigJson(10 * 1024 * 1024 + 300 * 1024))),
    close: () => Promise.all([main, other, tls].map((s) => new Promise((r) => { s.closeAllConnections?.(); s.close(r); }))),
  };
}
