// Send -> response on screen in the real window, against the native answer time in the same run.
//  1. Small loopback responses: Send clicked -> status painted, vs a bare desktopAPI.sendRequest of
//     the same request (the anchor). Median of both and the added time.
//  2. 1,000 loopback 204 responses the same way, against the bare call: ratio of the medians and the
//     p50 added.
//  For both, a second anchor: the floor of any send shown on screen, the bare call with two painted
//  changes of a line of text (a loading line when it starts, the status when it ends) and the wait
//  for the next frame that the UI round has too.
//  3. The answer of an 8.65 MiB JSON body through the bridge (desktopAPI.sendRequest): the page's
//     main-thread CPU while it arrives (the web process's main thread, from its schedstat, less the
//     same thread's CPU over an idle wait), the round trip and the longest frame gap; anchor:
//     JSON.parse of the answer's whole JSON text in the same page.
//  4. A 10 MiB JSON response (kept inline): Send clicked -> first formatted screen painted; anchor:
//     JSON.parse + JSON.stringify of the same text in a worker. Longest frame gap on the main thread.
// Run: bench/ui_send_bench.sh [build-dir] [small-runs] [large-runs] [204-runs]
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { Tolvek, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';
import { installFrameWatch } from './page_frames.mjs';

const SMALL = Number(process.argv[2] ?? 200);
const LARGE = Number(process.argv[3] ?? 7);
const NO_CONTENT = Number(process.argv[4] ?? 1000);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];

// About 9.5 MiB of JSON: under the 10 MiB line, so it comes back inline.
const rows = [];
for (let i = 0; rows.length * 120 < 9.5 * 1024 * 1024; i++) rows.push(`{"id":${i},"name":"item-${i}","price":${(i % 1000) / 10},"tags":["alpha","beta"],"ok":true,"nested":{"a":${i},"b":null}}`);
const bigJson = Buffer.from('[' + rows.join(',') + ']');
// 8.65 MiB of JSON with text that needs escapes in a JSON string, some of it multi-byte.
const answerRows = [];
for (let i = 0, bytes = 2; bytes < 8.65 * 1024 * 1024; i++) {
  const row = `{"id":${i},"name":"item-${i} caf\u00e9 \u20ac","path":"C:\\\\x\\\\${i}","note":"a \\"quoted\\" word","n":[${i % 7},${i % 3}]}`;
  answerRows.push(row);
  bytes += Buffer.byteLength(row) + 1;
}
const answerJson = Buffer.from('[' + answerRows.join(',') + ']');

const server = createServer((req, res) => {
  if (req.url.startsWith('/answer')) {
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': answerJson.length });
    res.end(answerJson);
  } else if (req.url.startsWith('/nothing')) {
    res.writeHead(204);
    res.end();
  } else if (req.url.startsWith('/big')) {
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': bigJson.length });
    res.end(bigJson);
  } else {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end('ok');
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const port = server.address().port;

const app = await Tolvek.start();
// The web process's main thread: its CPU time in ns.
const webPid = processTree(app.pid).find((p) => {
  try {
    return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
  } catch {
    return false;
  }
});
const pageCpuNs = () => Number(readFileSync(`/proc/${webPid}/task/${webPid}/schedstat`, 'utf8').split(' ')[0]);
try {
  await app.open();
  await installFrameWatch(app);
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"]')), { message: 'the tree' });
  await app.dispatch({ type: 'settings/setRequestTimeout', payload: 0 });
  await app.dispatch({
    type: 'tabs/openTabNew',
    payload: { id: 'bench-req', name: 'Bench', method: 'GET', url: `http://127.0.0.1:${port}/small`, params: [], headers: [], body: { type: 'none' } },
  });
  await waitFor(() => app.exec(() => !!document.querySelector('[data-tab-view]:not([hidden]) .re-send')), { message: 'the request page' });

  // In the page: click Send, wait until the "Loading..." state has come and gone and the response's
  // status is on screen, then for the next paint. The pane stays mounted between sends, so a new
  // response is told from the last by the loading state in between.
  const uiRound = (expectLarge) =>
    app.evalAsync(
      (large) => new Promise((done) => {
        const root = document.querySelector('[data-tab-view]:not([hidden])');
        const loadingShown = () => !!root.querySelector('.resp-pane.resp-state[role="status"]');
        const pane = () => root.querySelector('.resp-pane:not([hidden]):not(.resp-state)');
        let maxGap = 0;
        let last = performance.now();
        let watching = true;
        const frame = () => {
          const now = performance.now();
          maxGap = Math.max(maxGap, now - last);
          last = now;
          if (watching) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        let sawLoading = false;
        let finished = false;
        const mo = new MutationObserver(() => check());
        const check = () => {
          if (finished) return;
          if (loadingShown()) {
            sawLoading = true;
            return;
          }
          const p = sawLoading && pane();
          const status = p && p.querySelector('.resp-status');
          const ready = large ? status && p.querySelectorAll('.resp-editor-host:not([hidden]) .resp-editor .cm-line').length > 3 : status;
          if (!ready) return;
          finished = true;
          mo.disconnect();
          requestAnimationFrame(() => {
            const t1 = performance.now();
            watching = false;
            done({ ms: t1 - t0, maxGap });
          });
        };
        mo.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['hidden'] });
        const t0 = performance.now();
        root.querySelector('.re-send').click();
        check();
      }),
      expectLarge,
    );

  const nativeRound = (url) =>
    app.evalAsync(
      (u) => {
        const t0 = performance.now();
        return window.desktopAPI
          .sendRequest({ method: 'GET', url: u, headers: { 'User-Agent': 'PellanRestClient/1.0' }, requestId: 'bench-native' })
          .then(() => performance.now() - t0);
      },
      url,
    );

  // The bare call plus what any view of it must do: paint a line when it starts and another when it
  // ends, then wait for the next frame (as the UI round does).
  const floorRound = (url) =>
    app.evalAsync(
      (u) => new Promise((done) => {
        let line = document.getElementById('bench-floor');
        if (!line) {
          line = document.createElement('div');
          line.id = 'bench-floor';
          line.style.cssText = 'position:fixed;right:4px;bottom:4px;font:12px sans-serif;pointer-events:none';
          document.body.appendChild(line);
        }
        const t0 = performance.now();
        line.textContent = 'Loading...';
        window.desktopAPI
          .sendRequest({ method: 'GET', url: u, headers: { 'User-Agent': 'PellanRestClient/1.0' }, requestId: 'bench-floor' })
          .then((r) => {
            line.textContent = `${r.status} ${r.statusText}`;
            requestAnimationFrame(() => done(performance.now() - t0));
          });
      }),
      url,
    );

  const setUrl = async (url) =>
    app.dispatch({ type: 'tabs/updateRequestInTab', payload: { tabId: (await app.state('tabs')).activeTabId, changes: { url } } });
  const sends = async (path, n, label) => {
    await setUrl(`http://127.0.0.1:${port}${path}`);
    const ui = [];
    const native = [];
    for (let i = 0; i < 10; i++) {
      await uiRound(false);
      await nativeRound(`http://127.0.0.1:${port}${path}`);
    }
    // The page's main-thread CPU per send as well: unlike the clock, it does not grow with the
    // machine's load.
    const cpu = { ui: [], native: [], floor: [] };
    const floor = [];
    for (let i = 0; i < n; i++) {
      let c = pageCpuNs();
      native.push(await nativeRound(`http://127.0.0.1:${port}${path}`));
      cpu.native.push((pageCpuNs() - c) / 1e6);
      c = pageCpuNs();
      ui.push((await uiRound(false)).ms);
      cpu.ui.push((pageCpuNs() - c) / 1e6);
      c = pageCpuNs();
      floor.push(await floorRound(`http://127.0.0.1:${port}${path}`));
      cpu.floor.push((pageCpuNs() - c) / 1e6);
    }
    const mu = median(ui);
    const mn = median(native);
    console.log(`${label}: UI send -> status painted median ${mu.toFixed(2)} ms (p95 ${p95(ui).toFixed(2)}), bare desktopAPI.sendRequest median ${mn.toFixed(2)} ms (p95 ${p95(native).toFixed(2)}); p50 added ${(mu - mn).toFixed(2)} ms, ratio ${(mu / mn).toFixed(2)} over ${n} sends`);
    console.log(`  page main-thread CPU per send (with the driver's call): UI median ${median(cpu.ui).toFixed(2)} ms, bare ${median(cpu.native).toFixed(2)} ms; added ${(median(cpu.ui) - median(cpu.native)).toFixed(2)} ms`);
    const mf = median(floor);
    console.log(`  floor (bare call + two painted lines + next frame): median ${mf.toFixed(2)} ms, CPU ${median(cpu.floor).toFixed(2)} ms; UI over the floor: added ${(mu - mf).toFixed(2)} ms, ratio ${(mu / mf).toFixed(2)}; CPU added ${(median(cpu.ui) - median(cpu.floor)).toFixed(2)} ms`);
  };
  await sends('/small', SMALL, 'small 200 response');
  await sends('/nothing', NO_CONTENT, '204 response');

  // The 8.65 MiB answer through the bridge, and the anchor.
  const received = async (kind) => {
    const before = pageCpuNs();
    const r = await app.evalAsync(
      async (kind, u) => {
        const stopWatch = await window.__frameWatch();
        const t0 = performance.now();
        const n =
          kind === 'idle'
            ? await new Promise((r) => setTimeout(r, 300))
            : kind === 'anchor'
              ? await Promise.resolve().then(() => JSON.parse(window.__answerText).body.length)
              : await window.desktopAPI.sendRequest({ method: 'GET', url: u, headers: {}, requestId: 'bench-answer' }).then((a) => {
                  if (!window.__answerText) window.__answerText = JSON.stringify(a);
                  return a.body.length;
                });
        const ms = performance.now() - t0;
        return { ms, gap: await stopWatch(), n };
      },
      kind,
      `http://127.0.0.1:${port}/answer`,
    );
    r.cpu = (pageCpuNs() - before) / 1e6;
    return r;
  };
  await received('answer');
  const got = { idle: [], answer: [], anchor: [] };
  for (let i = 0; i < Math.max(5, LARGE); i++) for (const k of Object.keys(got)) got[k].push(await received(k));
  const m = (k, f) => median(got[k].map((r) => r[f]));
  const idleCpuPerMs = m('idle', 'cpu') / m('idle', 'ms');
  const cost = (k) => Math.max(0, median(got[k].map((r) => r.cpu - idleCpuPerMs * r.ms)));
  console.log(
    `${(answerJson.length / 1048576).toFixed(2)} MiB JSON answer through the bridge: page main-thread CPU median ${cost('answer').toFixed(1)} ms, round trip ${m('answer', 'ms').toFixed(1)} ms, longest frame gap ${m('answer', 'gap').toFixed(1)} ms; ` +
      `anchor JSON.parse of the whole answer as one JSON text: CPU ${cost('anchor').toFixed(1)} ms (page clock ${m('anchor', 'ms').toFixed(1)} ms); ratio ${(cost('answer') / cost('anchor')).toFixed(2)}`,
  );

  // The large body.
  await setUrl(`http://127.0.0.1:${port}/big`);
  const large = [];
  const gaps = [];
  for (let i = 0; i < LARGE; i++) {
    const r = await uiRound(true);
    large.push(r.ms);
    gaps.push(r.maxGap);
    await sleep(200);
  }
  const nativeLarge = [];
  for (let i = 0; i < LARGE; i++) nativeLarge.push(await nativeRound(`http://127.0.0.1:${port}/big`));
  const anchor = await app.evalAsync((u) => new Promise((done) => {
    const src = `onmessage = (e) => { const t0 = performance.now(); const s = JSON.stringify(JSON.parse(e.data), null, 2); postMessage({ ms: performance.now() - t0, n: s.length }); };`;
    let worker;
    try {
      worker = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
    } catch (err) {
      worker = null;
    }
    window.desktopAPI.sendRequest({ method: 'GET', url: u, headers: {}, requestId: 'bench-anchor' }).then((r) => {
      const times = [];
      const one = () =>
        !worker ? Promise.resolve(-1) : new Promise((res) => {
          worker.onmessage = (e) => res(e.data.ms);
          worker.onerror = (e) => res(-1);
          worker.postMessage(r.body);
        });
      (async () => {
        for (let i = 0; i < 5; i++) times.push(await one());
        if (times.some((t) => t < 0)) {
          // The page's policy refuses a worker made from a blob: measure the same work in the page.
          const inPage = [];
          for (let i = 0; i < 5; i++) {
            const t0 = performance.now();
            JSON.stringify(JSON.parse(r.body), null, 2);
            inPage.push(performance.now() - t0);
          }
          done({ times: inPage, where: 'in the page (blob workers refused)' });
        } else done({ times, where: 'in a worker' });
      })();
    });
  }), `http://127.0.0.1:${port}/big`);
  const anchorMs = anchor.times ? median(anchor.times) : NaN;
  console.log(
    `10 MiB JSON (${(bigJson.length / 1048576).toFixed(2)} MiB inline): Send -> formatted first screen median ${median(large).toFixed(0)} ms (p95 ${p95(large).toFixed(0)}), native answer median ${median(nativeLarge).toFixed(0)} ms; ` +
      `anchor JSON.parse+stringify ${anchor.where ?? ''} median ${anchor.times ? anchorMs.toFixed(0) + ' ms' : 'n/a (' + anchor.error + ')'}; ratio ${(median(large) / anchorMs).toFixed(2)}`,
  );
  console.log(`longest main-thread frame gap while a 10 MiB body arrives and is formatted: median ${median(gaps).toFixed(0)} ms, max ${Math.max(...gaps).toFixed(0)} ms`);
} finally {
  await app.dispose();
  server.close();
}
