// Large bodies and a full cookie jar, in the real window, each against an anchor taken
// in the same run (the jar in node):
//  1. About 9.5 MiB of JSON kept inline: Send clicked -> first formatted screen painted, and the longest
//     main-thread frame gap meanwhile. Anchor: JSON.parse + JSON.stringify(…, 2) of the same text in a
//     worker.
//  2. Stored bodies of N MiB (over the 10 MiB line, so the engine stores them): Send clicked -> preview
//     banner painted, with the longest frame gap; then "Load full response" -> the whole formatted text in
//     the editor (banner gone, last line in the document), with the longest frame gap and the web
//     process's RSS growth, and beside it what the document itself holds, counted from its lines (which
//     does not swing with the collector). Anchor: a bare loop of the same 2 MiB slice reads with the same
//     decoding, up to the same 128 MiB cap. Past the cap the text must end with the cap line.
//  3. A jar of 1,000 cookies: storing one response's cookie and building a Cookie header (the page's own
//     jar code, built for node), against tough-cookie's bare calls on the same jar.
// (The console is measured by bench/ui_console_bench.sh.)
// Run: bench/ui_large_body_bench.sh [build-dir] [stored sizes in MiB, comma separated] [runs]
// Knobs: SECTIONS=inline,stored,jar (default all) runs only the sections named; sizes "0" skips the
// stored bodies; THREADS=1 prints the web process's CPU (user+kernel) and faults per thread name for each load;
// BARE_RSS=1 also runs the slice reads alone (nothing decoded or kept) and prints their RSS growth.
import { createServer } from 'node:http';
import { readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Tolvek, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';
import { loadPageBundle } from '../tests/lib/pageBundle.mjs';

const SIZES = (process.argv[2] ?? '100,1024').split(',').filter(Boolean).map(Number);
const RUNS = Number(process.argv[3] ?? 3);
const SECTIONS = new Set((process.env.SECTIONS ?? 'inline,stored,jar').split(',').map((x) => x.trim()));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};
const f0 = (x) => (Number.isFinite(x) ? x.toFixed(0) : 'n/a');
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : 'n/a');
const f2 = (x) => (Number.isFinite(x) ? x.toFixed(2) : 'n/a');
const load = () => execFileSync('uptime').toString().trim().replace(/.*load average: /, '');
console.log(`load average at start: ${load()}`);

// --- 3. The jar, in node (no window needed) -----------------------------------------------------------
if (SECTIONS.has('jar')) {
  const here = dirname(fileURLToPath(import.meta.url));
  const m = await loadPageBundle(join(here, 'ui_large_body_entry.ts'));
  let jarJSON = null;
  const texts = [];
  for (let i = 0; i < 1000; i++) texts.push(`c${i}=${'v'.repeat(20)}${i}; Path=/p${i % 10}; Domain=site${i % 50}.example.com; Max-Age=86400`);
  for (let d = 0; d < 50; d++) {
    jarJSON = m.storeResponseCookies(jarJSON, { headers: { 'set-cookie': texts.filter((_, i) => i % 50 === d) } }, `https://www.site${d}.example.com/p0`);
  }
  const count = m.cookiesOf(jarJSON).length;
  const page = [];
  const bare = [];
  const jar = m.jarFrom(structuredClone(jarJSON));
  for (let run = 0; run < 300; run++) {
    const url = `https://www.site${run % 50}.example.com/p${run % 10}/x`;
    let t = performance.now();
    jarJSON = m.storeResponseCookies(jarJSON, { headers: { 'set-cookie': [`fresh${run % 20}=1; Path=/`] } }, url);
    m.cookieStringFor(jarJSON, url);
    page.push(performance.now() - t);
    t = performance.now();
    jar.setCookieSync(`fresh${run % 20}=1; Path=/`, url);
    jar.getCookieStringSync(url);
    bare.push(performance.now() - t);
  }
  console.log(
    `cookie jar of ${count} cookies: store one response + build a Cookie header median ${f2(median(page.slice(20)))} ms (node, the page's jar code); ` +
      `anchor tough-cookie setCookieSync + getCookieStringSync on one live jar median ${f2(median(bare.slice(20)))} ms; ratio ${f2(median(page.slice(20)) / median(bare.slice(20)))}`,
  );
}

// --- the servers ---------------------------------------------------------------------------------------
// Stored bodies: a JSON array streamed in 1 MiB pieces, one row per line, so a 1 GiB body never sits in
// this process's memory; the last row pads it to the exact size.
const row = (i) => `{"id":${i},"name":"item-${i}","note":"caf\u00e9 \u20ac","ok":true},\n`;
const piece = (() => {
  let s = '';
  for (let i = 0; Buffer.byteLength(s) < 1024 * 1024; i++) s += row(i);
  return Buffer.from(s);
})();
// About 9.5 MiB of JSON: under the 10 MiB line, so it comes back inline.
const inlineRows = [];
for (let i = 0; inlineRows.length * 120 < 9.5 * 1024 * 1024; i++) inlineRows.push(`{"id":${i},"name":"item-${i}","price":${(i % 1000) / 10},"tags":["alpha","beta"],"ok":true,"nested":{"a":${i},"b":null}}`);
const inlineJson = Buffer.from('[' + inlineRows.join(',') + ']');
const server = createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  if (url.pathname === '/inline') {
    res.writeHead(200, { 'content-type': 'application/json', 'content-length': inlineJson.length });
    return res.end(inlineJson);
  }
  // /stored/<MiB>: a path without a query, so no query rows of the request editor come into play.
  const total = Number(url.pathname.split('/')[2] || 100) * 1024 * 1024;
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
const rssOfWeb = () => {
  let total = 0;
  for (const pid of processTree(app.pid)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
    } catch {
      /* gone */
    }
  }
  return total;
};
// CPU (user and kernel) and minor faults of the web process's threads, grouped by thread name, and of
// the whole process (ended threads included), to see where a load's time goes.
const webPids = () => processTree(app.pid).filter((pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess');
  } catch {
    return false;
  }
});
const statFields = (text) => {
  const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { minflt: Number(f[7]), user: Number(f[11]), sys: Number(f[12]) };
};
const cpuOfWeb = () => {
  const out = { all: { user: 0, sys: 0, minflt: 0 }, threads: new Map() };
  for (const pid of webPids()) {
    try {
      const p = statFields(readFileSync(`/proc/${pid}/stat`, 'utf8'));
      for (const k of ['user', 'sys', 'minflt']) out.all[k] += p[k];
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        const t = statFields(readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8'));
        out.threads.set(`${tid}`, { name, ...t });
      }
    } catch {
      /* gone */
    }
  }
  return out;
};
const cpuText = (a, b) => {
  const ms = (ticks) => f0((ticks * 1000) / 100);
  const byName = new Map();
  for (const [tid, t] of b.threads) {
    const o = a.threads.get(tid) ?? { user: 0, sys: 0, minflt: 0 };
    const g = byName.get(t.name) ?? { user: 0, sys: 0, minflt: 0 };
    g.user += t.user - o.user;
    g.sys += t.sys - o.sys;
    g.minflt += t.minflt - o.minflt;
    byName.set(t.name, g);
  }
  const top = [...byName].filter(([, g]) => g.user + g.sys > 5).sort((x, y) => y[1].user + y[1].sys - (x[1].user + x[1].sys));
  const all = { user: b.all.user - a.all.user, sys: b.all.sys - a.all.sys, minflt: b.all.minflt - a.all.minflt };
  return (
    `web process CPU user ${ms(all.user)} ms, kernel ${ms(all.sys)} ms, ${f0(all.minflt / 1000)}k faults; ` +
    top.map(([n, g]) => `${n} ${ms(g.user)}+${ms(g.sys)} ms ${f0(g.minflt / 1000)}k`).join(', ')
  );
};
const ACTIVE = '[data-tab-view]:not([hidden])';
try {
  await app.open();
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"]')), { message: 'the tree' });
  await app.dispatch({ type: 'settings/setRequestTimeout', payload: 0 });
  await app.dispatch({
    type: 'tabs/openTabNew',
    payload: { id: 'bench-large', name: 'Large', method: 'GET', url: `http://127.0.0.1:${port}/inline`, params: [], headers: [], body: { type: 'none' } },
  });
  await waitFor(() => app.exec((s) => !!document.querySelector(s + ' .re-send'), ACTIVE), { message: 'the request page' });
  // The URL as typed: its query rows follow it, so the send builds this URL.
  const setUrl = async (url) => {
    const tabId = (await app.state('tabs')).activeTabId;
    await app.dispatch({ type: 'tabs/updateRequestUrl', payload: { tabId, url } });
    await waitFor(async () => (await app.state('tabs')).tabsById[tabId].request.url === url, { message: `URL ${url}` });
  };

  // Frame gaps are watched from a rAF loop in the page.
  const watch = () =>
    app.exec(() => {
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
  // Click Send and wait (in the page) for `doneSelector`-style condition, then the next paint.
  const sendUntil = (condition) =>
    app.evalAsync(
      (s, cond) =>
        new Promise((done) => {
          const root = document.querySelector(s);
          const test = new Function('root', cond);
          const t0 = performance.now();
          const store = window.__e2e.store();
          const tabOf = () => store.getState().tabs.tabsById[store.getState().tabs.activeTabId];
          const before = tabOf().response;
          // When the response reaches the store: the page's own share starts there.
          let arrived = null;
          const off = store.subscribe(() => {
            const r = tabOf().response;
            if (arrived === null && r && r !== before) arrived = performance.now();
          });
          root.querySelector('.re-send').click();
          let sawLoading = false;
          const tick = () => {
            sawLoading ||= !!root.querySelector('.resp-pane.resp-state');
            if (sawLoading && !root.querySelector('.resp-pane.resp-state') && test(root))
              requestAnimationFrame(() => {
                off();
                const end = performance.now();
                done({ ms: end - t0, fromArrival: arrived === null ? NaN : end - arrived });
              });
            else requestAnimationFrame(tick);
          };
          tick();
        }),
      ACTIVE,
      condition,
    );

  // --- 1. 10 MiB inline ---------------------------------------------------------------------------------
  if (SECTIONS.has('inline')) {
    await setUrl(`http://127.0.0.1:${port}/inline`);
    const times = [];
    const gaps = [];
    for (let run = 0; run < RUNS + 1; run++) {
      await watch();
      const t = (await sendUntil(`return [...root.querySelectorAll('.resp-editor-host:not([data-waiting]) .cm-line')].some((l) => l.textContent === '    "id": 0,');`)).ms;
      const gap = await stopWatch();
      if (run > 0) {
        times.push(t);
        gaps.push(gap);
      }
      await sleep(1500); // the tab's save of the response runs after its debounce
    }
    const anchor = await app.evalAsync(
      (u) =>
        new Promise((done) => {
          const src = `onmessage = (e) => { const t0 = performance.now(); const s = JSON.stringify(JSON.parse(e.data), null, 2); postMessage({ ms: performance.now() - t0, n: s.length }); };`;
          let worker = null;
          try {
            worker = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
          } catch {
            worker = null;
          }
          window.desktopAPI.sendRequest({ method: 'GET', url: u, headers: {}, requestId: 'bench-anchor' }).then(async (r) => {
            const times = [];
            const one = () =>
              new Promise((res) => {
                worker.onmessage = (e) => res(e.data.ms);
                worker.onerror = () => res(-1);
                worker.postMessage(r.body);
              });
            if (worker) for (let i = 0; i < 5; i++) times.push(await one());
            if (!worker || times.some((t) => t < 0)) {
              const inPage = [];
              for (let i = 0; i < 5; i++) {
                const t0 = performance.now();
                JSON.stringify(JSON.parse(r.body), null, 2);
                inPage.push(performance.now() - t0);
              }
              done({ times: inPage, where: 'in the page (blob workers refused)' });
            } else done({ times, where: 'in a worker' });
          });
        }),
      `http://127.0.0.1:${port}/inline`,
    );
    const a = median(anchor.times);
    console.log(
      `10 MiB JSON (${f2(inlineJson.length / 1048576)} MiB inline): Send -> formatted first screen median ${f0(median(times))} ms (runs ${times.map(f0).join(', ')}); ` +
        `longest frame gap median ${f0(median(gaps))} ms, max ${f0(Math.max(...gaps))} ms; anchor JSON.parse+stringify ${anchor.where} median ${f0(a)} ms; ratio ${f2(median(times) / a)}`,
    );
  }

  // --- 2. stored bodies ---------------------------------------------------------------------------------
  for (const mib of SECTIONS.has('stored') ? SIZES.filter((m) => m > 0) : []) {
    await setUrl(`http://127.0.0.1:${port}/stored/${mib}`);
    const preview = [];
    const previewOwn = [];
    const previewGaps = [];
    const loadMs = [];
    const loadGaps = [];
    const rssGrowth = [];
    const bare = [];
    const bareRss = [];
    const readsRss = [];
    let ending = '';
    let lines = 0;
    let structure = null;
    for (let run = 0; run < RUNS; run++) {
      await watch();
      const p = await sendUntil(`return !!root.querySelector('.resp-banner');`);
      preview.push(p.ms);
      previewOwn.push(p.fromArrival);
      const banner = await app.exec((s) => document.querySelector(s + ' .resp-banner span')?.textContent ?? '', ACTIVE);
      if (run === 0) console.log(`  ${banner}`);
      previewGaps.push(await stopWatch());
      await sleep(1500);
      const rss0 = rssOfWeb();
      let rssMax = rss0;
      const sampler = setInterval(() => (rssMax = Math.max(rssMax, rssOfWeb())), 200);
      await watch();
      const cpu0 = cpuOfWeb();
      const started = await app.exec((s) => {
        const t0 = performance.now();
        [...document.querySelectorAll(s + ' button')].find((b) => b.textContent === 'Load full response').click();
        return t0;
      }, ACTIVE);
      // Loaded: the banner gone and the editor holding the whole text, its last line in the document.
      const end = await waitFor(
        () =>
          app.exec((s) => {
            const root = document.querySelector(s);
            if (root.querySelector('.resp-banner')) return null;
            const v = root.querySelector('.resp-editor-host:not([data-waiting]) .cm-content')?.cmTile?.root?.view;
            if (!v || v.state.doc.lines < 1000) return null;
            const last = v.state.doc.line(v.state.doc.lines).text;
            return last.startsWith('// ...') || last.endsWith(']') ? { at: performance.now(), last, lines: v.state.doc.lines } : null;
          }, ACTIVE),
        { message: 'the whole text in the editor', timeout: 900_000, interval: 50 },
      );
      clearInterval(sampler);
      const cpuLoad = cpuText(cpu0, cpuOfWeb());
      loadMs.push(end.at - started);
      loadGaps.push(await stopWatch());
      rssGrowth.push(Math.max(rssMax, rssOfWeb()) - rss0);
      ending = end.last;
      lines = end.lines;
      // The anchor: the same slice reads and decoding, bare. Detached and polled: it may outlast one call.
      const cpuBare0 = cpuOfWeb();
      const artifactId = (await app.state('tabs')).tabsById[(await app.state('tabs')).activeTabId].response.body.artifactId;
      // The RSS growth of the bare loops, beside the load's: what the slice reads alone cost in memory.
      const rssDuring = async (fn) => {
        await sleep(1500);
        const r0 = rssOfWeb();
        let peak = r0;
        const t = setInterval(() => (peak = Math.max(peak, rssOfWeb())), 200);
        const v = await fn();
        clearInterval(t);
        return { v, rss: Math.max(peak, rssOfWeb()) - r0 };
      };
      if (process.env.BARE_RSS) {
        // Reads only: every slice read and dropped, nothing decoded or kept.
        const readsOnly = await rssDuring(async () => {
          await app.exec((id) => {
            window.__benchReads = null;
            (async () => {
              const t0 = performance.now();
              const CAP = 128 * 1024 * 1024;
              for (let off = 0; off < CAP; ) {
                const r = await window.desktopAPI.artifactReadSlice({ artifactId: id, start: off, end: Math.min(off + 2 * 1024 * 1024, CAP), encoding: 'base64' });
                const n = r.length ?? Math.floor(((r.data ?? r.body ?? '').length / 4) * 3);
                off += n;
                if (r.done || !n) break;
                await new Promise((y) => setTimeout(y, 0));
              }
              window.__benchReads = performance.now() - t0;
            })();
          }, artifactId);
          return waitFor(() => app.exec(() => window.__benchReads), { message: 'the reads-only loop', timeout: 900_000, interval: 100 });
        });
        readsRss.push(readsOnly.rss);
        console.log(`    reads only: ${f0(readsOnly.v)} ms, RSS +${f0(readsOnly.rss / 1048576)} MiB`);
      }
      await sleep(1500);
      const bareRss0 = rssOfWeb();
      let bareRssMax = bareRss0;
      const bareSampler = setInterval(() => (bareRssMax = Math.max(bareRssMax, rssOfWeb())), 200);
      await app.exec((id) => {
        window.__benchBare = null;
        (async () => {
          const t0 = performance.now();
          const decoder = new TextDecoder();
          const parts = [];
          const CAP = 128 * 1024 * 1024;
          const fromBase64 = Uint8Array.fromBase64;
          for (let off = 0; off < CAP; ) {
            const r = await window.desktopAPI.artifactReadSlice({ artifactId: id, start: off, end: Math.min(off + 2 * 1024 * 1024, CAP), encoding: 'base64' });
            const data = r.data ?? r.body ?? '';
            let bytes;
            if (fromBase64) bytes = fromBase64(data);
            else {
              const bin = atob(data);
              bytes = new Uint8Array(bin.length);
              for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
            }
            parts.push(decoder.decode(bytes, { stream: true }));
            off += r.length ?? bytes.length;
            if (r.done || !bytes.length) break;
            await new Promise((y) => setTimeout(y, 0));
          }
          parts.push(decoder.decode());
          window.__benchBareText = parts.join('');
          window.__benchBare = performance.now() - t0;
          window.__benchBareText = null;
        })();
      }, artifactId);
      bare.push(await waitFor(() => app.exec(() => window.__benchBare), { message: 'the bare loop', timeout: 900_000, interval: 100 }));
      const cpuBare = cpuText(cpuBare0, cpuOfWeb());
      clearInterval(bareSampler);
      bareRss.push(Math.max(bareRssMax, rssOfWeb()) - bareRss0);
      // What the document itself holds, counted from its structure on the last run (after every reading):
      // the floor under the RSS growth, which also holds whatever the collector has not given back yet.
      if (run === RUNS - 1) structure = await app.exec((s) => {
        const v = document.querySelector(s + ' .resp-editor-host:not([data-waiting]) .cm-content')?.cmTile?.root?.view;
        const doc = v.state.doc;
        const seen = new Set();
        let chars = 0;
        let wide = 0;
        for (const it = doc.iterLines(); !it.next().done; ) {
          const line = it.value;
          if (seen.has(line)) continue;
          seen.add(line);
          chars += line.length;
          if (/[^\x00-\x7f]/.test(line)) wide++;
        }
        return { lines: doc.lines, distinct: seen.size, chars, wide };
      }, ACTIVE);
      console.log(`  ${mib} MiB run ${run + 1}: preview ${f0(preview.at(-1))} ms, load ${f0(loadMs.at(-1))} ms, bare ${f0(bare.at(-1))} ms, gaps ${f0(previewGaps.at(-1))}/${f0(loadGaps.at(-1))} ms, RSS +${f0(rssGrowth.at(-1) / 1048576)} MiB (bare loop +${f0(bareRss.at(-1) / 1048576)} MiB)`);
      if (process.env.THREADS) console.log(`    load: ${cpuLoad}\n    bare: ${cpuBare}`);
      await sleep(1000);
    }
    const loadedMiB = Math.min(mib, 128);
    console.log(
      `${mib} MiB stored: Send -> preview painted median ${f0(median(preview))} ms, of which response in the store -> preview painted median ${f0(median(previewOwn))} ms (longest frame gap median ${f0(median(previewGaps))} ms); ` +
        `"Load full response" -> whole formatted text in the editor median ${f0(median(loadMs))} ms (longest frame gap median ${f0(median(loadGaps))} ms, max ${f0(Math.max(...loadGaps))} ms); ` +
        `anchor bare slice loop median ${f0(median(bare))} ms; ratio ${f2(median(loadMs) / median(bare))}; ` +
        `web-process RSS growth median ${f0(median(rssGrowth) / 1048576)} MiB = ${f2(median(rssGrowth) / (loadedMiB * 1048576))}x the ${loadedMiB} MiB loaded ` +
        `(bare loop, which keeps the decoded text, median ${f0(median(bareRss) / 1048576)} MiB${readsRss.length ? `; slice reads alone, nothing kept, median ${f0(median(readsRss) / 1048576)} MiB` : ''}); ` +
        `${lines} lines, text ends ${JSON.stringify(ending.slice(0, 80))}`,
    );
    if (structure) {
      // A line is a slot in its leaf (8 bytes); a distinct line text one string at least (a 16-byte cell
      // and a 20-byte header) and its characters (1 byte each at least).
      const floor = structure.lines * 8 + structure.distinct * 36 + structure.chars;
      console.log(
        `  the document holds ${structure.lines} lines, ${structure.distinct} distinct line texts of ${structure.chars} characters (${structure.wide} with characters past ASCII): ` +
          `at least ${f0(floor / 1048576)} MiB = ${f2(floor / (loadedMiB * 1048576))}x the ${loadedMiB} MiB loaded`,
      );
    }
  }

  console.log(`load average at end: ${load()}`);
} finally {
  await app.dispose();
  server.close();
}
