// Script sandboxes in the real window.
//  1. One test-script run: a pre-started worker of the sandbox frame takes {script, context} on its
//     private port, runs one status test, replies, is terminated and the next one is started, as the
//     page's runner does. Anchor, same run: the same script through new Function in one running
//     worker of the same frame (no fresh worker, no lock-down).
//  2. jsonSchema over a 1 MiB JSON body in the schema worker, timed inside the script.
//  3. A single send whose test script is while(true){}: longest gap between the page's frames, and
//     the time from Send to the result on the tab.
//  4. Sends with a one-test script in a row: growth of the web process's resident memory.
// Run: bench/ui_scripts_bench.sh [build-dir] [runs] [memory-runs]
import { readFileSync } from 'node:fs';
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

  // 1. Fresh pre-started worker per run vs new Function in one running worker.
  const figures = await app.evalAsync(
    (script, context, runs) => {
      const frame = document.querySelector('iframe[title="Script sandbox"]');
      const spares = [];
      let waiter = null;
      return new Promise((resolve, reject) => {
        const onSpare = (e) => {
          if (e.source !== frame.contentWindow || e.data?.type !== 'spare' || e.data.kind !== 'testScript' || !asked) return;
          asked--;
          e.stopImmediatePropagation();
          const s = { id: e.data.id, port: e.ports[0] };
          if (waiter) {
            const w = waiter;
            waiter = null;
            w(s);
          } else spares.push(s);
        };
        let asked = 0;
        window.addEventListener('message', onSpare, true);
        const spawn = () => {
          asked++;
          frame.contentWindow.postMessage({ type: 'spawn', kind: 'testScript' }, '*');
        };
        const take = () => (spares.length ? Promise.resolve(spares.shift()) : new Promise((r) => (waiter = r)));
        const one = async () => {
          const s = await take();
          const t0 = performance.now();
          const reply = await new Promise((r) => {
            s.port.onmessage = (m) => r(m.data);
            s.port.postMessage({ script, context });
          });
          s.port.onmessage = null;
          s.port.close();
          frame.contentWindow.postMessage({ type: 'end', id: s.id }, '*');
          const ms = performance.now() - t0;
          // The next worker starts when this run is over, as the page's launcher does, and is loaded
          // before it is needed.
          spawn();
          await take().then((next) => spares.unshift(next));
          if (!reply.tests?.[0]?.passed) throw new Error('run failed: ' + JSON.stringify(reply));
          return ms;
        };
        (async () => {
          spawn();
          const fresh = [];
          for (let i = 0; i < runs; i++) fresh.push(await one());
          window.removeEventListener('message', onSpare, true);
          resolve(fresh);
        })().catch(reject);
      });
    },
    SCRIPT,
    CONTEXT,
    RUNS,
  );

  // Anchor: one long-lived worker in the same frame evaluates the script through new Function.
  const frameEl = await app.wd('POST', '/element', { using: 'css selector', value: 'iframe[title="Script sandbox"]' });
  await app.wd('POST', '/frame', { id: frameEl });
  const anchor = await app.evalAsync(
    async (script, context, runs) => {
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
      // The page's clock counts whole milliseconds: rounds are timed in batches of ten.
      const out = [];
      for (let i = 0; i < runs; i += 10) {
        const t0 = performance.now();
        for (let k = 0; k < 10; k++) if (!(await round()).tests[0].passed) throw new Error('anchor failed');
        out.push((performance.now() - t0) / 10);
      }
      w.terminate();
      return out;
    },
    SCRIPT,
    CONTEXT,
    RUNS,
  );
  await app.wd('POST', '/frame', { id: null });

  const freshMed = median(figures);
  const anchorMed = median(anchor);
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  console.log(`one test-script run, fresh pre-started worker (${RUNS} runs, whole ms): median ${f(freshMed)} ms, p95 ${f(p95(figures))} ms, mean ${f(mean(figures))} ms (targets 5 / 15)`);
  console.log(`anchor, new Function in a running worker (batches of 10): median ${f(anchorMed)} ms, p95 ${f(p95(anchor))} ms; ratio of medians ${f(freshMed / anchorMed)}, of means ${f(mean(figures) / mean(anchor))}`);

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
} finally {
  await app.dispose();
  server.close();
}
