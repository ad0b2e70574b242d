// The application shell in the real window, medians of N runs, anchors measured in the same run.
//  1. Time to interactive: navigation -> first contentful paint of the shell with the seed
//     workspace, once its workspace and environment switchers are in the page. Anchor: the plain
//     start page that the shell replaced (the same loader and store, no shell), built from the commit
//     before it. The app's window opens only its own pages, so both builds are served from loopback
//     (each from an origin of its own, so each seeds a fresh database) into one WebKitGTK MiniBrowser
//     per run; the shell is also timed on the app's own page in Tolvek. With TOLVEK_BEFORE_DIST set
//     (a build of the shell from an earlier commit), that shell is timed beside it in the same
//     browser, each round loading the three pages in a rotated order.
//  2. Global search over 10,000 requests: per keystroke, from the moment the debounce fires to the
//     frame after the results changed (ranking + render), and keystroke -> next frame of the field.
//     Anchor: an empty frame (two requestAnimationFrame callbacks in a row) in the same page.
//  3. Longest main-thread stall: the longest gap between animation frames while typing in the search
//     and during the shell's first second.
// Run: bench/ui_shell_bench.sh [build-dir] [runs]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { rm } from 'node:fs/promises';
import { APP_URL, KEY, Tolvek, byRole, pressInPage, sleep, tempDir, tolvekBinary, typeInto, waitFor } from '../tests/e2e/lib/app.mjs';
import { DrivenBrowser } from '../tests/e2e/lib/driven.mjs';

const RUNS = Number(process.argv[2] ?? 10);
const binary = tolvekBinary();
const shellDist = process.env.TOLVEK_UI_DIST ?? join(dirname(binary), 'ui-dist');
const anchorDist = process.env.TOLVEK_ANCHOR_DIST;
const beforeDist = process.env.TOLVEK_BEFORE_DIST || null;
for (const d of [shellDist, anchorDist, ...(beforeDist ? [beforeDist] : [])]) if (!d || !existsSync(join(d, 'index.html'))) throw new Error(`no UI build at ${d}`);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.woff2': 'font/woff2', '.woff': 'font/woff' };
function serve(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html';
    try {
      const body = await readFile(join(dir, path));
      res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (x) => x.toFixed(1);

// In the page after navigation: waits for `selector` and returns the first contentful paint, the
// time the selector was first seen, and the longest frame gap over the next second.
const READY = String.raw`
  const [selector, done] = [arguments[0], arguments[arguments.length - 1]];
  const start = performance.now();
  const tick = () => {
    if (document.querySelectorAll(selector).length === 0) {
      if (performance.now() - start > 20000) return done({ error: 'not ready' });
      return requestAnimationFrame(tick);
    }
    const seen = performance.now();
    let last = seen, gap = 0;
    const watch = (t) => {
      gap = Math.max(gap, t - last);
      last = t;
      if (t - seen < 1000) return requestAnimationFrame(watch);
      const fcp = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null;
      done({ fcp, seen, gap });
    };
    requestAnimationFrame(watch);
  };
  tick();
`;

const MINIBROWSER = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** `wd` is a session-scoped WebDriver call. */
async function timeLoad(wd, url, selector) {
  await wd('POST', '/url', { url });
  const r = await wd('POST', '/execute/async', { script: READY, args: [selector] });
  if (r.error) throw new Error(`${url}: ${r.error}`);
  // The switchers render in the same commit as the rest of the shell, so they are usable from the
  // shell's first contentful paint; when the page was polled after it, the paint is the figure.
  return { tti: r.fcp ?? r.seen, gap: r.gap };
}

const SHELL_READY = 'header.titlebar .workspace-switcher, .env-switcher';
const ANCHOR_READY = '[data-testid="collections"] li';

const shellServer = await serve(shellDist);
const anchorServer = await serve(anchorDist);
const shellUrl = `http://127.0.0.1:${shellServer.address().port}/index.html`;
const anchorUrl = `http://127.0.0.1:${anchorServer.address().port}/index.html`;
const beforeServer = beforeDist ? await serve(beforeDist) : null;
const beforeUrl = beforeServer ? `http://127.0.0.1:${beforeServer.address().port}/index.html` : null;
const PAGES = { shell: [() => shellUrl, SHELL_READY], anchor: [() => anchorUrl, ANCHOR_READY], before: [() => beforeUrl, SHELL_READY] };

// UI_SHELL_BENCH_ONLY=search skips the start-up part.
const onlySearch = process.env.UI_SHELL_BENCH_ONLY === 'search';
const tti = { anchor: [], shell: [], before: [], app: [], gapShell: [] };
for (let i = 0; i <= (onlySearch ? -1 : RUNS); i++) {
  const root = tempDir('tolvek-bench-');
  const browser = new DrivenBrowser({ binary: MINIBROWSER, args: ['--automation'], env: { XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config') } });
  const app = await Tolvek.start();
  try {
    await browser.startDriver();
    await browser.launch();
    const bwd = (m, p, b) => browser.swd(m, p, b);
    // Alternate the order so neither page always gets the warmer process.
    // With the earlier shell, each page takes each place in turn.
    const three = ['anchor', 'before', 'shell'];
    const order = beforeUrl ? three.map((_, k) => three[(k + i) % 3]) : i % 2 ? ['shell', 'anchor'] : ['anchor', 'shell'];
    const got = {};
    for (const which of order) {
      const [url, ready] = PAGES[which];
      got[which] = await timeLoad(bwd, url(), ready);
    }
    const own = await timeLoad((m, p, b) => app.wd(m, p, b), APP_URL, SHELL_READY);
    if (i > 0) {
      // Round 0 warms the caches and is not counted.
      tti.anchor.push(got.anchor.tti);
      tti.shell.push(got.shell.tti);
      if (got.before) tti.before.push(got.before.tti);
      tti.app.push(own.tti);
      tti.gapShell.push(Math.max(got.shell.gap, own.gap));
    }
  } finally {
    await browser.stop();
    await app.dispose();
    await rm(root, { recursive: true, force: true, maxRetries: 5 });
  }
}
shellServer.close();
anchorServer.close();
beforeServer?.close();

// ---- global search over 10,000 requests ----------------------------------------------------------

const SEED_10K = String.raw`
  const store = window.__e2e.store();
  const ws = store.getState().workspaces.activeId;
  const words = ['get', 'list', 'create', 'update', 'delete', 'users', 'orders', 'items', 'status', 'token', 'search', 'report'];
  const methods = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'];
  let n = 0;
  const req = () => {
    const i = n++;
    const name = words[i % 12] + ' ' + words[(i * 7) % 12] + ' ' + i;
    return { id: 'bench-r-' + i, name, method: methods[i % 5], url: 'https://api' + (i % 9) + '.test/' + words[(i * 5) % 12] + '/' + i, params: [], headers: [], body: { type: 'none' }, requestType: 'rest' };
  };
  for (let c = 0; c < 10; c++) {
    const folders = [];
    for (let f = 0; f < 10; f++) folders.push({ id: 'bench-f-' + c + '-' + f, name: 'Folder ' + f, folders: [], requests: Array.from({ length: 90 }, req) });
    store.dispatch({ type: 'collections/importCollection', payload: { id: 'bench-c-' + c, name: 'Bench ' + c, workspaceId: ws, folders, requests: Array.from({ length: 100 }, req) } });
  }
  return n;
`;

// Installs the per-keystroke probes: debounce-fired -> results changed -> next frame.
const PROBES = String.raw`
  window.__bench = { fired: [], painted: [], keyToFrame: [], gaps: [] };
  const b = window.__bench;
  const realSetTimeout = window.setTimeout.bind(window);
  window.setTimeout = (fn, ms, ...rest) => (ms === 120 ? realSetTimeout(() => { b.fired.push(performance.now()); fn(...rest); }, ms) : realSetTimeout(fn, ms, ...rest));
  document.addEventListener('keydown', () => { const t = performance.now(); requestAnimationFrame(() => requestAnimationFrame(() => b.keyToFrame.push(performance.now() - t))); }, true);
  let last = performance.now();
  const frame = (t) => { b.gaps.push(t - last); last = t; b.raf = requestAnimationFrame(frame); };
  b.raf = requestAnimationFrame(frame);
`;
const WATCH_RESULTS = String.raw`
  const b = window.__bench;
  const list = document.getElementById('global-search-results')?.parentElement;
  new MutationObserver(() => {
    const t0 = b.fired[b.fired.length - 1];
    if (t0 === undefined || b.painted.length >= b.fired.length) return;
    b.painted.push(null);
    const k = b.painted.length - 1;
    requestAnimationFrame(() => requestAnimationFrame(() => (b.painted[k] = performance.now() - t0)));
  }).observe(list, { childList: true, subtree: true, characterData: true });
  return !!list;
`;
const EMPTY_FRAME = String.raw`
  const done = arguments[arguments.length - 1];
  const t = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t)));
`;

const perKey = [];
const keyToFrame = [];
const emptyFrame = [];
const searchGap = [];
const QUERY = 'get users';
{
  const app = await Tolvek.start();
  try {
    await app.open();
    await byRole(app, 'button', 'Open global search (Ctrl+K)');
    const count = await app.exec(new Function(SEED_10K));
    if (count !== 10000) throw new Error(`seeded ${count} requests`);
    await sleep(500);
    for (let i = 0; i <= RUNS; i++) {
      await app.wd('POST', '/execute/sync', { script: PROBES, args: [] });
      await app.exec(() => document.activeElement?.blur());
      await pressInPage(app, KEY.Control, 'k');
      const field = await byRole(app, 'combobox', 'Search requests, collections, URLs…');
      await app.wd('POST', '/execute/sync', { script: WATCH_RESULTS, args: [] });
      for (const ch of QUERY) {
        await typeInto(app, field, ch);
        // Let the debounce fire and the results paint before the next key.
        await sleep(220);
      }
      await waitFor(() => app.exec(() => window.__bench.painted.every((x) => typeof x === 'number')), { message: 'painted results' });
      const b = await app.exec(() => {
        cancelAnimationFrame(window.__bench.raf);
        return window.__bench;
      });
      emptyFrame.push(await app.wd('POST', '/execute/async', { script: EMPTY_FRAME, args: [] }));
      await pressInPage(app, KEY.Escape);
      await waitFor(async () => !(await app.exec(() => !!document.querySelector('[aria-label="Global Search"]'))), { message: 'search closed' });
      if (i === 0) continue;
      perKey.push(...b.painted);
      keyToFrame.push(...b.keyToFrame);
      searchGap.push(Math.max(...b.gaps.slice(1)));
    }
  } finally {
    await app.dispose();
  }
}

const row = (label, xs, anchor) =>
  console.log(`${label.padEnd(58)} median ${fmt(median(xs)).padStart(8)} ms` + (anchor ? `   ratio ${(median(xs) / median(anchor)).toFixed(2)}` : ''));
console.log(`ui shell bench: ${RUNS} runs (plus one warm-up), medians`);
if (!onlySearch) {
  row('time to interactive: old start page, MiniBrowser (anchor)', tti.anchor);
  row('time to interactive: shell, MiniBrowser', tti.shell, tti.anchor);
  row('time to interactive: shell, the app\'s own page in Tolvek', tti.app, tti.anchor);
  if (beforeUrl) {
    row('time to interactive: earlier shell, MiniBrowser', tti.before, tti.anchor);
    row('time to interactive: shell against the earlier shell', tti.shell, tti.before);
  }
  row('longest frame gap in the shell\'s first second', tti.gapShell);
}
row('empty frame, two rAF (anchor)', emptyFrame);
row(`search 10,000 requests: debounce fired -> results painted`, perKey, emptyFrame);
row('search field: keystroke -> next frame', keyToFrame, emptyFrame);
row('longest frame gap while typing in the search', searchGap);
