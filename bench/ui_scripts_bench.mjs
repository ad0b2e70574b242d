// Script sandboxes in the real window.
//  1. One test-script run (also with a script that uses pc.expect, with a port of the worker's own,
//     and an empty module worker as the floor): a pre-started worker of the sandbox frame takes
//     {script, context} relayed by the frame, runs one status test, replies, is terminated and the
//     next one is started, as the page's runner does. Anchor, same run: the same script through new Function in one running
//     worker of the same frame (no fresh worker, no lock-down). Beside each: the web process's CPU
//     (user + system) over all runs divided by the runs, by thread where the thread still lives; the
//     threads that ended (the script workers) are the rest of the process's figure. Between the floor
//     and the real run, steps of the same run split its cost: bundle size, parsing, evaluation, the
//     run with a blank script.
//  2. jsonSchema over a 1 MiB JSON body in the schema worker, timed inside the script.
//  3. A single send whose test script is while(true){}: longest gap between the page's frames, and
//     the time from Send to the result on the tab.
//  4. Sends with a one-test script in a row: growth of the web process's resident memory.
// Run: bench/ui_scripts_bench.sh [build-dir] [runs] [memory-runs]
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { createServer } from 'node:http';
import { Tolvek, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 300);
const MEMORY_RUNS = Number(process.argv[3] ?? 1000);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const f = (x) => x.toFixed(2);

const server = createServer((req, res) => {
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end('{"ok":true}');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const port = server.address().port;

const SCRIPT = "pc.test('Status code is 200', () => pc.response.to.have.status(200));";
const EXPECT_SCRIPT = "pc.test('Status code is 200', () => pc.response.to.have.status(200)); pc.test('Has ok', () => pc.expect(pc.response.json()).to.have.property('ok', true));";
const CONTEXT = { environment: { a: '1' }, collectionVariables: {}, request: { id: 'r', method: 'GET', url: 'http://x/' }, response: { status: 200, statusText: 'OK', headers: { 'content-type': 'application/json' }, body: '{"ok":true}', time: 3 } };

const webRss = (pid) => {
  let total = 0;
  for (const p of processTree(pid)) {
    try {
      const exe = readFileSync(`/proc/${p}/cmdline`, 'utf8');
      if (!exe.includes('WebKitWebProcess')) continue;
      const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${p}/status`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch {
      /* gone */
    }
  }
  return total / 1024;
};

// CPU ms (user + system) of the web process and of each of its live threads (by name).
const TICK_MS = 10;
const cpuOf = (path) => {
  const st = readFileSync(path, 'utf8');
  const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12])) * TICK_MS;
};
const webPid = (pid) =>
  processTree(pid).find((p) => {
    try {
      return readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;
    }
  });
const cpuSnapshot = (pid) => {
  const threads = {};
  for (const t of readdirSync(`/proc/${pid}/task`)) {
    try {
      threads[t] = { name: readFileSync(`/proc/${pid}/task/${t}/comm`, 'utf8').trim(), ms: cpuOf(`/proc/${pid}/task/${t}/stat`) };
    } catch {
      /* ended */
    }
  }
  return { total: cpuOf(`/proc/${pid}/stat`), threads };
};
/** Per run: the process's CPU, its live threads' by name, and the ended threads' (the rest). */
const cpuPerRun = (a, b, runs) => {
  const byName = {};
  let live = 0;
  for (const [id, t] of Object.entries(b.threads)) {
    const d = t.ms - (a.threads[id]?.ms ?? 0);
    if (d <= 0) continue;
    byName[t.name] = (byName[t.name] ?? 0) + d;
    live += d;
  }
  const total = b.total - a.total;
  const parts = Object.entries(byName)
    .sort((x, y) => y[1] - x[1])
    .map(([n, ms]) => `${n} ${(ms / runs).toFixed(2)}`);
  return { total: total / runs, ended: (total - live) / runs, text: [`ended threads ${((total - live) / runs).toFixed(2)}`, ...parts].join(', ') };
};
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');

const app = await Tolvek.start();
try {
  await app.open();
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"]')), { message: 'the tree' });
  await app.dispatch({ type: 'settings/setRequestTimeout', payload: 0 });
  await app.dispatch({
    type: 'tabs/openTabNew',
    payload: { id: 'bench-req', name: 'Bench', method: 'GET', url: `http://127.0.0.1:${port}/`, params: [], headers: [], body: { type: 'none' }, testScript: SCRIPT },
  });
  const tabId = (await app.state('tabs')).activeTabId;
  await waitFor(() => app.exec(() => !!document.querySelector('[data-tab-view]:not([hidden]) .re-send')), { message: 'the request page' });
  const send = async () => {
    const before = (await app.state('tabs')).tabsById[tabId].response;
    const started = Date.now();
    await app.exec(() => document.querySelector('[data-tab-view]:not([hidden]) .re-send').click());
    const t = await waitFor(async () => {
      const t = (await app.state('tabs')).tabsById[tabId];
      return !t.loading && t.response && t.response !== before ? t : null;
    }, { interval: 5, timeout: 60_000, message: 'the send' });
    return { tab: t, ms: Date.now() - started };
  };
  // The first send starts the sandbox frame.
  const first = await send();
  if (!first.tab.response.testResults?.tests?.[0]?.passed) throw new Error('warm-up: ' + JSON.stringify(first.tab.response.testResults));

  // 1. Fresh pre-started worker per run vs new Function in one running worker, in batches: the
  // web process's CPU is read around each batch (its clock ticks every 10 ms), the median of the
  // batches' per-run figures is reported.
  const web = webPid(app.pid);
  console.log(`load average at start: ${load()}`);
  await app.exec(() => {
    const frame = document.querySelector('iframe[title="Script sandbox"]');
    // The floor: a module worker of the frame that only speaks the hand-over (loaded, then one reply
    // on its port or, relayed, to the frame).
    const empty = `const reply = { tests: [{ name: 'floor', passed: true }], logs: [] };
      self.onmessage = (e) => { const port = e.data?.port; if (port) port.onmessage = () => port.postMessage(reply); else postMessage(reply); }; postMessage('loaded');`;
    frame.contentWindow.postMessage({ type: 'bundles', bundles: { benchEmpty: new Blob([empty], { type: 'text/javascript' }) } }, '*');
    window.__benchEmptySource = empty;
    // Workers of a kind, relayed (as the page's launcher asks for them) or with a port of their own.
    const pools = {};
    const pool = (kind, relay) => (pools[`${kind}/${relay}`] ??= { spares: [], waiter: null, asked: 0 });
    const replies = new Map();
    window.addEventListener(
      'message',
      (e) => {
        if (e.source !== frame.contentWindow) return;
        if (e.data?.type === 'reply' && replies.has(e.data.id)) {
          e.stopImmediatePropagation();
          replies.get(e.data.id)(e.data.data);
          return;
        }
        if (e.data?.type !== 'spare') return;
        // A frame that does not relay (an older build) hands a port to a worker asked for as relayed.
        const p = [pools[`${e.data.kind}/${e.data.relay === true}`], pools[`${e.data.kind}/${e.data.relay !== true}`]].find((q) => q?.asked);
        if (!p) return;
        p.asked--;
        e.stopImmediatePropagation();
        const s = { id: e.data.id, port: e.ports[0] ?? null };
        if (p.waiter) {
          const w = p.waiter;
          p.waiter = null;
          w(s);
        } else p.spares.push(s);
      },
      true,
    );
    const spawn = (kind, relay) => {
      pool(kind, relay).asked++;
      frame.contentWindow.postMessage({ type: 'spawn', kind, relay }, '*');
    };
    const take = (kind, relay) => {
      const p = pool(kind, relay);
      return p.spares.length ? Promise.resolve(p.spares.shift()) : new Promise((r) => (p.waiter = r));
    };
    const one = async (kind, relay, script, context) => {
      const s = await take(kind, relay);
      const t0 = performance.now();
      const reply = await new Promise((r) => {
        if (s.port) {
          s.port.onmessage = (m) => r(m.data);
          s.port.postMessage({ script, context });
        } else {
          replies.set(s.id, r);
          frame.contentWindow.postMessage({ type: 'run', id: s.id, message: { script, context } }, '*');
        }
      });
      if (s.port) {
        s.port.onmessage = null;
        s.port.close();
      } else replies.delete(s.id);
      frame.contentWindow.postMessage({ type: 'end', id: s.id }, '*');
      const ms = performance.now() - t0;
      // The next worker starts when this run is over, as the page's launcher does, and is loaded
      // before it is needed.
      spawn(kind, relay);
      await take(kind, relay).then((next) => pool(kind, relay).spares.unshift(next));
      if (!reply.tests || (script.trim() && !reply.tests.length) || !reply.tests.every((t) => t.passed)) throw new Error('run failed: ' + JSON.stringify(reply));
      return ms;
    };
    // One spare is always ready between batches, so each batch holds as many starts as runs.
    window.__freshBatch = async (kind, script, context, runs, relay = true) => {
      if (!pools[`${kind}/${relay}`]) {
        spawn(kind, relay);
        await take(kind, relay).then((next) => pool(kind, relay).spares.unshift(next));
      }
      const out = [];
      for (let i = 0; i < runs; i++) out.push(await one(kind, relay, script, context));
      return out;
    };
    return true;
  });
  const BATCH = 20;
  const batches = Math.max(1, Math.ceil(RUNS / BATCH));
  const timed = async (runBatch) => {
    const times = [];
    const cpu = [];
    let first = null;
    let last = null;
    for (let b = 0; b < batches; b++) {
      const a = cpuSnapshot(web);
      times.push(...(await runBatch()));
      // The last ended worker's thread has gone once its termination is through.
      await sleep(100);
      const z = cpuSnapshot(web);
      first ??= a;
      last = z;
      cpu.push(cpuPerRun(a, z, BATCH).total);
    }
    return { times, cpu, whole: cpuPerRun(first, last, BATCH * batches) };
  };
  const freshRuns = async (kind, script, relay = true) => {
    await app.evalAsync((k, s, c, r) => window.__freshBatch(k, s, c, 10, r), kind, script, CONTEXT, relay);
    return timed(() => app.evalAsync((k, s, c, n, r) => window.__freshBatch(k, s, c, n, r), kind, script, CONTEXT, BATCH, relay));
  };
  // Steps between the floor and the real run, each a bundle of its own in the same frame: the
  // floor padded with a string literal to the real bundle's size; the floor with the real bundle
  // inside a function it never calls (parsed, not evaluated); the real bundle evaluated, with a
  // listener ahead of its own that answers the run as the floor does; the real bundle running an
  // empty script.
  // The bundle's name from the build's UI folder; its text as the page is served it.
  const assets = join(dirname(process.env.TOLVEK_BINARY ?? 'build/tolvek'), 'ui-dist', 'assets');
  const bundleName = readdirSync(assets).find((n) => /^testScript\.worker-[\w-]+\.js$/.test(n));
  if (!bundleName) throw new Error(`no test-script bundle in ${assets}`);
  const bundleInfo = await app.evalAsync(async (name) => {
    const frame = document.querySelector('iframe[title="Script sandbox"]');
    const res = await fetch(new URL(`assets/${name}`, document.baseURI));
    if (!res.ok) return null;
    const real = await res.text();
    const empty = window.__benchEmptySource;
    const bytes = (t) => new Blob([t]).size;
    const padding = Math.max(0, bytes(real) - bytes(empty) - 20);
    const padded = `${empty}\nconst benchPad = "${'x'.repeat(padding)}";`;
    const parsed = `${empty}\nfunction benchUnused() {\n${real}\n}`;
    const evaluated = `const benchReply = { tests: [{ name: 'evaluated', passed: true }], logs: [] };
      const benchPost = self.postMessage.bind(self);
      self.addEventListener('message', (e) => { e.stopImmediatePropagation(); benchPost(benchReply); });\n${real}`;
    const js = (t) => new Blob([t], { type: 'text/javascript' });
    frame.contentWindow.postMessage({ type: 'bundles', bundles: { benchPadded: js(padded), benchParsed: js(parsed), benchEvaluated: js(evaluated) } }, '*');
    return { real: bytes(real), empty: bytes(empty), padded: bytes(padded), parsed: bytes(parsed), evaluated: bytes(evaluated) };
  }, bundleName);
  if (!bundleInfo) throw new Error(`the page is not served assets/${bundleName}`);
  const steps = {};
  steps.floor = await freshRuns('benchEmpty', '');
  steps.padded = await freshRuns('benchPadded', '');
  steps.parsed = await freshRuns('benchParsed', '');
  steps.evaluated = await freshRuns('benchEvaluated', '');
  steps.emptyScript = await freshRuns('testScript', ' ');
  const fresh = await freshRuns('testScript', SCRIPT);
  const figures = fresh.times;
  // The same worker with a script that reads chai's expect, with a port of its own, and the floor of
  // an empty module worker (relayed and with a port).
  const expectRun = await freshRuns('testScript', EXPECT_SCRIPT);
  const portRun = await freshRuns('testScript', SCRIPT, false);
  const floor = await freshRuns('benchEmpty', '');
  const portFloor = await freshRuns('benchEmpty', '', false);

  // Anchor: one long-lived worker in the same frame evaluates the script through new Function.
  const frameEl = await app.wd('POST', '/element', { using: 'css selector', value: 'iframe[title="Script sandbox"]' });
  await app.wd('POST', '/frame', { id: frameEl });
  await app.evalAsync(async (script, context) => {
    const src = `onmessage = (e) => {
      const { script, context } = e.data;
      const tests = [];
      const pc = { test: (n, fn) => { try { fn(); tests.push({ name: n, passed: true }); } catch (err) { tests.push({ name: n, passed: false, error: err.message }); } },
        response: { to: { have: { status: (x) => { if (context.response.status !== x) throw new Error('status'); } } } } };
      new Function('pc', 'pm', 'console', 'responseBody', '"use strict";\\n' + script)(pc, pc, console, context.response.body);
      postMessage({ tests, logs: [], environment: context.environment, collectionVariables: context.collectionVariables });
    };`;
    const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })), { type: 'module' });
    const round = () => new Promise((r) => { w.onmessage = (m) => r(m.data); w.postMessage({ script, context }); });
    await round();
    // The page's clock counts whole milliseconds: rounds are timed in groups of ten.
    window.__anchorBatch = async (runs) => {
      const out = [];
      for (let i = 0; i < runs; i += 10) {
        const t0 = performance.now();
        for (let k = 0; k < 10; k++) if (!(await round()).tests[0].passed) throw new Error('anchor failed');
        out.push((performance.now() - t0) / 10);
      }
      return out;
    };
    return true;
  }, SCRIPT, CONTEXT);
  const anchorRun = await timed(() => app.evalAsync((n) => window.__anchorBatch(n), BATCH));
  const anchor = anchorRun.times;
  await app.wd('POST', '/frame', { id: null });

  // TOLVEK_BENCH_COMPARE_BUNDLE=<another build's testScript worker file>: that bundle and this
  // build's, the same script, batches alternating in the same frame; the differences of neighbouring
  // batches cancel the machine's drift.
  const compareFile = process.env.TOLVEK_BENCH_COMPARE_BUNDLE;
  let compared = null;
  if (compareFile) {
    await app.evalAsync((text) => {
      const frame = document.querySelector('iframe[title="Script sandbox"]');
      frame.contentWindow.postMessage({ type: 'bundles', bundles: { benchOther: new Blob([text], { type: 'text/javascript' }) } }, '*');
      return true;
    }, readFileSync(compareFile, 'utf8'));
    await app.evalAsync((s, c) => window.__freshBatch('benchOther', s, c, 10), SCRIPT, CONTEXT);
    const other = [];
    const own = [];
    const diffs = [];
    const batchCpu = async (kind) => {
      const a = cpuSnapshot(web);
      await app.evalAsync((k, s, c, n) => window.__freshBatch(k, s, c, n), kind, SCRIPT, CONTEXT, BATCH);
      await sleep(100);
      return cpuPerRun(a, cpuSnapshot(web), BATCH).total;
    };
    for (let b = 0; b < batches * 2; b++) {
      const first = b % 2 ? 'testScript' : 'benchOther';
      const x = await batchCpu(first);
      const y = await batchCpu(first === 'testScript' ? 'benchOther' : 'testScript');
      const [o, t] = first === 'testScript' ? [y, x] : [x, y];
      other.push(o);
      own.push(t);
      diffs.push(t - o);
    }
    compared = { other, own, diffs };
  }

  const freshMed = median(figures);
  const anchorMed = median(anchor);
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  console.log(`one test-script run, fresh pre-started worker (${figures.length} runs, whole ms): median ${f(freshMed)} ms, p95 ${f(p95(figures))} ms, mean ${f(mean(figures))} ms (targets 5 / 15)`);
  console.log(`anchor, new Function in a running worker (groups of 10): median ${f(anchorMed)} ms, p95 ${f(p95(anchor))} ms; ratio of medians ${f(freshMed / anchorMed)}, of means ${f(mean(figures) / mean(anchor))}`);
  console.log(`CPU per test-script run, fresh worker from its creation to its termination, web process (${batches} batches of ${BATCH}): median ${f(median(fresh.cpu))} ms (target 10), whole ${f(fresh.whole.total)} ms; ${fresh.whole.text}`);
  console.log(`CPU per run, same worker, a script using pc.expect: median ${f(median(expectRun.cpu))} ms, whole ${f(expectRun.whole.total)} ms; ${expectRun.whole.text}`);
  console.log(`CPU per run, same worker and script, with a port of its own: median ${f(median(portRun.cpu))} ms, whole ${f(portRun.whole.total)} ms; ${portRun.whole.text}`);
  console.log(`CPU per run, floor (an empty module worker, relayed): median ${f(median(floor.cpu))} ms, whole ${f(floor.whole.total)} ms; ${floor.whole.text}`);
  console.log(`CPU per run, floor (an empty module worker with a port of its own): median ${f(median(portFloor.cpu))} ms, whole ${f(portFloor.whole.total)} ms; ${portFloor.whole.text}`);
  console.log(`CPU per run, anchor (new Function in a running worker), web process: median ${f(median(anchorRun.cpu))} ms, whole ${f(anchorRun.whole.total)} ms; ${anchorRun.whole.text}; difference ${f(median(fresh.cpu) - median(anchorRun.cpu))} ms`);
  console.log(`steps between the floor and the real run (bundles: real ${bundleInfo.real} B, empty ${bundleInfo.empty} B, padded ${bundleInfo.padded} B, parsed ${bundleInfo.parsed} B, evaluated ${bundleInfo.evaluated} B), CPU per run, same run:`);
  const stepRows = [
    ['floor, empty module worker', steps.floor],
    ['empty worker padded to the bundle size with a string literal', steps.padded],
    ['empty worker with the real bundle in an uncalled function (parsed only)', steps.parsed],
    ['real bundle evaluated, run answered before its own listener', steps.evaluated],
    ['real bundle, blank script', steps.emptyScript],
    ['real bundle, the one-test script', fresh],
  ];
  let previous = null;
  for (const [label, r] of stepRows) {
    const m = median(r.cpu);
    console.log(`  ${label}: median ${f(m)} ms${previous === null ? '' : ` (step ${m - previous >= 0 ? '+' : ''}${f(m - previous)})`}, whole ${f(r.whole.total)} ms; ${r.whole.text}`);
    previous = m;
  }
  if (compared)
    console.log(`CPU per run, ${compareFile} vs this build's bundle, alternating batches (${compared.own.length} each): median ${f(median(compared.other))} vs ${f(median(compared.own))} ms, mean ${f(mean(compared.other))} vs ${f(mean(compared.own))} ms; difference (this build minus the other) median ${f(median(compared.diffs))} ms, mean ${f(mean(compared.diffs))} ms`);
  console.log(`load average after the CPU figures: ${load()}`);

  // TOLVEK_BENCH_CPU_ONLY=1 stops after the CPU figures.
  if (process.env.TOLVEK_BENCH_CPU_ONLY !== '1') {
    // 2. jsonSchema over 1 MiB.
    const items = [];
    while (JSON.stringify(items).length < 1024 * 1024) items.push({ id: items.length, name: `item-${items.length}`, price: items.length / 10, tags: ['a', 'b'] });
    const body = JSON.stringify(items);
    const schemaScript = `const schema = { type: 'array', items: { type: 'object', required: ['id', 'name', 'price', 'tags'], properties: { id: { type: 'integer' }, name: { type: 'string' }, price: { type: 'number' }, tags: { type: 'array', items: { type: 'string' } } } } };
      const t0 = performance.now(); pc.test('schema', () => pc.response.to.have.jsonSchema(schema)); console.log(performance.now() - t0);`;
    const schemaTimes = [];
    for (let i = 0; i < 7; i++) {
      const result = await app.evalAsync(
        (script, context) => {
          const frame = document.querySelector('iframe[title="Script sandbox"]');
          return new Promise((resolve) => {
            const onSpare = (e) => {
              if (e.source !== frame.contentWindow || e.data?.type !== 'spare' || e.data.kind !== 'testScriptSchema') return;
              e.stopImmediatePropagation();
              window.removeEventListener('message', onSpare, true);
              const port = e.ports[0];
              port.onmessage = (m) => {
                port.close();
                frame.contentWindow.postMessage({ type: 'end', id: e.data.id }, '*');
                resolve(m.data);
              };
              setTimeout(() => port.postMessage({ script, context }), 50);
            };
            window.addEventListener('message', onSpare, true);
            // The worker the page starts for a script that names the check.
            frame.contentWindow.postMessage({ type: 'spawn', kind: 'testScriptSchema' }, '*');
          });
        },
        schemaScript,
        { ...CONTEXT, response: { ...CONTEXT.response, body } },
      );
      if (!result.tests[0].passed) throw new Error('schema run failed: ' + JSON.stringify(result.tests));
      schemaTimes.push(Number(result.logs[0]));
    }
    console.log(`jsonSchema over ${(body.length / 1048576).toFixed(2)} MiB (fresh worker each, ajv made on first use): median ${f(median(schemaTimes))} ms, max ${f(Math.max(...schemaTimes))} ms (target 50)`);

    // 3. while(true){} through a single send.
    await app.dispatch({ type: 'tabs/updateTestScript', payload: { tabId, script: 'while (true) {}' } });
    await app.exec(() => {
      window.__gaps = { max: 0, last: performance.now(), on: true, t0: performance.now(), long: [] };
      const tick = () => {
        const g = window.__gaps;
        const now = performance.now();
        if (now - g.last > 34) g.long.push([Math.round(g.last - g.t0), Math.round(now - g.last)]);
        g.max = Math.max(g.max, now - g.last);
        g.last = now;
        if (g.on) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const loop = await send();
    const gap = await app.exec(() => {
      window.__gaps.on = false;
      return window.__gaps;
    });
    console.log(`while(true){}: result after ${loop.ms} ms (target <= 10300), longest frame gap ${f(gap.max)} ms (target 50); gaps over 34 ms [at, ms]: ${JSON.stringify(gap.long)}; ${loop.tab.response.testResults.scriptError}`);

    // 4. Memory over many runs; anchor: as many sends without a test script (history, console, tab).
    const growth = async (script, label) => {
      await app.dispatch({ type: 'tabs/updateTestScript', payload: { tabId, script } });
      for (let i = 0; i < 30; i++) await send();
      await sleep(1000);
      const before = webRss(app.pid);
      const started = Date.now();
      for (let i = 0; i < MEMORY_RUNS; i++) {
        const r = await send();
        if (script && !r.tab.response.testResults?.tests?.[0]?.passed) throw new Error('memory run failed');
      }
      await sleep(2000);
      const afterRss = webRss(app.pid);
      console.log(`${MEMORY_RUNS} sends ${label}: web process RSS ${f(before)} -> ${f(afterRss)} MiB, growth ${f(afterRss - before)} MiB; ${f((Date.now() - started) / MEMORY_RUNS)} ms per send`);
      return afterRss - before;
    };
    const without = await growth('', 'without a test script (anchor)');
    const withScript = await growth(SCRIPT, 'with a one-test script');
    const frames = await app.exec(() => document.querySelectorAll('iframe[title="Script sandbox"]').length);
    console.log(`growth due to the scripts: ${f(withScript - without)} MiB (target 20); sandbox frames in the page: ${frames}`);
  }
} finally {
  await app.dispose();
  server.close();
}
