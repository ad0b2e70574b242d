// The console in the real window, each figure against an anchor measured in the same run:
//  1. Appending: a console of 10,000 entries, open: one more entry dispatched -> the next painted frame,
//     with the list at its end (it follows the new entry) and scrolled up (it stays put); then the same
//     at 20,000 entries as a collection run of 10,000 requests leaves it (a request line and a response
//     line per request). Anchors: an empty frame, an action no reducer knows dispatched -> painted, and
//     one row's text changed in place -> painted (the least any visible change of the list costs), and
//     the bare list box grown by a row and scrolled to its end -> painted (what growing at the end costs).
//     Beside each append: its script time, dispatch to React's render done; and the script of an append
//     alone, unpainted, panel open against panel closed (the store's part).
//  2. Memory: the web process's PSS growth per 1,000 trace entries with 10 KiB request and response
//     bodies, and per INFO line of such a run. The entries are written in the page by the console's own
//     writer (its source built for the page), as a send writes them. Each reading is the median of
//     spaced samples after the engine has had time to collect. Anchors: the same bodies kept whole in a
//     plain array, and the same INFO records kept in a plain array; the first's size is known, so it
//     shows whether a reading can be judged. Beside them, the bytes the trace entries hold counted from
//     their structure, which does not swing with the collector.
// Run: bench/ui_console_bench.sh [build-dir] [append runs] [memory rounds]
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Tolvek, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 40);
const ROUNDS = Number(process.argv[3] ?? 3);
const SETTLE_MS = Number(process.env.SETTLE_MS || 10000);
const SAMPLES = Number(process.env.SAMPLES || 5);
const SAMPLE_GAP_MS = Number(process.env.SAMPLE_GAP_MS || 3000);
const ONLY = process.env.ONLY || ''; // "append" or "memory": one section alone
const BATCH = Number(process.env.BATCH || 100);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : 'n/a');
const f2 = (x) => (Number.isFinite(x) ? x.toFixed(2) : 'n/a');
const load = () => execFileSync('uptime').toString().trim().replace(/.*load average: /, '');
const MiB = 1024 * 1024;

// The console's writer for the page: one script that sets window.benchConsole.
const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', 'ui');
const { build } = await import(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
const out = await build({
  configFile: false,
  logLevel: 'silent',
  root: ui,
  define: { 'process.env.NODE_ENV': JSON.stringify('production') },
  build: { write: false, minify: false, lib: { entry: join(here, 'ui_console_entry.ts'), formats: ['iife'], name: 'benchConsole', fileName: () => 'console.js' } },
});
const writerCode = (Array.isArray(out) ? out[0] : out).output[0].code;

console.log(`load average at start: ${load()}`);
const app = await Tolvek.start();

/** PSS of the web content process(es), in bytes. */
function webPss() {
  let kib = 0;
  for (const p of processTree(app.pid)) {
    try {
      if (!/WebKitWebProces/.test(readFileSync(`/proc/${p}/comm`, 'utf8'))) continue;
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      /* gone */
    }
  }
  return kib * 1024;
}

/**
 * The page cannot ask for a collection, and the engine collects and hands pages back on its own timers:
 * right after a change a reading still holds that change's garbage. So a reading waits SETTLE_MS, then
 * takes the median of SAMPLES samples SAMPLE_GAP_MS apart.
 */
async function settledPss() {
  await sleep(SETTLE_MS);
  const xs = [];
  for (let i = 0; i < SAMPLES; i++) {
    if (i) await sleep(SAMPLE_GAP_MS);
    xs.push(webPss());
  }
  return median(xs);
}

const dispatch = (action) => app.exec((a) => (window.__e2e.store().dispatch(a), true), action);
const consoleButton = () => app.exec(() => [...document.querySelectorAll('footer button')].find((b) => b.textContent.includes('Console'))?.click());

try {
  await app.open();
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"]')), { message: 'the tree' });
  await app.exec((code) => {
    (0, eval)(code);
    return true;
  }, writerCode);
  await consoleButton();
  await waitFor(() => app.exec(() => !!document.querySelector('[aria-label="Console"]')), { message: 'the console panel' });

  // In the page: a collection run's console lines (trace off), and trace entries with 10 KiB bodies.
  await app.exec(() => {
    const store = window.__e2e.store();
    const { createConsoleLogger, consoleSinkFor } = window.benchConsole;
    const lines = createConsoleLogger(consoleSinkFor(store.dispatch), { enableTraceLogging: false });
    const traced = createConsoleLogger(consoleSinkFor(store.dispatch), { enableTraceLogging: true, redactSensitiveHeaders: true, redactMode: 'mask' });
    // Text of exactly `size` bytes, flat and its own (JSON.stringify writes a new string).
    const body = (kind, round, i, size) => {
      const head = JSON.stringify({ kind, round, i, pad: '' });
      return JSON.stringify({ kind, round, i, pad: 'x'.repeat(size - head.length) });
    };
    window.__bench = {
      runLines(from, n) {
        for (let i = from; i < from + n; i++) {
          const url = `http://127.0.0.1:8080/items/${i}`;
          lines.requestLine(`GET ${url}`, { method: 'GET', url, requestId: `run-${i}` });
          lines.responseLine({ status: 200, statusText: 'OK', time: i % 50, headers: {}, body: '', size: 0 }, `run-${i}`);
        }
      },
      traces(round, n) {
        for (let i = 0; i < n; i++) {
          const requestId = `trace-${round}-${i}`;
          traced.traceEntry({
            method: 'POST',
            url: `http://127.0.0.1:8080/items/${round}/${i}`,
            headers: { 'content-type': 'application/json', authorization: 'Bearer abcdefghijklmnopqrstuvwxyz' },
            body: body('request', round, i, 10240),
            requestId,
          });
          traced.traceUpdate(
            {
              status: 200,
              statusText: 'OK',
              time: 3,
              size: 10240,
              headers: { 'content-type': 'application/json', 'set-cookie': 'session=abcdef0123456789' },
              body: body('response', round, i, 10240),
              network: { addresses: { local: { address: '127.0.0.1', port: 40000 + (i % 20000), family: 'IPv4' }, remote: { address: '127.0.0.1', port: 8080, family: 'IPv4' } } },
            },
            requestId,
          );
        }
      },
      // Bytes per console entry by structure (see the memory section).
      heldPerEntry() {
        const seen = new Set();
        const walk = (v) => {
          if (typeof v === 'string') return 32 + v.length * (/[^\u0000-\u00ff]/.test(v) ? 2 : 1);
          if (v === null || typeof v !== 'object' || seen.has(v)) return 0;
          seen.add(v);
          if (Array.isArray(v)) return 16 + 8 * v.length + v.reduce((n, x) => n + walk(x), 0);
          return Object.keys(v).reduce((n, k) => n + 8 + walk(v[k]), 32);
        };
        const logs = store.getState().console.logs;
        return walk(logs) / logs.length;
      },
      keep: [],
      keepBodies(round, n) {
        for (let i = 0; i < n; i++) this.keep.push({ request: body('request', round, i, 10240), response: body('response', round, i, 10240) });
      },
      keepRecords(from, n) {
        for (let i = from; i < from + n; i++) {
          const url = `http://127.0.0.1:8080/items/${i}`;
          const t = Date.now();
          this.keep.push({ level: 'INFO', message: `GET ${url}`, method: 'GET', url, id: `log-${t}-${Math.random()}`, timestamp: '10:11:12.131' });
          this.keep.push({ level: 'INFO', message: `Response 200 in ${i % 50}ms`, requestId: `run-${i}`, statusCode: 200, statusText: 'OK', responseTime: i % 50, id: `log-${t}-${Math.random()}`, timestamp: '10:11:12.131' });
        }
      },
    };
    return true;
  });
  const frames = (n = 2) => app.evalAsync((k) => new Promise((ok) => { const f = (left) => (left ? requestAnimationFrame(() => f(left - 1)) : ok(true)); f(k); }), n);

  // --- 1. appending ---------------------------------------------------------------------------------------
  if (ONLY !== 'memory') {
    const measureAppends = async (label) => {
      const modes = { end: [], up: [] };
      const scripts = { end: [], up: [] };
      const frameMs = [];
      const noopMs = [];
      const paintMs = [];
      const growMs = [];
      for (const mode of ['end', 'up']) {
        await app.exec((m) => {
          const el = document.querySelector('.console-list');
          el.scrollTop = m === 'end' ? el.scrollHeight : 0;
          el.dispatchEvent(new Event('scroll'));
          return true;
        }, mode);
        await frames(3);
        for (let i = 0; i < RUNS; i++) {
          if (mode === 'end') {
            noopMs.push(
              await app.evalAsync(
                () =>
                  new Promise((ok) =>
                    requestAnimationFrame(() => {
                      const t0 = performance.now();
                      window.__e2e.store().dispatch({ type: 'bench/nothing' });
                      requestAnimationFrame(() => ok(performance.now() - t0));
                    }),
                  ),
              ),
            );
            frameMs.push(await app.evalAsync(() => new Promise((ok) => requestAnimationFrame(() => { const t0 = performance.now(); requestAnimationFrame(() => ok(performance.now() - t0)); }))));
          }
          if (mode === 'end') {
            // One text of the last row changed in place (the same length, put back at the end).
            paintMs.push(
              await app.evalAsync(
                () =>
                  new Promise((ok) =>
                    requestAnimationFrame(() => {
                      const t0 = performance.now();
                      const text = [...document.querySelectorAll('.console-row .console-time')].at(-1).firstChild;
                      (window.__benchText ??= []).push([text, text.data]);
                      text.data = text.data.endsWith('0') ? `${text.data.slice(0, -1)}1` : `${text.data.slice(0, -1)}0`;
                      requestAnimationFrame(() => ok(performance.now() - t0));
                    }),
                  ),
              ),
            );
          }
          if (mode === 'end') {
            // The list's box grown by a row and scrolled to its new end in place, no store or React (what
            // any list growing at its end must have painted); put back after, and left to settle.
            growMs.push(
              await app.evalAsync(
                () =>
                  new Promise((ok) =>
                    requestAnimationFrame(() => {
                      const t0 = performance.now();
                      const list = document.querySelector('.console-list');
                      const inner = list.firstElementChild;
                      const before = inner.style.height;
                      inner.style.height = `${parseFloat(before) + 22}px`;
                      list.scrollTop = list.scrollHeight;
                      requestAnimationFrame(() => {
                        const t = performance.now() - t0;
                        inner.style.height = before;
                        list.scrollTop = list.scrollHeight;
                        ok(t);
                      });
                    }),
                  ),
              ),
            );
            await frames(2);
          }
          const [total, script] = await app.evalAsync(
            (n) =>
              new Promise((ok) =>
                requestAnimationFrame(() => {
                  const t0 = performance.now();
                  window.__e2e.store().dispatch(window.benchConsole.addLog({ level: 'INFO', message: `appended ${n}` }));
                  // React renders in a microtask queued by the dispatch: this one runs after it.
                  queueMicrotask(() => {
                    const t1 = performance.now();
                    requestAnimationFrame(() => ok([performance.now() - t0, t1 - t0]));
                  });
                }),
              ),
            `${mode} ${i}`,
          );
          modes[mode].push(total);
          scripts[mode].push(script);
        }
        await app.exec(() => {
          for (const [node, data] of (window.__benchText ?? []).reverse()) node.data = data;
          window.__benchText = undefined;
          return true;
        });
        await frames(3);
        // The list followed the entries at the end and stayed put scrolled up.
        const seen = await app.exec(() => [...document.querySelectorAll('.console-row')].some((r) => r.textContent.includes('appended end')) && [...document.querySelectorAll('.console-row')].at(-1).getBoundingClientRect().bottom <= document.querySelector('.console-list').getBoundingClientRect().bottom + 1);
        const top = await app.exec(() => document.querySelector('.console-list').scrollTop);
        if (mode === 'end' && !seen) console.log('  (!) the last entry is not in view after appending at the end');
        if (mode === 'up' && top !== 0) console.log(`  (!) the list moved while scrolled up (scrollTop ${top})`);
      }
      const count = await app.exec(() => window.__e2e.store().getState().console.logs.length);
      const fr = median(frameMs);
      const nop = median(noopMs);
      const paint = median(paintMs);
      console.log(
        `${label} (${count} entries at the end): append -> painted median ${f1(median(modes.end))} ms at the end, ${f1(median(modes.up))} ms scrolled up ` +
          `(of which script: dispatch to rendered, median ${f1(median(scripts.end))} and ${f1(median(scripts.up))} ms); ` +
          `anchor empty frame median ${f1(fr)} ms (ratios ${f2(median(modes.end) / fr)}, ${f2(median(modes.up) / fr)}); ` +
          `anchor an action no reducer knows -> painted median ${f1(nop)} ms (ratios ${f2(median(modes.end) / nop)}, ${f2(median(modes.up) / nop)}); ` +
          `anchor one row's text changed -> painted median ${f1(paint)} ms (ratios ${f2(median(modes.end) / paint)}, ${f2(median(modes.up) / paint)}); ` +
          `anchor the bare list box grown by a row and scrolled to its end -> painted median ${f1(median(growMs))} ms (ratio at the end ${f2(median(modes.end) / median(growMs))}); load ${load()}`,
      );
    };
    // The script an append costs without any painting: BATCH appends one after the other, each rendered
    // (React renders in a microtask the dispatch queues), with the panel open scrolled up and closed (the
    // store alone), against the same number of actions no reducer knows.
    const scriptPerAppend = async () => {
      const batch = (kind) =>
        app.evalAsync(
          (k, n) =>
            (async () => {
              const store = window.__e2e.store();
              const t0 = performance.now();
              for (let i = 0; i < n; i++) {
                store.dispatch(k === 'nothing' ? { type: 'bench/nothing' } : window.benchConsole.addLog({ level: 'INFO', message: `batch ${i}` }));
                await null;
                await null;
              }
              return (performance.now() - t0) / n;
            })(),
          kind,
          BATCH,
        );
      const open = [];
      const closed = [];
      const nothing = [];
      for (let r = 0; r < 5; r++) {
        await app.exec(() => ((document.querySelector('.console-list').scrollTop = 0), true));
        await frames(2);
        open.push(await batch('append'));
        nothing.push(await batch('nothing'));
        await consoleButton();
        await frames(2);
        closed.push(await batch('append'));
        await consoleButton();
        await waitFor(() => app.exec(() => !!document.querySelector('.console-row')), { message: 'console rows' });
        await frames(2);
      }
      console.log(
        `script per append without painting (${BATCH} appends a batch, medians of 5 batches): panel open ${f2(median(open))} ms, panel closed (the store alone) ${f2(median(closed))} ms; ` +
          `anchor an action no reducer knows ${f2(median(nothing))} ms; load ${load()}`,
      );
    };
    await app.exec(() => {
      const store = window.__e2e.store();
      for (let i = 0; i < 10000; i++) store.dispatch(window.benchConsole.addLog({ level: 'INFO', message: `Response 200 in ${i}ms` }));
      return true;
    });
    await waitFor(() => app.exec(() => document.querySelectorAll('.console-row').length > 0), { message: 'console rows' });
    await frames(5);
    await measureAppends('console of 10,000 INFO entries');
    await scriptPerAppend();
    await dispatch({ type: 'console/clearLogs' });
    await app.exec(() => (window.__bench.runLines(0, 10000), true));
    await frames(5);
    await measureAppends('console of a 10,000-request run');
    await dispatch({ type: 'console/clearLogs' });
  }

  // --- 2. memory ------------------------------------------------------------------------------------------
  if (ONLY !== 'append') {
    await dispatch({ type: 'console/clearLogs' });
    // The writer's and the rows' code runs once before the first reading.
    await app.exec(() => (window.__bench.traces(-1, 20), window.__bench.runLines(0, 20), true));
    await frames(3);
    await dispatch({ type: 'console/clearLogs' });
    const growth = async (label, write) => {
      const readings = [await settledPss()];
      for (let round = 0; round < ROUNDS; round++) {
        await write(round);
        await frames(2);
        readings.push(await settledPss());
      }
      const steps = readings.slice(1).map((r, i) => r - readings[i]);
      return { label, per: median(steps), steps };
    };
    const trace = await growth('trace', (round) => app.exec((r) => (window.__bench.traces(r, 1000), true), round));
    const entries = await app.exec(() => window.__e2e.store().getState().console.logs.length);
    const kept = await app.exec(() => window.__e2e.store().getState().console.logs.reduce((n, e) => n + (e.requestBody?.length ?? 0) + (e.responseBody?.length ?? 0), 0));
    // What the entries hold, counted from their structure rather than read from the process (whose
    // readings swing with the engine's collector): a cell per object, array and text, 8 bytes per
    // property or element, and a text's characters at 1 byte each (2 when any is above U+00FF). Objects
    // reached twice count once; texts are counted at each place (an upper bound).
    const structural = await app.exec(() => window.__bench.heldPerEntry() * 1000);
    await dispatch({ type: 'console/clearLogs' });
    const bodies = await growth('bodies', (round) => app.exec((r) => (window.__bench.keepBodies(r, 1000), true), round));
    await app.exec(() => ((window.__bench.keep = []), true));
    const lines = await growth('lines', (round) => app.exec((r) => (window.__bench.runLines(r * 10000, 10000), true), round));
    const lineCount = await app.exec(() => window.__e2e.store().getState().console.logs.length);
    const lineHeld = await app.exec(() => window.__bench.heldPerEntry());
    await dispatch({ type: 'console/clearLogs' });
    const records = await growth('records', (round) => app.exec((r) => (window.__bench.keepRecords(r * 10000, 10000), true), round));
    await app.exec(() => ((window.__bench.keep = []), true));
    const steps = (g) => g.steps.map((b) => f1(b / MiB)).join(', ');
    console.log(
      `trace entries with 10 KiB request and response bodies (${entries} written, keeping ${f1(kept / entries)} characters of body text each): web-process PSS growth per 1,000 median ${f1(trace.per / MiB)} MiB (rounds ${steps(trace)}); ` +
        `anchor the same bodies whole in a plain array median ${f1(bodies.per / MiB)} MiB per 1,000 (rounds ${steps(bodies)}; their text is ${f1((2 * 10240 * 1000) / MiB)} MiB); ratio ${f2(trace.per / bodies.per)}; ` +
        `held by the entries' structure ${f1(structural / MiB)} MiB per 1,000; load ${load()}`,
    );
    console.log(
      `INFO lines of a collection run (${lineCount} written, 20,000 per round): PSS growth per entry median ${(lines.per / 20000).toFixed(0)} bytes (rounds ${steps(lines)} MiB); ` +
        `anchor the same records in a plain array ${(records.per / 20000).toFixed(0)} bytes per entry (rounds ${steps(records)} MiB); ratio ${f2(lines.per / records.per)}; ` +
        `held by the entries' structure ${lineHeld.toFixed(0)} bytes per entry; load ${load()}`,
    );
  }
  console.log(`load average at end: ${load()}`);
} finally {
  await app.dispose();
}
