// Large command texts in the real window, timed in the page, with anchors of the same run.
// Per case, medians of RUNS:
//  - round trip of the call (page -> answer parsed);
//  - the longest gap between two animation frames of the page while the call is under way
//    (anchor: the same wait with no call, the idle frame gap);
//  - the longest small call (get_system_theme) made meanwhile, which waits for the UI
//    process's main thread (anchor: the same small call when idle);
//  - CPU time of the UI process's main thread during the call, from its schedstat (less
//    the same measurement around a wait without a call).
// Cases: a 10 MiB git_write_file argument of mixed characters through the scheme (the
// page's own choice) and through a script message (the old path), and one of ASCII; a
// 10 MiB git_read_file answer; the anchor
// "bare fetch": 10 MiB posted to the scheme and refused unread (a handler that discards
// the body). Then small calls: get_system_theme p50 against the bare script-message round
// trip, and the cross-over of the two transports by size.
// Run: bench/bridge_fastpath_bench.sh [build-dir] [runs]
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Tolvek, tempDir } from '../tests/e2e/lib/app.mjs';
import { median } from '../tests/e2e/lib/driven.mjs';
import { installFrameWatch } from './page_frames.mjs';

const RUNS = Number(process.argv[2] ?? 10);
const MIB = 1024 * 1024;
const dir = tempDir('tolvek-bench-fastpath-');
// Multi-byte text: two-, three- and four-byte characters between ASCII.
const unit = 'a\u00e9\u20ac\u{1F600}|';
const bigText = unit.repeat(Math.floor((10 * MIB) / Buffer.byteLength(unit)));
const readPath = join(dir, 'read.txt');
writeFileSync(readPath, bigText);

const app = await Tolvek.start();
const mainThreadNs = () => Number(readFileSync(`/proc/${app.pid}/task/${app.pid}/schedstat`, 'utf8').split(' ')[0]);

// One measured call in the page: `kind` picks what runs while frames and small calls are watched.
async function measure(kind, arg) {
  const before = mainThreadNs();
  const r = await app.evalAsync(async (kind, arg) => {
    const ipc = window.__TOLVEK_IPC__;
    const stopWatch = await window.__frameWatch();
    let busy = true;
    let longestSmall = 0;
    const small = (async () => {
      while (busy) {
        const s = performance.now();
        await ipc.invoke('get_system_theme', {}, { via: 'message' });
        longestSmall = Math.max(longestSmall, performance.now() - s);
        await new Promise((r) => setTimeout(r, 1));
      }
    })();
    const KEYLESS = { __proto__: null, method: 'POST', cache: 'no-store' };
    const t0 = performance.now();
    let check;
    if (kind === 'idle') {
      await new Promise((r) => setTimeout(r, arg));
    } else if (kind === 'bare') {
      // The same 10 MiB body to the scheme, refused unread.
      const res = await fetch('tolvek://localhost/ipc/git_write_file', { ...KEYLESS, body: window.__benchArg });
      check = res.status;
    } else if (kind === 'write-ascii') {
      const v = await ipc.invoke('git_write_file', { filePath: arg, content: window.__benchAscii });
      check = v.ok;
    } else if (kind === 'write-scheme' || kind === 'write-message') {
      const v = await ipc.invoke('git_write_file', { filePath: arg, content: window.__benchArg }, { via: kind.slice(6) });
      check = v.ok;
    } else if (kind === 'read-scheme' || kind === 'read-auto') {
      const v = await ipc.invoke('git_read_file', { filePath: arg }, kind === 'read-scheme' ? { via: 'scheme' } : undefined);
      check = v.data.length;
    }
    const roundTrip = performance.now() - t0;
    const gap = await stopWatch();
    busy = false;
    await small;
    return { roundTrip, gap, longestSmall, check };
  }, kind, arg);
  r.mainCpu = (mainThreadNs() - before) / 1e6;
  return r;
}

try {
  await app.open();
  await installFrameWatch(app);
  await app.wd('POST', '/timeouts', { script: 1_800_000 });
  // The 10 MiB argument is made once in the page, outside the timings.
  await app.exec((n) => {
    const unit = 'a\u00e9\u20ac\u{1F600}|';
    window.__benchArg = unit.repeat(Math.floor(n / 11)); // 11 bytes of UTF-8 per unit
    window.__benchAscii = 'x'.repeat(n);
  }, 10 * MIB);

  const cases = [
    ['idle (no call, 300 ms wait)', 'idle', 300],
    ['bare fetch: 10 MiB refused unread', 'bare'],
    ['10 MiB argument, scheme (git_write_file)', 'write-scheme', join(dir, 'w1.txt')],
    ['10 MiB argument, script message (old)', 'write-message', join(dir, 'w2.txt')],
    ['10 MiB ASCII argument, page default', 'write-ascii', join(dir, 'w3.txt')],
    ['10 MiB answer, page default (git_read_file)', 'read-auto', readPath],
    ['10 MiB answer, scheme both ways', 'read-scheme', readPath],
  ];
  const results = Object.fromEntries(cases.map(([label]) => [label, []]));
  for (const [, kind, arg] of cases) await measure(kind, arg); // warm-up
  for (let run = 0; run < RUNS; run++)
    for (const [label, kind, arg] of cases) results[label].push(await measure(kind, arg));
  if (readFileSync(join(dir, 'w1.txt'), 'utf8') !== readFileSync(join(dir, 'w2.txt'), 'utf8')) throw new Error('the two writes differ');

  const med = (label, key) => median(results[label].map((r) => r[key]));
  const idle = cases[0][0];
  const bare = cases[1][0];
  // CPU of the main thread attributable to the call: less a wait without one, per ms of wait.
  const idleCpuPerMs = med(idle, 'mainCpu') / med(idle, 'roundTrip');
  const f = (ms) => `${ms.toFixed(ms < 10 ? 2 : 0)}`.padStart(7);
  console.log(`large texts, medians of ${RUNS}          round trip  x bare   frame gap  small call  UI main CPU  (ms)`);
  for (const [label] of cases) {
    const rt = med(label, 'roundTrip');
    const cpu = Math.max(0, med(label, 'mainCpu') - idleCpuPerMs * rt);
    console.log(
      `${label.padEnd(44)} ${f(rt)} ${`${(rt / med(bare, 'roundTrip')).toFixed(2)}x`.padStart(8)}   ${f(med(label, 'gap'))}     ${f(med(label, 'longestSmall'))}     ${f(cpu)}`,
    );
  }
  console.log(`anchors: idle frame gap ${med(idle, 'gap').toFixed(1)} ms; idle small call ${med(idle, 'longestSmall').toFixed(2)} ms (longest of the wait)`);

  // Small calls: the page's invoke (a script message) against WebKit's bare round trip.
  const small = await app.evalAsync(async (n) => {
    const ipc = window.__TOLVEK_IPC__;
    const raw = window.webkit.messageHandlers.tolvek;
    const kinds = {
      message: () => ipc.invoke('get_system_theme', {}),
      scheme: () => ipc.invoke('get_system_theme', {}, { via: 'scheme' }),
      bare: () => raw.postMessage(['', 'get_system_theme', '{}']),
    };
    const lat = { message: [], scheme: [], bare: [] };
    for (const fn of Object.values(kinds)) for (let i = 0; i < 200; i++) await fn();
    for (let round = 0; round < 10; round++)
      for (const [k, fn] of Object.entries(kinds)) {
        // Timed in batches: performance.now() is coarse here.
        const batch = 20;
        for (let i = 0; i < n / 10 / batch; i++) {
          const t = performance.now();
          for (let j = 0; j < batch; j++) await fn();
          lat[k].push((performance.now() - t) / batch);
        }
      }
    const med = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    return { message: med(lat.message), scheme: med(lat.scheme), bare: med(lat.bare) };
  }, 4000);
  console.log(`small calls (get_system_theme), median per call:`);
  console.log(`  script message ${small.message.toFixed(3)} ms, bare round trip ${small.bare.toFixed(3)} ms -> ${(small.message / small.bare).toFixed(2)}x (target <= 1.5x)`);
  console.log(`  through the scheme ${small.scheme.toFixed(3)} ms -> ${(small.scheme / small.bare).toFixed(2)}x of bare`);

  // Where the scheme starts to pay: one argument of each size, both ways (popup_menu reads it).
  const sizes = [4, 16, 64, 256, 1024].map((k) => k * 1024);
  const cross = await app.evalAsync(async (sizes, reps) => {
    const ipc = window.__TOLVEK_IPC__;
    const out = [];
    for (const n of sizes) {
      const label = 'x'.repeat(n);
      const t = { message: [], scheme: [] };
      for (let r = 0; r < reps; r++)
        for (const via of ['message', 'scheme']) {
          const s = performance.now();
          for (let j = 0; j < 5; j++) await ipc.invoke('popup_menu', { menuLabel: label, x: 1, y: 2 }, { via });
          t[via].push((performance.now() - s) / 5);
        }
      const med = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      out.push({ n, message: med(t.message), scheme: med(t.scheme) });
    }
    return out;
  }, sizes, 9);
  console.log('argument size   script message   scheme   (ms per call, medians)');
  for (const c of cross) console.log(`${`${c.n / 1024} KiB`.padStart(13)} ${c.message.toFixed(2).padStart(16)} ${c.scheme.toFixed(2).padStart(8)}`);
  console.log('targets: 10 MiB: frame gap <= 50 ms, UI main thread <= 16 ms, round trip <= 1.5x bare; small p50 <= 1.5x bare');
} finally {
  await app.dispose();
  rmSync(dir, { recursive: true, force: true });
}
