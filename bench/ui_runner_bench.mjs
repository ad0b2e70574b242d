// Collection runner throughput, memory and frames in the real window, against newman 6.2.2 as the
// anchor in the same run: the same collection (GETs to one loopback nginx, one test each).
// - throughput: Run pressed to "Finished running collection" (every result stored), req/s, versus
//   `newman run` wall time for the same 1,000 requests;
// - memory: PSS of all Tolvek processes after 1,000 and after N (10,000) results, newman's peak RSS
//   beside it; the time the first and the last 1,000 results took to be recorded;
// - frames: requestAnimationFrame gaps while a run goes (p95), and a sidebar switch during a run;
// - CPU per request of all Tolvek processes during a run beside newman's (user + system).
// Run: bench/ui_runner_bench.sh [build-dir] [runs] [big-count]   (runs 0: only the big run)
// Parts of the memory figure, one knob each (the big run then says which it measured):
//   RUNNER_BENCH_NO_TEST=1         requests without a test script (no script workers)
//   RUNNER_BENCH_VIEW=closed       the Collections view is shown while the big run goes
//   RUNNER_BENCH_CONSOLE=cleared   the console is cleared at every thousandth result
//   SETTLE_MS (default 15000)      wait before the settled reading after the run
//   RUNNER_BENCH_CSS='…'           a style sheet added before the big run (paint experiments)
//   RUNNER_BENCH_NO_NEWMAN=1       no newman run of the big collection
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';
import { loadavg } from 'node:os';
import { Tolvek, processTree, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const BIG = Number(process.argv[3] ?? 10000);
const SMALL = Number(process.env.RUNNER_BENCH_SMALL ?? 1000);
const here = dirname(fileURLToPath(import.meta.url));
const newman = join(here, '..', 'tests', 'peers', 'node_modules', '.bin', 'newman');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length - 1) * p))];
const TEST = process.env.RUNNER_BENCH_NO_TEST ? '' : "pm.test('status is 200', () => pm.expect(pm.response.code).to.equal(200));";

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

function newmanCollection(n, port) {
  return {
    info: { name: 'Bench', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
    item: Array.from({ length: n }, (_, i) => ({
      name: `GET ${i}`,
      request: { method: 'GET', url: `http://127.0.0.1:${port}/item/${i}` },
      event: TEST ? [{ listen: 'test', script: { type: 'text/javascript', exec: [TEST] } }] : [],
    })),
  };
}

function runNewman(file) {
  const t = performance.now();
  const r = spawnSync('/usr/bin/time', ['-f', '%U %S\n%M', newman, 'run', file, '--reporters', 'cli', '--reporter-cli-no-summary', '--reporter-cli-no-console', '--silent'], {
    encoding: 'utf8',
  });
  const ms = performance.now() - t;
  const lines = r.stderr.trim().split('\n');
  const peakKiB = Number((lines.at(-1) || '0').trim());
  const [user, sys] = (lines.at(-2) || '0 0').trim().split(/\s+/).map(Number);
  if (r.status !== 0) console.error('newman exited with', r.status, r.stderr.slice(-400));
  return { ms, peakKiB, cpuMs: (user + sys) * 1000 };
}

function tolvekCollection(id, n, port) {
  return {
    id,
    name: id,
    workspaceId: 'ws-default',
    folders: [],
    variables: [],
    requests: Array.from({ length: n }, (_, i) => ({
      id: `${id}-r${i}`,
      name: `GET ${i}`,
      method: 'GET',
      url: `http://127.0.0.1:${port}/item/${i}`,
      params: [],
      headers: [],
      body: { type: 'none' },
      auth: { type: 'none' },
      testScript: TEST,
    })),
  };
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
const pssKiB = (pid) => pssParts(pid).total;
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
const mib = (kib) => (kib / 1024).toFixed(1);
const partsText = (a, b) =>
  ['ui', 'web', 'network', 'other'].map((k) => `${k} ${mib(a[k])} → ${mib(b[k])} (${b[k] - a[k] >= 0 ? '+' : ''}${mib(b[k] - a[k])})`).join(', ');
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 15000);
const VIEW_CLOSED = process.env.RUNNER_BENCH_VIEW === 'closed';
const CONSOLE_CLEARED = process.env.RUNNER_BENCH_CONSOLE === 'cleared';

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
    const probe = (w.__runnerBench = { frames: [], marks: [], done: null, t0: 0 });
    let last = performance.now();
    const frame = (t) => {
      probe.frames.push(t - last);
      last = t;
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

const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');
console.log(`load average at start: ${load()}`);
const nginx = await startNginx();
const work = mkdtempSync(join(tmpdir(), 'tolvek-runner-bench-'));
const small = join(work, 'small.json');
writeFileSync(small, JSON.stringify(newmanCollection(SMALL, nginx.port)));
const app = await Tolvek.start();
try {
  await app.open();
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"][aria-label="Collections"]')), { message: 'the tree' });
  await app.dispatch({ type: 'collections/importCollection', payload: tolvekCollection('bench-small', SMALL, nginx.port) });
  await app.exec(() => [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Collection Runner').click());
  await waitFor(() => app.exec(() => !!document.querySelector('select[aria-label="Collection"]')), { message: 'the runner' });
  await chooseCollection(app, 'bench-small');

  const ours = [];
  const theirs = [];
  const frames = [];
  const peaks = [];
  const switches = [];
  const ourCpu = [];
  const theirCpu = [];
  for (let r = 0; r < RUNS; r++) {
    const n = runNewman(small);
    theirs.push(n.ms);
    peaks.push(n.peakKiB);
    theirCpu.push(n.cpuMs);
    const cpu0 = cpuMs(app.pid);
    await startRunInPage(app, 'bench-small');
    // Sidebar switches while the run goes: Collections and back, ms to the next frame after each.
    for (let k = 0; k < 3; k++) {
    await new Promise((res) => setTimeout(res, 500));
    switches.push(
      await app.evalAsync(
        () =>
          new Promise((resolve) => {
            const t0 = performance.now();
            const b = (label) => [...document.querySelectorAll('button')].find((x) => x.getAttribute('aria-label') === label);
            b('Collections').click();
            requestAnimationFrame(() => {
              b('Collection Runner').click();
              requestAnimationFrame(() => resolve(performance.now() - t0));
            });
          }),
      ),
    );
    }
    const done = await waitFor(() => app.exec(() => window.__runnerBench.done), { message: 'the finished run', timeout: 600_000 });
    ours.push(done);
    ourCpu.push(cpuMs(app.pid) - cpu0);
    frames.push(...(await app.exec(() => window.__runnerBench.frames)));
    await new Promise((res) => setTimeout(res, 500));
  }
  if (RUNS > 0) {
  const ourRate = (SMALL / median(ours)) * 1000;
  const theirRate = (SMALL / median(theirs)) * 1000;
  console.log(`throughput, ${SMALL} GETs${TEST ? " with one test each" : " without tests"}, ${RUNS} runs`);
  console.log(`  tolvek runner: median ${median(ours).toFixed(0)} ms = ${ourRate.toFixed(1)} req/s`);
  console.log(`  newman 6.2.2:  median ${median(theirs).toFixed(0)} ms = ${theirRate.toFixed(1)} req/s (process start included)`);
  console.log(`  ratio (tolvek req/s / newman req/s): ${(ourRate / theirRate).toFixed(2)} (target >= 2)`);
  console.log(`  frames during runs: p95 ${pct(frames, 0.95).toFixed(1)} ms, longest gap ${Math.max(...frames).toFixed(1)} ms (target p95 <= 16)`);
  console.log(`  sidebar switch during a run: median ${median(switches).toFixed(1)} ms (target <= 100)`);
  console.log(`  newman peak RSS: median ${(median(peaks) / 1024).toFixed(1)} MiB`);
  // On a machine whose cores are all busy, CPU per request bounds the rate more than any wait.
  console.log(`  CPU per request: tolvek (all processes) median ${(median(ourCpu) / SMALL).toFixed(1)} ms, newman ${(median(theirCpu) / SMALL).toFixed(1)} ms (process start included)`);
  }

  if (BIG > 0) {
    await app.dispatch({ type: 'collections/importCollection', payload: tolvekCollection('bench-big', BIG, nginx.port) });
    await chooseCollection(app, 'bench-big');
    const base = await resultCount(app);
    await startRunInPage(app, 'bench-big');
    const t0 = performance.now();
    if (process.env.RUNNER_BENCH_CSS)
      await app.exec((css) => document.head.appendChild(Object.assign(document.createElement('style'), { textContent: css })), process.env.RUNNER_BENCH_CSS);
    if (VIEW_CLOSED) await app.exec(() => [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Collections').click());
    let at1k = null;
    let pss1k = null;
    let parts1k = null;
    const marks = [];
    const curve = [];
    let next = 1000;
    for (;;) {
      const c = (await resultCount(app)) - base;
      while (c >= next) {
        marks.push({ n: next, t: performance.now() - t0 });
        if (CONSOLE_CLEARED) await app.dispatch({ type: 'console/clearLogs' });
        const parts = pssParts(app.pid);
        curve.push({ n: next, kib: parts.total });
        if (next === 1000) {
          at1k = performance.now() - t0;
          pss1k = parts.total;
          parts1k = parts;
        }
        next += 1000;
      }
      if (c >= BIG) break;
      await new Promise((res) => setTimeout(res, 100));
    }
    await waitFor(() => app.exec(() => window.__runnerBench.done), { message: 'the big run', timeout: 1_200_000 });
    if (CONSOLE_CLEARED) await app.dispatch({ type: 'console/clearLogs' });
    const partsEnd = pssParts(app.pid);
    const pssEnd = partsEnd.total;
    const bigFrames = await app.exec(() => window.__runnerBench.frames);
    const held = await app.exec(() => {
      const st = window.__e2e.store().getState();
      return { logs: st.console.logs.length, history: Array.isArray(st.history?.requests) ? st.history.requests.length : null };
    });
    // The settled reading: the engine's collector has had time to return the run's garbage.
    await new Promise((res) => setTimeout(res, SETTLE_MS));
    const settled = [];
    for (let k = 0; k < 3; k++) {
      settled.push(pssParts(app.pid));
      await new Promise((res) => setTimeout(res, 1000));
    }
    settled.sort((a, b) => a.total - b.total);
    const partsSettled = settled[1];
    // Least squares slope of PSS over the thousandth marks (from the second on), KiB per result.
    const fit = curve.slice(1);
    const mx = fit.reduce((a, p) => a + p.n, 0) / fit.length;
    const my = fit.reduce((a, p) => a + p.kib, 0) / fit.length;
    const slope = fit.reduce((a, p) => a + (p.n - mx) * (p.kib - my), 0) / Math.max(1, fit.reduce((a, p) => a + (p.n - mx) ** 2, 0));
    const first = marks[0].t;
    const last = marks.at(-1).t - (marks.at(-2)?.t ?? 0);
    const big = join(work, 'big.json');
    writeFileSync(big, JSON.stringify(newmanCollection(BIG, nginx.port)));
    const nb = process.env.RUNNER_BENCH_NO_NEWMAN ? { ms: NaN, peakKiB: NaN } : runNewman(big);
    console.log(`memory, ${BIG} GETs${TEST ? ' with one test each' : ' without tests'}${VIEW_CLOSED ? ', runner view closed during the run' : ''}${CONSOLE_CLEARED ? ', console cleared every 1,000' : ''}`);
    console.log(`  PSS of all Tolvek processes: ${(pss1k / 1024).toFixed(1)} MiB at 1,000, ${(pssEnd / 1024).toFixed(1)} MiB at ${BIG}: +${((pssEnd - pss1k) / 1024).toFixed(1)} MiB (target <= 64, total < 2048)`);
    console.log(`    by process: ${partsText(parts1k, partsEnd)}`);
    console.log(`  settled ${SETTLE_MS} ms after the run: ${mib(partsSettled.total)} MiB, +${mib(partsSettled.total - pss1k)} MiB over 1,000; ${partsText(parts1k, partsSettled)}`);
    console.log(`  slope over the thousandth marks: ${(slope).toFixed(1)} KiB per result; held: ${held.logs} console entries, ${held.history ?? '?'} history entries`);
    console.log(`  recording: first 1,000 in ${first.toFixed(0)} ms, last 1,000 in ${last.toFixed(0)} ms, ratio ${(last / first).toFixed(2)} (target <= 1.5); whole run ${(await app.exec(() => window.__runnerBench.done)).toFixed(0)} ms`);
    console.log(`  frames: p95 ${pct(bigFrames, 0.95).toFixed(1)} ms, longest gap ${Math.max(...bigFrames).toFixed(1)} ms`);
    console.log(`  newman 6.2.2: ${nb.ms.toFixed(0)} ms, peak RSS ${(nb.peakKiB / 1024).toFixed(1)} MiB`);
    void at1k;
  }
  console.log(`load average at end: ${load()}`);
} finally {
  await app.dispose();
  nginx.close();
  rmSync(work, { recursive: true, force: true });
}
