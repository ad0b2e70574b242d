// Large command answers in the real window, timed in the page, each against the same run's idle wait:
//  - one 2 MiB base64 slice of a stored body (artifact_read_slice), alone and followed by the page's
//    base64 decode of it;
//  - a loop of slices read back to back as "Load full response" reads them (each kept), 64 MiB;
//  - the 8.65 MiB inline JSON answer of a 10 MiB send (send_request).
// Per case, medians of RUNS: round trip, the longest gap between the page's animation frames, the
// longest main-thread task of the page (a chain of timers that runs while the call is under way: the
// longest wait between two of them), and the main-thread CPU of the UI process and of the web
// process over the call (from their schedstat).
// Run: bench/ui_bridge_reply_bench.sh [build-dir] [runs]
// Knobs: CASES=slice,decode,loop,inline (default all); PERF=<seconds> prints the pids of both processes
// and waits that long before measuring, so that a profiler can be attached.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { Tolvek, processTree } from '../tests/e2e/lib/app.mjs';
import { median } from '../tests/e2e/lib/driven.mjs';
import { installFrameWatch } from './page_frames.mjs';

const RUNS = Number(process.argv[2] ?? 9);
const CASES = new Set((process.env.CASES ?? 'slice,decode,loop,inline').split(',').map((x) => x.trim()));
const MIB = 1024 * 1024;
const STORED = 80 * MIB;
const load = () => execFileSync('uptime').toString().trim().replace(/.*load average: /, '');

// The inline body of the large body benchmark: about 9.5 MiB of JSON rows.
const rows = [];
for (let i = 0; rows.length * 120 < 9.5 * MIB; i++) rows.push(`{"id":${i},"name":"item-${i}","price":${(i % 1000) / 10},"tags":["alpha","beta"],"ok":true,"nested":{"a":${i},"b":null}}`);
const inlineJson = Buffer.from('[' + rows.join(',') + ']');
const line = Buffer.from(`{"id":1,"name":"caf\u00e9 \u20ac","ok":true},\n`);
const piece = Buffer.concat(Array(Math.ceil(MIB / line.length)).fill(line)).subarray(0, MIB);
const server = createServer((req, res) => {
  if (req.url === '/inline') {
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': inlineJson.length });
    return res.end(inlineJson);
  }
  res.writeHead(200, { 'content-type': 'application/json', 'content-length': STORED });
  let sent = 0;
  const more = () => {
    while (sent < STORED) {
      sent += piece.length;
      if (!res.write(piece)) return res.once('drain', more);
    }
    res.end();
  };
  more();
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const app = await Tolvek.start();
const cpuNs = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]);
const webPid = () =>
  processTree(app.pid).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;
    }
  });

// One measured call: `kind` picks what runs while frames and the page's turns are watched.
async function measure(kind, arg, web) {
  const ui0 = cpuNs(app.pid);
  const web0 = cpuNs(web);
  const r = await app.evalAsync(
    async (kind, arg) => {
      const api = window.desktopAPI;
      const stopWatch = await window.__frameWatch();
      // The probe: a chain of timers (4 ms apart once nested); the longest wait between two of them,
      // less those 4 ms, bounds the longest task that ran meanwhile. (A message channel would be
      // quicker, but its messages go through the other processes and load them.)
      let probeLast = performance.now();
      let task = 0;
      let probing = true;
      const probe = () => {
        const n = performance.now();
        task = Math.max(task, n - probeLast - 4);
        probeLast = n;
        if (probing) setTimeout(probe, 0);
      };
      setTimeout(probe, 0);
      const t0 = performance.now();
      let check = 0;
      let decodeMs = 0;
      const slice = (start) => api.artifactReadSlice({ artifactId: arg, start, end: start + 2 * 1024 * 1024, encoding: 'base64' });
      if (kind === 'idle') {
        await new Promise((r) => setTimeout(r, 80));
      } else if (kind === 'slice') {
        check = (await slice(0)).data.length;
      } else if (kind === 'decode') {
        const r = await slice(2 * 1024 * 1024);
        const d0 = performance.now();
        const bytes = Uint8Array.fromBase64 ? Uint8Array.fromBase64(r.data) : Uint8Array.from(atob(r.data), (c) => c.charCodeAt(0));
        decodeMs = performance.now() - d0;
        check = bytes.length;
      } else if (kind === 'loop') {
        const kept = [];
        for (let off = 0; off < 64 * 1024 * 1024; off += 2 * 1024 * 1024) {
          kept.push((await slice(off)).data);
          await new Promise((y) => setTimeout(y, 0));
        }
        check = kept.length;
      } else if (kind === 'inline') {
        const r = await api.sendRequest({ method: 'GET', url: arg, headers: {}, requestId: 'bench-reply' });
        check = typeof r.body === 'string' ? r.body.length : -1;
      }
      const roundTrip = performance.now() - t0;
      const gap = await stopWatch();
      probing = false;
      return { roundTrip, gap, task, check, decodeMs };
    },
    kind,
    arg,
  );
  r.uiCpu = (cpuNs(app.pid) - ui0) / 1e6;
  r.webCpu = (cpuNs(web) - web0) / 1e6;
  return r;
}

try {
  await app.open();
  await installFrameWatch(app);
  await app.wd('POST', '/timeouts', { script: 1_800_000 });
  await app.dispatch({ type: 'settings/setRequestTimeout', payload: 0 });
  const web = webPid();
  const stored = await app.evalAsync((u) => window.desktopAPI.sendRequest({ method: 'GET', url: u, headers: {}, requestId: 'bench-stored' }), `${base}/stored`);
  const artifactId = stored.body?.artifactId;
  if (!artifactId) throw new Error('the stored body has no artifact');
  if (Number(process.env.PERF) > 0) {
    console.log(`web process ${web}, UI process ${app.pid}; measuring in ${process.env.PERF} s`);
    await new Promise((r) => setTimeout(r, Number(process.env.PERF) * 1000));
  }
  console.log(`load average at start: ${load()}`);
  const cases = [
    ['idle (no call, 80 ms wait)', 'idle', null],
    ...(CASES.has('slice') ? [['2 MiB slice (base64)', 'slice', artifactId]] : []),
    ...(CASES.has('decode') ? [['2 MiB slice + page decode', 'decode', artifactId]] : []),
    ...(CASES.has('loop') ? [['64 MiB of slices, back to back', 'loop', artifactId]] : []),
    ...(CASES.has('inline') ? [['8.65 MiB inline JSON answer', 'inline', `${base}/inline`]] : []),
  ];
  const results = Object.fromEntries(cases.map(([label]) => [label, []]));
  for (const [, kind, arg] of cases) await measure(kind, arg, web); // warm-up
  for (let run = 0; run < RUNS; run++) for (const [label, kind, arg] of cases) results[label].push(await measure(kind, arg, web));
  const med = (label, key) => median(results[label].map((r) => r[key]));
  const f = (ms) => `${ms.toFixed(ms < 10 ? 2 : 0)}`.padStart(9);
  console.log(`medians of ${RUNS}                       round trip  frame gap  longest task  UI main CPU  web main CPU  (ms)`);
  for (const [label] of cases)
    console.log(`${label.padEnd(34)} ${f(med(label, 'roundTrip'))}  ${f(med(label, 'gap'))}  ${f(med(label, 'task'))}    ${f(med(label, 'uiCpu'))}    ${f(med(label, 'webCpu'))}`);
  if (CASES.has('decode')) console.log(`page base64 decode of one slice: median ${med('2 MiB slice + page decode', 'decodeMs').toFixed(1)} ms`);
  const idle = cases[0][0];
  console.log(`anchor: idle frame gap ${med(idle, 'gap').toFixed(1)} ms, idle longest task ${med(idle, 'task').toFixed(1)} ms; load average at end: ${load()}`);
} finally {
  await app.dispose();
  server.close();
}
