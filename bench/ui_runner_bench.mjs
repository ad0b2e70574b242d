// Collection runner throughput, CPU, memory and frames in the real window, against newman 6.2.2 as
// the anchor in the same run, on the same Postman v2.1 file (GETs to one loopback nginx, one test each).
// The file is imported through the Import dialog and run with the Run button, as a user would; each
// measured run alternates with newman on the same file.
// - throughput: Run pressed to "Finished running collection" (every result stored), req/s, versus
//   `newman run` wall time of the same file (process start included);
// - CPU: user + system of the whole Tolvek process tree during the run (ended script-worker threads
//   included), versus newman's; and the same CPU split by owner: the window (ui), network and web
//   processes, and within the web process its main thread, its threads that ended during the run
//   (the script workers) and its other threads by name (llvmpipe-* is the software renderer);
// - memory: PSS of the web process (and of every Tolvek process) at result 1,000 and at the last
//   result of the big run, the growth between, and a settled reading after the last big run;
// - frames: requestAnimationFrame gaps while results arrive (p95 and longest); the big runs' frames
//   that overlap the bench's own PSS readings (a page-table walk that stalls the web process) are
//   counted apart and printed beside.
// Each figure is the median of the runs; the load average is printed beside each.
// Twice by default: on all cores, then with the app and newman pinned to the same 2 cores.
// Run: bench/ui_runner_bench.sh [build-dir] [runs] [big-count]   (runs 0: only one big run)
// Knobs:
//   RUNNER_BENCH_MODES=all,pinned  which of the two to run
//   RUNNER_BENCH_PIN=0,1           the cores of the pinned mode (taskset list; pick idle ones)
//   RUNNER_BENCH_SMALL=1000        requests of the throughput file
//   RUNNER_BENCH_BIG_RUNS          big runs per mode (default: runs)
//   RUNNER_BENCH_NO_TEST=1         requests without a test script (no script workers): the page's
//                                  own share of the memory figure
//   RUNNER_BENCH_VIEW=closed       the Collections view is shown while the big run goes
//   RUNNER_BENCH_CONSOLE=cleared   the console is cleared at every thousandth result
//   SETTLE_MS (default 15000)      wait before the settled reading after the last big run
//   RUNNER_BENCH_CSS='…'           a style sheet added before the big run (paint experiments)
//   RUNNER_BENCH_NO_NEWMAN=1       no newman run at all (small and big files); the anchor is then
//                                  Tolvek itself: each run alternates with a run of the same file
//                                  without test scripts, and both are printed with the difference
//                                  per request (the test scripts' own cost)
//   RUNNER_BENCH_TRACE=1           the big runs also time every store action and every late timer in
//                                  the page, and print the slowest (where a long frame went)
//   RUNNER_BENCH_BIG_ANCHOR=0      with NO_NEWMAN: no anchor run beside each big run (half the time)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';
import { loadavg } from 'node:os';
import { Tolvek, byRole, click, findAllByRole, processTree, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const BIG = Number(process.argv[3] ?? 10000);
const SMALL = Number(process.env.RUNNER_BENCH_SMALL ?? 1000);
const here = dirname(fileURLToPath(import.meta.url));
const newman = join(here, '..', 'tests', 'peers', 'node_modules', '.bin', 'newman');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length - 1) * p))];
const TEST = process.env.RUNNER_BENCH_NO_TEST ? '' : "pm.test('status is 200', () => pm.expect(pm.response.code).to.equal(200));";
const NO_NEWMAN = !!process.env.RUNNER_BENCH_NO_NEWMAN;
// Tolvek's own anchor: the same file without tests, only when the measured file has them.
const SELF_ANCHOR = NO_NEWMAN && !!TEST;
const BIG_ANCHOR = SELF_ANCHOR && process.env.RUNNER_BENCH_BIG_ANCHOR !== '0';
const PLAIN = ' (no tests)';

const freePort = () =>
  new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

async function startNginx() {
  const dir = mkdtempSync(join(tmpdir(), 'tolvek-runner-nginx-'));
  mkdirSync(join(dir, 'tmp'));
  const port = await freePort();
  writeFileSync(
    join(dir, 'nginx.conf'),
    `daemon off; master_process off; worker_processes 1; pid ${dir}/nginx.pid; error_log ${dir}/error.log warn;
events { worker_connections 1024; }
http { access_log off; client_body_temp_path ${dir}/tmp/b; proxy_temp_path ${dir}/tmp/p; fastcgi_temp_path ${dir}/tmp/f;
  uwsgi_temp_path ${dir}/tmp/u; scgi_temp_path ${dir}/tmp/s; keepalive_requests 100000;
  server { listen 127.0.0.1:${port}; location / { default_type application/json; return 200 '{"ok":true}'; } } }
`,
  );
  const proc = spawn('nginx', ['-p', dir, '-c', join(dir, 'nginx.conf'), '-e', join(dir, 'error.log')], { stdio: 'ignore' });
  await waitFor(
    () =>
      new Promise((resolve) => {
        const sock = new (require_net().Socket)();
        sock.once('connect', () => (sock.destroy(), resolve(true)));
        sock.once('error', () => resolve(false));
        sock.connect(port, '127.0.0.1');
      }),
    { message: 'nginx' },
  );
  return { port, close: () => (proc.kill('SIGTERM'), rmSync(dir, { recursive: true, force: true })) };
}
import * as net from 'node:net';
const require_net = () => net;

function newmanCollection(name, n, port, test = TEST) {
  return {
    info: { name, schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
    item: Array.from({ length: n }, (_, i) => ({
      name: `GET ${i}`,
      request: { method: 'GET', url: `http://127.0.0.1:${port}/item/${i}` },
      event: test ? [{ listen: 'test', script: { type: 'text/javascript', exec: [test] } }] : [],
    })),
  };
}

function runNewman(file, cpus) {
  const t = performance.now();
  const pin = cpus ? ['taskset', '-c', cpus] : [];
  const r = spawnSync('/usr/bin/time', ['-f', '%U %S\n%M', ...pin, newman, 'run', file, '--reporters', 'cli', '--reporter-cli-no-summary', '--reporter-cli-no-console', '--silent'], {
    encoding: 'utf8',
  });
  const ms = performance.now() - t;
  const lines = r.stderr.trim().split('\n');
  const peakKiB = Number((lines.at(-1) || '0').trim());
  const [user, sys] = (lines.at(-2) || '0 0').trim().split(/\s+/).map(Number);
  if (r.status !== 0) console.error('newman exited with', r.status, r.stderr.slice(-400));
  return { ms, peakKiB, cpuMs: (user + sys) * 1000 };
}

// PSS in KiB of every process of the application, and by kind (window, web, network, other).
function pssParts(pid) {
  const parts = { total: 0, ui: 0, web: 0, network: 0, other: 0 };
  for (const p of processTree(pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (!m) continue;
      const kib = Number(m[1]);
      const comm = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      const kind = p === pid ? 'ui' : /WebProc/.test(comm) ? 'web' : /Network/.test(comm) ? 'network' : 'other';
      parts[kind] += kib;
      parts.total += kib;
    } catch {
      /* gone */
    }
  }
  return parts;
}
// CPU ms (user + system) of every process of the application; a process's figure keeps the time of
// its threads that have ended (each script worker is a thread that ends after its run).
function cpuMs(pid) {
  const tick = 1000 / 100;
  let ms = 0;
  for (const p of processTree(pid)) {
    try {
      const st = readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
      ms += (Number(f[11]) + Number(f[12])) * tick;
    } catch {
      /* gone */
    }
  }
  return ms;
}
// CPU ms by owner: each process kind (ui, web, network, other), and within the web process its main
// thread, its threads that ended during the run (the script workers), and its other live threads by
// name. A process's own figure keeps its ended threads' time, so what the live threads do not account
// for ended meanwhile.
function cpuSnapshot(pid) {
  const tick = 1000 / 100;
  const read = (path) => {
    const st = readFileSync(path, 'utf8');
    const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
    return { comm: st.slice(st.indexOf('(') + 1, st.lastIndexOf(')')), ms: (Number(f[11]) + Number(f[12])) * tick };
  };
  const procs = new Map();
  for (const p of processTree(pid)) {
    try {
      const own = read(`/proc/${p}/stat`);
      const kind = p === pid ? 'ui' : /WebProc/.test(own.comm) ? 'web' : /Network/.test(own.comm) ? 'network' : 'other';
      const threads = new Map();
      for (const t of readdirSync(`/proc/${p}/task`)) {
        try {
          threads.set(Number(t), read(`/proc/${p}/task/${t}/stat`));
        } catch {
          /* ended */
        }
      }
      procs.set(p, { kind, ms: own.ms, threads });
    } catch {
      /* gone */
    }
  }
  return procs;
}
function cpuSplit(before, after) {
  const out = { ui: 0, web: 0, network: 0, other: 0, webMain: 0, webEnded: 0, webThreads: {} };
  for (const [p, a] of after) {
    const b = before.get(p);
    const d = a.ms - (b?.ms ?? 0);
    out[a.kind] += d;
    if (a.kind !== 'web') continue;
    let live = 0;
    for (const [tid, t] of a.threads) {
      const td = t.ms - (b?.threads.get(tid)?.ms ?? 0);
      live += td;
      if (tid === p) out.webMain += td;
      else {
        const name = t.comm.replace(/\d+$/, '#');
        out.webThreads[name] = (out.webThreads[name] ?? 0) + td;
      }
    }
    out.webEnded += d - live;
  }
  return out;
}
const splitText = (xs, count) => {
  const m = (f) => (median(xs.map(f)) / count).toFixed(2);
  const names = [...new Set(xs.flatMap((x) => Object.keys(x.webThreads)))]
    .map((k) => [k, median(xs.map((x) => x.webThreads[k] ?? 0)) / count])
    .filter(([, v]) => v >= 0.05)
    .sort((a, b) => b[1] - a[1]);
  return `ui ${m((x) => x.ui)}, web ${m((x) => x.web)} (main thread ${m((x) => x.webMain)}, ended threads ${m((x) => x.webEnded)}` +
    names.map(([k, v]) => `, ${k} ${v.toFixed(2)}`).join('') + `), network ${m((x) => x.network)}, other ${m((x) => x.other)}`;
};
const mib = (kib) => (kib / 1024).toFixed(1);
const signed = (kib) => `${kib >= 0 ? '+' : ''}${mib(kib)}`;
const partsText = (a, b) =>
  ['ui', 'web', 'network', 'other'].map((k) => `${k} ${mib(a[k])} → ${mib(b[k])} (${b[k] - a[k] >= 0 ? '+' : ''}${mib(b[k] - a[k])})`).join(', ');
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 15000);
const VIEW_CLOSED = process.env.RUNNER_BENCH_VIEW === 'closed';
const CONSOLE_CLEARED = process.env.RUNNER_BENCH_CONSOLE === 'cleared';
const TRACE = !!process.env.RUNNER_BENCH_TRACE;

// Store actions that took long, and timers that fired late (the page's thread was busy meanwhile).
function startTrace(app) {
  return app.exec(() => {
    const store = window.__e2e.store();
    const trace = (window.__runnerTrace = { slow: {}, actions: 0, lags: [] });
    if (!store.__traced) {
      const dispatch = store.dispatch;
      store.dispatch = (action) => {
        const t = performance.now();
        try {
          return dispatch(action);
        } finally {
          const ms = performance.now() - t;
          const tr = window.__runnerTrace;
          tr.actions++;
          if (ms > 4) {
            const k = typeof action === 'function' ? '(thunk)' : String(action?.type);
            const e = (tr.slow[k] ??= { n: 0, max: 0, total: 0 });
            e.n++;
            e.total += ms;
            e.max = Math.max(e.max, ms);
          }
        }
      };
      store.__traced = true;
    }
    let last = performance.now();
    trace.timer = setInterval(() => {
      const t = performance.now();
      if (t - last > 40) trace.lags.push([Math.round(performance.timeOrigin + t), Math.round(t - last)]);
      last = t;
    }, 10);
    // The rendering update of each frame: from its animation-frame callback to the first task after
    // it (style, layout and paint of the page happen between).
    trace.renders = [];
    trace.on = true;
    const channel = new MessageChannel();
    let began = 0;
    channel.port1.onmessage = () => {
      const t = performance.now();
      if (t - began > 20) trace.renders.push([Math.round(performance.timeOrigin + t), Math.round(t - began)]);
    };
    const frame = () => {
      began = performance.now();
      channel.port2.postMessage(0);
      if (trace.on) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    return true;
  });
}
// What a long frame of the page overlapped: a late timer (the page's thread busy with tasks), a long
// rendering update, or neither (the frame came late from the compositor or the display).
function frameCause(end, gap, lags, renders) {
  const overlap = ([e, d]) => Math.min(end, e) - Math.max(end - gap, e - d);
  const busy = lags.filter((l) => overlap(l) > 15);
  const render = renders.filter((r) => overlap(r) > 10);
  if (busy.length) return `thread busy ${Math.max(...busy.map((l) => l[1]))} ms`;
  if (render.length) return `rendering ${Math.max(...render.map((r) => r[1]))} ms`;
  return 'thread free';
}
async function stopTrace(app) {
  const tr = await app.exec(() => {
    const t = window.__runnerTrace;
    clearInterval(t.timer);
    t.on = false;
    const p = window.__runnerProf ?? {};
    const prof = JSON.parse(JSON.stringify(p));
    for (const k of Object.keys(p)) delete p[k];
    return { slow: t.slow, actions: t.actions, lags: t.lags, renders: t.renders, prof };
  });
  // Timings a build under study left on the page (window.__runnerProf: name → [count, total, max]).
  if (Object.keys(tr.prof).length) console.log('    trace: page timings ' + JSON.stringify(tr.prof));
  const slow = Object.entries(tr.slow).sort((a, b) => b[1].max - a[1].max).slice(0, 8);
  const lags = tr.lags.map((l) => l[1]).sort((a, b) => b - a);
  console.log(`    trace: ${tr.actions} store actions; over 4 ms: ${slow.map(([k, e]) => `${k} ×${e.n} (max ${e.max.toFixed(1)}, total ${e.total.toFixed(0)} ms)`).join('; ') || 'none'}`);
  console.log(`    trace: ${lags.length} timers late by over 40 ms; the longest: ${lags.slice(0, 10).join(', ') || '-'} ms`);
  const renders = tr.renders.map((r) => r[1]).sort((a, b) => b - a);
  console.log(`    trace: ${renders.length} rendering updates over 20 ms; the longest: ${renders.slice(0, 10).join(', ') || '-'} ms`);
  return tr;
}

async function chooseCollection(app, name) {
  await app.exec((n) => {
    const select = document.querySelector('select[aria-label="Collection"]');
    const i = [...select.options].findIndex((o) => o.textContent === n);
    const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
    setter.call(select, select.options[i].value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, name);
  await waitFor(() => app.exec(() => /^Run \(\d+\)$/.test([...document.querySelectorAll('button')].find((b) => /^Run \(/.test(b.textContent))?.textContent ?? '')), {
    message: 'the Run button',
  });
}

// Presses Run in the page and records frames, the time of each thousandth stored result and the end.
function startRunInPage(app, name) {
  return app.exec((collection) => {
    const w = window;
    const probe = (w.__runnerBench = { frames: [], at: [], marks: [], done: null, t0: 0, firstShown: null, emptySeen: false });
    let last = performance.now();
    const frame = (t) => {
      probe.frames.push(t - last);
      probe.at.push(t - probe.t0);
      last = t;
      // The first frame that shows a result of this run: the list read "Running requests..." since Run.
      if (probe.firstShown === null) {
        const empty = !!document.querySelector('.runner-results-empty');
        if (empty) probe.emptySeen = true;
        else if (probe.emptySeen && document.querySelector('.runner-result-name')) probe.firstShown = t - probe.t0;
      }
      if (probe.done === null) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    // Notices of earlier runs may still be on screen; only a new one counts.
    const seen = new Set(document.querySelectorAll('[data-sonner-toast]'));
    const watch = new MutationObserver(() => {
      for (const t of document.querySelectorAll('[data-sonner-toast]')) {
        const text = t.textContent || '';
        if (!seen.has(t) && text.includes(`Finished running collection: ${collection}`)) {
          seen.add(t);
          probe.done = performance.now() - probe.t0;
          watch.disconnect();
        }
      }
    });
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
    const button = [...document.querySelectorAll('button')].find((b) => /^Run \(\d+\)$/.test(b.textContent));
    probe.t0 = performance.now();
    button.click();
    return true;
  }, name);
}

const resultCount = (app) =>
  app.evalAsync(
    () =>
      new Promise((resolve, reject) => {
        const r = indexedDB.open('PellanRunner_DB');
        r.onsuccess = () => {
          const db = r.result;
          const q = db.transaction('results', 'readonly').objectStore('results').count();
          q.onsuccess = () => (db.close(), resolve(q.result));
          q.onerror = () => reject(q.error);
        };
        r.onerror = () => reject(r.error);
      }),
  );

const MODES = (process.env.RUNNER_BENCH_MODES ?? 'all,pinned').split(',').map((m) => m.trim()).filter(Boolean);
const PIN = process.env.RUNNER_BENCH_PIN ?? '0,1';
const BIG_RUNS = Number(process.env.RUNNER_BENCH_BIG_RUNS ?? Math.max(1, RUNS));
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));

// Every thread of every process of the tree onto the cores; processes and threads started later
// inherit the mask from the ones that start them.
function pinTree(app, cpus) {
  if (!cpus) return;
  for (const p of [app.driver.pid, ...processTree(app.pid)]) spawnSync('taskset', ['-a', '-cp', cpus, String(p)], { stdio: 'ignore' });
}

// The file chosen in the Import dialog's "Upload file" tab, as the window suites hand it, then Import.
async function importThroughDialog(app, file, name) {
  await app.keys('ctrl+o');
  await byRole(app, 'dialog', 'Import');
  await click(app, await byRole(app, 'tab', 'Upload file'));
  const input = await app.wd('POST', '/element', { using: 'css selector', value: '[data-testid="import-file"]' });
  await app.wd('POST', `/element/${input['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: file });
  await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'Postman detected', { timeout: 120_000, message: 'the file to be read' });
  await click(app, await byRole(app, 'button', 'Import', { within: '[role="dialog"]' }));
  await waitFor(() => app.exec((n) => (window.__e2e.store().getState().collections.collections ?? []).some((c) => c.name === n), name), { timeout: 300_000, message: `the collection ${name}` });
  await waitFor(async () => (await findAllByRole(app, 'dialog', 'Import')).length === 0, { message: 'the import dialog to close' });
}

async function openRunner(app) {
  await click(app, await byRole(app, 'button', 'Collection Runner'));
  await waitFor(() => app.exec(() => !!document.querySelector('select[aria-label="Collection"]')), { message: 'the runner' });
}

/** One run with the Run button: wall time, CPU of the tree, frames; the big run samples PSS at every thousandth result. */
async function runOnce(app, name, n, { sample = false } = {}) {
  await chooseCollection(app, name);
  const base = await resultCount(app);
  const idle = await idleFrames(app);
  const loadBefore = load();
  const cpu0 = cpuMs(app.pid);
  const snap0 = cpuSnapshot(app.pid);
  if (sample && TRACE) await startTrace(app);
  await startRunInPage(app, name);
  if (sample && process.env.RUNNER_BENCH_CSS)
    await app.exec((css) => document.head.appendChild(Object.assign(document.createElement('style'), { textContent: css })), process.env.RUNNER_BENCH_CSS);
  if (sample && VIEW_CLOSED) await click(app, await byRole(app, 'button', 'Collections'));
  const curve = [];
  const readings = [];
  let first = null;
  if (sample) {
    let next = 1000;
    for (;;) {
      const c = (await resultCount(app)) - base;
      if (first === null && c > 0) first = await app.exec(() => performance.now() - window.__runnerBench.t0);
      while (c >= next && next <= n) {
        if (CONSOLE_CLEARED) await app.dispatch({ type: 'console/clearLogs' });
        const t0 = Date.now();
        curve.push({ n: next, parts: pssParts(app.pid) });
        readings.push([t0, Date.now()]);
        next += 1000;
      }
      if (c >= n) break;
      await sleep(100);
    }
  }
  const done = await waitFor(() => app.exec(() => window.__runnerBench.done), { message: `the run of ${name}`, timeout: 1_800_000, interval: 100 });
  const cpu = cpuMs(app.pid) - cpu0;
  const split = cpuSplit(snap0, cpuSnapshot(app.pid));
  const tr = sample && TRACE ? await stopTrace(app) : null;
  const { frames: all, at, firstShown, t0: pageT0, origin } = await app.exec(() => ({ ...window.__runnerBench, origin: performance.timeOrigin }));
  // Reading a process's PSS walks its page tables and holds its memory map meanwhile (40-150 ms for
  // the web process of a long run), which stalls the page's own thread: frames that overlap one of
  // the bench's readings are its doing, so they are counted apart (by wall clock, with some slack).
  const ends = at.map((t) => origin + pageT0 + t);
  const overReading = all.map((g, i) => readings.some(([a, b]) => a <= ends[i] + 5 && b >= ends[i] - g - 5));
  if (sample && TRACE) {
    const long = all.map((g, i) => [g, overReading[i], ends[i]]).filter(([g]) => g > 40);
    const why = (g, over, end) => (over ? 'over a PSS reading' : frameCause(end, g, tr.lags, tr.renders));
    const when = (end) => `${((end - origin - pageT0) / 1000).toFixed(1)} s`;
    console.log(`    trace: frames over 40 ms: ${long.map(([g, over, end]) => `${g.toFixed(0)} (${why(g, over, end)}, ending ${when(end)} after Run)`).join(', ') || 'none'}; the run ended ${(done / 1000).toFixed(1)} s after Run`);
    console.log(`    trace: PSS readings took ${readings.map(([a, b]) => b - a).join(', ')} ms`);
  }
  // Frames from the first shown result on ("while results arrive"); the start (Run pressed, the run
  // set up, the first send) is reported apart.
  const from = firstShown === null ? 0 : at.findIndex((t) => t >= firstShown);
  const arriving = from > 0 ? all.slice(from) : all;
  const arrivingOver = from > 0 ? overReading.slice(from) : overReading;
  const frames = arriving.filter((_, i) => !arrivingOver[i]);
  const framesOverReadings = arriving.filter((_, i) => arrivingOver[i]);
  const startGap = from > 0 ? Math.max(...all.slice(0, from + 1)) : NaN;
  if (VIEW_CLOSED && sample) await openRunner(app);
  const held = await app.exec(() => ({ logs: window.__e2e.store().getState().console.logs.length }));
  return { ms: done, cpu, split, frames, arriving, framesOverReadings, all, startGap, firstShown, idle, curve, held, load: `${loadBefore} → ${load()}` };
}

// The anchor of the frame figures: the same window with nothing going, just before the run, so a
// machine whose cores are busy shows in both.
const idleFrames = (app, ms = 3000) =>
  app.evalAsync(
    (span) =>
      new Promise((resolve) => {
        const gaps = [];
        let last = performance.now();
        const end = last + span;
        const frame = (t) => {
          gaps.push(t - last);
          last = t;
          if (t < end) requestAnimationFrame(frame);
          else resolve(gaps);
        };
        requestAnimationFrame(frame);
      }),
    ms,
  );

const framesOf = (frames) => ({ p95: pct(frames, 0.95), max: Math.max(...frames) });
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : '-');

async function benchMode(mode, smallFile, bigFile, plain) {
  const cpus = mode === 'pinned' ? PIN : null;
  console.log(`\n== ${mode === 'pinned' ? `app and newman pinned to cores ${PIN}` : 'all cores'}; load average ${load()}`);
  const app = await Tolvek.start();
  try {
    await app.open();
    pinTree(app, cpus);
    await byRole(app, 'tree', 'Collections');
    await importThroughDialog(app, smallFile, 'Bench small');
    if (BIG > 0) await importThroughDialog(app, bigFile, 'Bench big');
    if (SELF_ANCHOR && RUNS > 0) await importThroughDialog(app, plain.small, 'Bench small' + PLAIN);
    if (BIG_ANCHOR && BIG > 0) await importThroughDialog(app, plain.big, 'Bench big' + PLAIN);
    await openRunner(app);
    pinTree(app, cpus);

    // Throughput: the small file, each run beside a newman run of the same file, the order alternating.
    const ours = [], theirs = [], plainSmall = [];
    for (let r = 0; r < RUNS; r++) {
      const pair = {};
      for (const who of r % 2 === 0 ? ['newman', 'tolvek'] : ['tolvek', 'newman']) {
        if (who === 'newman') {
          if (!NO_NEWMAN) pair.newman = { ...runNewman(smallFile, cpus), load: load() };
          else if (SELF_ANCHOR) pair.plain = await runOnce(app, 'Bench small' + PLAIN, SMALL);
        } else pair.tolvek = await runOnce(app, 'Bench small', SMALL);
      }
      ours.push(pair.tolvek);
      if (pair.newman) theirs.push(pair.newman);
      if (pair.plain) plainSmall.push(pair.plain);
      const f = framesOf(pair.tolvek.frames);
      const fi = framesOf(pair.tolvek.idle);
      console.log(
        `  small run ${r + 1}: tolvek ${pair.tolvek.ms.toFixed(0)} ms, CPU ${pair.tolvek.cpu.toFixed(0)} ms, frames p95 ${f1(f.p95)} max ${f1(f.max)} ms (idle before: p95 ${f1(fi.p95)} max ${f1(fi.max)}) (load ${pair.tolvek.load})` +
          (pair.newman ? `; newman ${pair.newman.ms.toFixed(0)} ms, CPU ${pair.newman.cpuMs.toFixed(0)} ms (load ${pair.newman.load})` : '') +
          (pair.plain ? `; without tests ${pair.plain.ms.toFixed(0)} ms, CPU ${pair.plain.cpu.toFixed(0)} ms, frames max ${f1(framesOf(pair.plain.frames).max)} ms (load ${pair.plain.load})` : ''),
      );
      await sleep(500);
    }

    // Memory: the big file, the same alternation.
    const bigOurs = [], bigTheirs = [], bigPlain = [];
    const growthOf = (t) => {
      const at1k = t.curve[0].parts;
      const atEnd = t.curve.at(-1).parts;
      t.webGrowth = atEnd.web - at1k.web;
      t.totalGrowth = atEnd.total - at1k.total;
      return t;
    };
    for (let r = 0; r < (BIG > 0 ? BIG_RUNS : 0); r++) {
      const pair = {};
      for (const who of r % 2 === 0 ? ['tolvek', 'newman'] : ['newman', 'tolvek']) {
        if (who === 'newman') {
          if (!NO_NEWMAN) pair.newman = { ...runNewman(bigFile, cpus), load: load() };
          else if (BIG_ANCHOR) pair.plain = growthOf(await runOnce(app, 'Bench big' + PLAIN, BIG, { sample: true }));
        } else pair.tolvek = await runOnce(app, 'Bench big', BIG, { sample: true });
      }
      const t = pair.tolvek;
      const at1k = t.curve[0].parts;
      const atEnd = t.curve.at(-1).parts;
      growthOf(t);
      // Least squares slope of the web process over the thousandth marks (from the second on), KiB per result.
      const fit = t.curve.slice(1);
      const mx = fit.reduce((a, p) => a + p.n, 0) / fit.length;
      const my = fit.reduce((a, p) => a + p.parts.web, 0) / fit.length;
      t.slope = fit.reduce((a, p) => a + (p.n - mx) * (p.parts.web - my), 0) / Math.max(1, fit.reduce((a, p) => a + (p.n - mx) ** 2, 0));
      bigOurs.push(t);
      if (pair.newman) bigTheirs.push(pair.newman);
      if (pair.plain) bigPlain.push(pair.plain);
      const f = framesOf(t.frames);
      const fi = framesOf(t.idle);
      console.log(
        `  big run ${r + 1}: tolvek ${t.ms.toFixed(0)} ms, CPU ${t.cpu.toFixed(0)} ms; web PSS ${mib(at1k.web)} MiB at 1,000 → ${mib(atEnd.web)} at ${BIG} (${signed(t.webGrowth)}), all processes ${signed(t.totalGrowth)} (${partsText(at1k, atEnd)}); slope ${t.slope.toFixed(2)} KiB/result; frames p95 ${f1(f.p95)} max ${f1(f.max)} ms from the first result on, not over a PSS reading (over one: ${t.framesOverReadings.length} frames, max ${f1(Math.max(0, ...t.framesOverReadings))}) (${f1(t.firstShown)} ms after Run; the start's longest ${f1(t.startGap)} ms; all frames max ${f1(framesOf(t.all).max)}) (idle before: p95 ${f1(fi.p95)} max ${f1(fi.max)}); ${t.held.logs} console entries (load ${t.load})` +
          (pair.newman ? `; newman ${pair.newman.ms.toFixed(0)} ms, CPU ${pair.newman.cpuMs.toFixed(0)} ms, peak RSS ${mib(pair.newman.peakKiB)} MiB (load ${pair.newman.load})` : '') +
          (pair.plain
            ? `; without tests ${pair.plain.ms.toFixed(0)} ms, CPU ${pair.plain.cpu.toFixed(0)} ms, web PSS ${signed(pair.plain.webGrowth)} MiB from 1,000, frames max ${f1(framesOf(pair.plain.frames).max)} ms (over a PSS reading ${f1(Math.max(0, ...pair.plain.framesOverReadings))}) (load ${pair.plain.load})`
            : ''),
      );
      await sleep(500);
    }
    let settled = null;
    if (bigOurs.length > 0) {
      await sleep(SETTLE_MS);
      const readings = [];
      for (let k = 0; k < 3; k++) {
        readings.push(pssParts(app.pid));
        await sleep(1000);
      }
      readings.sort((a, b) => a.web - b.web);
      settled = readings[1];
    }

    // Summary: medians, and the ratios to newman measured beside them.
    const tag = (TEST ? 'one test each' : 'no tests') + (SELF_ANCHOR ? '; anchor: the same files without tests, alternating' : NO_NEWMAN ? '; no anchor' : '; anchor: newman');
    console.log(`-- ${mode}: summary (medians of ${RUNS} small and ${bigOurs.length} big runs; ${tag}); load average now ${load()}`);
    // Per request: the run with tests, the same file without, and the difference (the test scripts' own cost).
    const selfAnchor = (count, withTests, without) => {
      const wall = median(withTests.map((x) => x.ms)) / count, wall0 = median(without.map((x) => x.ms)) / count;
      const cpu = median(withTests.map((x) => x.cpu)) / count, cpu0 = median(without.map((x) => x.cpu)) / count;
      console.log(`  ${count} GETs: with tests ${f1(1000 / wall)} req/s (${wall.toFixed(2)} ms per request), without tests ${f1(1000 / wall0)} req/s (${wall0.toFixed(2)} ms); difference ${(wall - wall0).toFixed(2)} ms per request`);
      console.log(`  ${count} GETs: CPU per request (whole tree) with tests ${cpu.toFixed(2)} ms, without tests ${cpu0.toFixed(2)} ms; difference ${(cpu - cpu0).toFixed(2)} ms per request`);
      console.log(`  ${count} GETs: CPU per request by owner with tests: ${splitText(withTests.map((x) => x.split), count)}`);
      console.log(`  ${count} GETs: CPU per request by owner without tests: ${splitText(without.map((x) => x.split), count)}`);
    };
    if (RUNS > 0 && theirs.length === 0) {
      const f = (xs) => `p95 ${f1(median(xs.map((x) => framesOf(x.frames).p95)))} ms, longest ${f1(median(xs.map((x) => framesOf(x.frames).max)))} ms`;
      if (plainSmall.length) selfAnchor(SMALL, ours, plainSmall);
      else {
        console.log(`  ${SMALL} GETs: tolvek ${f1((SMALL / median(ours.map((x) => x.ms))) * 1000)} req/s, CPU per request ${(median(ours.map((x) => x.cpu)) / SMALL).toFixed(2)} ms (whole tree)`);
        console.log(`  ${SMALL} GETs: CPU per request by owner: ${splitText(ours.map((x) => x.split), SMALL)}`);
      }
      console.log(`  ${SMALL} GETs: frames ${f(ours)}` + (plainSmall.length ? `; without tests ${f(plainSmall)}` : '') + `; idle window before each: p95 ${f1(median(ours.map((x) => framesOf(x.idle).p95)))}, longest ${f1(median(ours.map((x) => framesOf(x.idle).max)))} ms`);
    }
    if (RUNS > 0 && theirs.length > 0) {
      const ourRate = (SMALL / median(ours.map((x) => x.ms))) * 1000;
      const theirRate = (SMALL / median(theirs.map((x) => x.ms))) * 1000;
      const ourCpu = median(ours.map((x) => x.cpu)) / SMALL;
      const theirCpu = median(theirs.map((x) => x.cpuMs)) / SMALL;
      console.log(`  ${SMALL} GETs: tolvek ${f1(ourRate)} req/s, newman ${f1(theirRate)} req/s, ratio ${(ourRate / theirRate).toFixed(2)} (target >= 2)`);
      console.log(`  ${SMALL} GETs: CPU per request tolvek ${ourCpu.toFixed(2)} ms (whole tree), newman ${theirCpu.toFixed(2)} ms, ratio ${(ourCpu / theirCpu).toFixed(2)}`);
      console.log(`  ${SMALL} GETs: frames p95 ${f1(median(ours.map((x) => framesOf(x.frames).p95)))} ms, longest ${f1(median(ours.map((x) => framesOf(x.frames).max)))} ms; idle window before each: p95 ${f1(median(ours.map((x) => framesOf(x.idle).p95)))}, longest ${f1(median(ours.map((x) => framesOf(x.idle).max)))} ms`);
    }
    if (bigOurs.length > 0) {
      const ourRate = (BIG / median(bigOurs.map((x) => x.ms))) * 1000;
      const ourCpu = median(bigOurs.map((x) => x.cpu)) / BIG;
      const theirs = bigTheirs.length ? { rate: (BIG / median(bigTheirs.map((x) => x.ms))) * 1000, cpu: median(bigTheirs.map((x) => x.cpuMs)) / BIG, peak: median(bigTheirs.map((x) => x.peakKiB)) } : null;
      console.log(`  ${BIG} GETs: tolvek ${f1(ourRate)} req/s, CPU per request ${ourCpu.toFixed(2)} ms` + (theirs ? `; newman ${f1(theirs.rate)} req/s, ${theirs.cpu.toFixed(2)} ms; ratios ${(ourRate / theirs.rate).toFixed(2)} (rate), ${(ourCpu / theirs.cpu).toFixed(2)} (CPU)` : ''));
      if (!bigPlain.length) console.log(`  ${BIG} GETs: CPU per request by owner: ${splitText(bigOurs.map((x) => x.split), BIG)}`);
      console.log(`  ${BIG} GETs: web-process PSS growth from result 1,000 to ${BIG}: median ${signed(median(bigOurs.map((x) => x.webGrowth)))} MiB (runs: ${bigOurs.map((x) => mib(x.webGrowth)).join(', ')}; target <= 64); all processes ${signed(median(bigOurs.map((x) => x.totalGrowth)))} MiB`);
      if (bigPlain.length) {
        selfAnchor(BIG, bigOurs, bigPlain);
        console.log(`  ${BIG} GETs without tests: web-process PSS growth from result 1,000: median ${signed(median(bigPlain.map((x) => x.webGrowth)))} MiB (runs: ${bigPlain.map((x) => mib(x.webGrowth)).join(', ')}); frames p95 ${f1(median(bigPlain.map((x) => framesOf(x.frames).p95)))} ms, longest median ${f1(median(bigPlain.map((x) => framesOf(x.frames).max)))} ms (not over a PSS reading; with them ${f1(median(bigPlain.map((x) => framesOf(x.arriving).max)))} ms)`);
      }
      console.log(`  ${BIG} GETs: web PSS slope median ${median(bigOurs.map((x) => x.slope)).toFixed(2)} KiB per result`);
      const first1k = bigOurs[0].curve[0].parts;
      console.log(`  settled ${SETTLE_MS} ms after the last big run: web ${mib(settled.web)} MiB, ${signed(settled.web - first1k.web)} over result 1,000 of the first big run; all processes ${mib(settled.total)} MiB` + (theirs ? ` (newman peak RSS ${mib(theirs.peak)} MiB)` : ''));
      console.log(`  ${BIG} GETs: the start (Run to the first shown result): median ${f1(median(bigOurs.map((x) => x.firstShown ?? NaN)))} ms, its longest frame median ${f1(median(bigOurs.map((x) => x.startGap)))} ms; all frames of the run: longest median ${f1(median(bigOurs.map((x) => framesOf(x.all).max)))} ms`);
      console.log(`  ${BIG} GETs: frames while results arrive p95 ${f1(median(bigOurs.map((x) => framesOf(x.frames).p95)))} ms, longest median ${f1(median(bigOurs.map((x) => framesOf(x.frames).max)))} ms, worst ${f1(Math.max(...bigOurs.map((x) => framesOf(x.frames).max)))} ms (target <= 50), not over the bench's PSS readings; with those frames: p95 ${f1(median(bigOurs.map((x) => framesOf(x.arriving).p95)))} ms, longest median ${f1(median(bigOurs.map((x) => framesOf(x.arriving).max)))} ms; idle window before each: p95 ${f1(median(bigOurs.map((x) => framesOf(x.idle).p95)))}, longest ${f1(median(bigOurs.map((x) => framesOf(x.idle).max)))} ms`);
    }
  } finally {
    await app.dispose();
  }
}

console.log(`load average at start: ${load()}; ${TEST ? 'one test per request' : 'no test scripts'}${NO_NEWMAN ? '; no newman' : ''}; modes ${MODES.join(', ')}${MODES.includes('pinned') ? ` (pinned to ${PIN})` : ''}`);
const nginx = await startNginx();
const work = mkdtempSync(join(tmpdir(), 'tolvek-runner-bench-'));
const smallFile = join(work, 'bench-small.postman_collection.json');
const bigFile = join(work, 'bench-big.postman_collection.json');
writeFileSync(smallFile, JSON.stringify(newmanCollection('Bench small', SMALL, nginx.port)));
writeFileSync(bigFile, JSON.stringify(newmanCollection('Bench big', BIG, nginx.port)));
try {
  const plain = { small: join(work, 'bench-small-plain.postman_collection.json'), big: join(work, 'bench-big-plain.postman_collection.json') };
  if (SELF_ANCHOR) {
    writeFileSync(plain.small, JSON.stringify(newmanCollection('Bench small' + PLAIN, SMALL, nginx.port, '')));
    writeFileSync(plain.big, JSON.stringify(newmanCollection('Bench big' + PLAIN, BIG, nginx.port, '')));
  }
  for (const mode of MODES) await benchMode(mode, smallFile, bigFile, plain);
  console.log(`load average at end: ${load()}`);
} finally {
  nginx.close();
  rmSync(work, { recursive: true, force: true });
}
