// Stored bodies and a long console in the real window.
//  1. A body of N MiB (over the 10 MiB line, so the engine stores it): Send clicked -> preview banner
//     painted, with the longest frame gap meanwhile; then "Load full response" -> loaded text on
//     screen, with the longest frame gap. Anchor: a bare loop of the same 2 MiB slice reads and UTF-8
//     decoding in the same page, up to the same 128 MiB cap. Past the cap the text must end with the
//     cap line.
//  2. A console of 10,000 entries: one more entry appended -> painted, against an empty frame in the
//     same page.
// Run: bench/ui_large_body_bench.sh [build-dir] [sizes in MiB, comma separated] [runs]
import { createServer } from 'node:http';
import { Tolvek, sleep, waitFor } from '../tests/e2e/lib/app.mjs';

const SIZES = (process.argv[2] ?? '100,1024').split(',').map(Number);
const RUNS = Number(process.argv[3] ?? 3);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

// A JSON array streamed in 1 MiB pieces, one row per line, so a 1 GiB body never sits in this process's
// memory; the last row pads it to the exact size.
const row = (i) => `{"id":${i},"name":"item-${i}","note":"caf\u00e9 \u20ac","ok":true},\n`;
const piece = (() => {
  let s = '';
  for (let i = 0; Buffer.byteLength(s) < 1024 * 1024; i++) s += row(i);
  return Buffer.from(s);
})();
const server = createServer((req, res) => {
  const mib = Number(new URL(req.url, 'http://x').searchParams.get('mib') || 100);
  const total = mib * 1024 * 1024;
  res.writeHead(200, { 'content-type': 'application/json', 'content-length': total });
  res.write('[');
  let sent = 1;
  const more = () => {
    while (total - sent > piece.length + 64) {
      sent += piece.length;
      if (!res.write(piece)) return res.once('drain', more);
    }
    res.end(`{"end":"${'x'.repeat(total - sent - 11)}"}]`);
  };
  more();
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const port = server.address().port;

const app = await Tolvek.start();
try {
  await app.open();
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"]')), { message: 'the tree' });
  await app.dispatch({ type: 'settings/setRequestTimeout', payload: 0 });
  await app.dispatch({
    type: 'tabs/openTabNew',
    payload: { id: 'bench-large', name: 'Large', method: 'GET', url: `http://127.0.0.1:${port}/?mib=${SIZES[0]}`, params: [], headers: [], body: { type: 'none' } },
  });
  await waitFor(() => app.exec(() => !!document.querySelector('[data-tab-view]:not([hidden]) .re-send')), { message: 'the request page' });

  // Frame gaps are watched from a rAF loop; the page keeps its own clock.
  const watch = () => app.exec(() => {
    const w = (window.__benchGaps = { max: 0, last: performance.now(), on: true });
    const f = () => {
      const n = performance.now();
      w.max = Math.max(w.max, n - w.last);
      w.last = n;
      if (w.on) requestAnimationFrame(f);
    };
    requestAnimationFrame(f);
  });
  const stopWatch = () => app.exec(() => ((window.__benchGaps.on = false), window.__benchGaps.max));

  for (const mib of SIZES) {
    await app.dispatch({ type: 'tabs/updateRequestInTab', payload: { tabId: (await app.state('tabs')).activeTabId, changes: { url: `http://127.0.0.1:${port}/?mib=${mib}` } } });
    const preview = [];
    const previewGaps = [];
    const load = [];
    const loadGaps = [];
    const bare = [];
    let ending = '';
    for (let run = 0; run < RUNS; run++) {
      await watch();
      const t = await app.evalAsync(() => new Promise((done) => {
        const root = document.querySelector('[data-tab-view]:not([hidden])');
        const t0 = performance.now();
        root.querySelector('.re-send').click();
        const tick = () => {
          if (root.querySelector('.resp-banner') && !root.querySelector('.resp-pane.resp-state')) requestAnimationFrame(() => done(performance.now() - t0));
          else requestAnimationFrame(tick);
        };
        tick();
      }));
      preview.push(t);
      previewGaps.push(await stopWatch());
      const started = await app.evalAsync(() => new Promise((done) => {
        const root = document.querySelector('[data-tab-view]:not([hidden])');
        const t0 = performance.now();
        [...root.querySelectorAll('button')].find((b) => b.textContent === 'Load full response').click();
        done(t0);
      }));
      await watch();
      // The banner goes once the whole text is loaded; the first screen follows from the worker.
      await waitFor(() => app.exec(() => !document.querySelector('[data-tab-view]:not([hidden]) .resp-banner')), { message: 'loaded', timeout: 600_000, interval: 100 });
      const done = await app.exec(() => performance.now());
      load.push(done - started);
      loadGaps.push(await stopWatch());
      await waitFor(() => app.exec(() => document.querySelectorAll('[data-tab-view]:not([hidden]) .resp-editor-host:not([hidden]) .cm-line').length > 3), { message: 'the text', timeout: 600_000, interval: 200 });
      ending = await waitFor(() => app.exec(() => {
        const v = document.querySelector('[data-tab-view]:not([hidden]) .resp-editor .cm-content')?.cmTile?.root?.view;
        if (!v) return null;
        const last = v.state.doc.line(v.state.doc.lines).text;
        return last.startsWith('// ...') || last.endsWith(']') ? last : null;
      }), { message: 'the whole text in the editor', timeout: 600_000, interval: 500 });
      // The anchor: the same slice reads and decoding, bare.
      const artifactId = (await app.state('tabs')).tabsById[(await app.state('tabs')).activeTabId].response.body.artifactId;
      // Run detached and polled: a whole load can outlast one script call's time limit.
      await app.exec((id) => {
        window.__benchBare = null;
        (async () => {
          const t0 = performance.now();
          const decoder = new TextDecoder();
          const parts = [];
          const CAP = 128 * 1024 * 1024;
          for (let off = 0; off < CAP; ) {
            const r = await window.desktopAPI.artifactReadSlice({ artifactId: id, offset: off, length: Math.min(2 * 1024 * 1024, CAP - off) });
            const bin = atob(r.data ?? r.body ?? '');
            const bytes = new Uint8Array(bin.length);
            for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
            parts.push(decoder.decode(bytes, { stream: true }));
            off += r.length ?? bytes.length;
            if (r.done || !bytes.length) break;
            await new Promise((y) => setTimeout(y, 0));
          }
          parts.join('');
          window.__benchBare = performance.now() - t0;
        })();
      }, artifactId);
      bare.push(await waitFor(() => app.exec(() => window.__benchBare), { message: 'the bare loop', timeout: 900_000, interval: 500 }));
      console.log(`  run ${run + 1}: preview ${preview.at(-1).toFixed(0)} ms, load ${load.at(-1).toFixed(0)} ms, bare ${bare.at(-1).toFixed(0)} ms`);
      await sleep(500);
    }
    console.log(
      `${mib} MiB stored: Send -> preview painted median ${median(preview).toFixed(0)} ms (longest frame gap median ${median(previewGaps).toFixed(0)} ms); ` +
        `"Load full response" -> loaded median ${median(load).toFixed(0)} ms (longest frame gap median ${median(loadGaps).toFixed(0)} ms); ` +
        `anchor bare slice loop median ${median(bare).toFixed(0)} ms; ratio ${(median(load) / median(bare)).toFixed(2)}; text ends ${JSON.stringify(ending.slice(0, 80))}`,
    );
  }

  // The console with 10,000 entries.
  await app.exec(() => {
    const store = window.__e2e.store();
    for (let i = 0; i < 10_000; i++) store.dispatch({ type: 'console/addLog', payload: { id: `bench-${i}`, level: 'INFO', message: `Response 200 in ${i}ms`, timestamp: new Date().toISOString() } });
  });
  await app.exec(() => [...document.querySelectorAll('footer button')].find((b) => b.textContent.includes('Console'))?.click());
  await waitFor(() => app.exec(() => document.querySelectorAll('.console-row').length > 0), { message: 'console rows' });
  const appendMs = [];
  const frameMs = [];
  for (let i = 0; i < 30; i++) {
    frameMs.push(await app.evalAsync(() => new Promise((ok) => requestAnimationFrame(() => { const t0 = performance.now(); requestAnimationFrame(() => ok(performance.now() - t0)); }))));
    appendMs.push(await app.evalAsync((n) => new Promise((ok) => {
      requestAnimationFrame(() => {
        const t0 = performance.now();
        window.__e2e.store().dispatch({ type: 'console/addLog', payload: { id: `more-${n}`, level: 'INFO', message: `appended ${n}`, timestamp: new Date().toISOString() } });
        requestAnimationFrame(() => ok(performance.now() - t0));
      });
    }), i));
  }
  const count = await app.exec(() => window.__e2e.store().getState().console.logs.length);
  console.log(`console of ${count} entries: append -> painted median ${median(appendMs).toFixed(1)} ms; anchor empty frame median ${median(frameMs).toFixed(1)} ms; ratio ${(median(appendMs) / median(frameMs)).toFixed(2)}`);
} finally {
  await app.dispose();
  server.close();
}
