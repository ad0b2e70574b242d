// Start-up of Tolvek against WebKitGTK's MiniBrowser (the anchor), in the same run.
// MiniBrowser loads the same UI build from a loopback server. Per run and browser:
//  A. a real launch (Tolvek loads its own page): exec -> the page's text on screen,
//     watched by a small X client (startup_bench.c) in the web view's area only (below
//     the browser's bars, whose height the driven load measures: Tolvek's menu bar has
//     the page's colours), and Rss/Pss summed over the browser and its WebKit processes
//     5 s after exec. The first run's frame is saved and checked: its text lies in the web
//     view, and the same frame with the web view blanked counts as no paint;
//  B. a load under WebKitWebDriver: navigation -> first contentful paint from the
//     page's own paint entry (WebDriver's session set-up is left out of both).
// Run: bench/startup_bench.sh [build-dir] [runs]
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, rm } from 'node:fs/promises';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { APP_URL, alive, processTree, sleep, tempDir, tolvekBinary, waitFor } from '../tests/e2e/lib/app.mjs';
import { DrivenBrowser, execTimeMs, median, treeMemory } from '../tests/e2e/lib/driven.mjs';

const RUNS = Number(process.argv[2] ?? 10);
const MINIBROWSER = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const binary = tolvekBinary();
const uiDist = process.env.TOLVEK_UI_DIST ?? join(dirname(binary), 'ui-dist');
if (!existsSync(join(uiDist, 'index.html'))) throw new Error(`no UI build at ${uiDist} (set TOLVEK_UI_DIST)`);
if (!existsSync(MINIBROWSER)) throw new Error(`MiniBrowser not found at ${MINIBROWSER} (set MINIBROWSER)`);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.woff2': 'font/woff2', '.woff': 'font/woff', '.svg': 'image/svg+xml' };
const csp = (await readFile(join(uiDist, 'index.html'), 'utf8')).match(/http-equiv="Content-Security-Policy" content="([^"]+)"/)?.[1];

// The anchor's page: the same files, served from loopback like a local site.
const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html';
  try {
    const body = await readFile(join(uiDist, path));
    const headers = { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' };
    if (path === 'index.html' && csp) headers['content-security-policy'] = csp;
    res.writeHead(200, headers);
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const anchorUrl = `http://127.0.0.1:${server.address().port}/index.html`;

const probe = join(tempDir('tolvek-bench-probe-'), 'startup_bench_probe');
execFileSync('cc', ['-O2', '-o', probe, join(dirname(fileURLToPath(import.meta.url)), 'startup_bench.c'), '-lX11']);

// Fresh data and configuration per run (a first start for both); one cache for the whole
// bench, warmed by the untimed round (GStreamer's registry, shader caches).
const sharedCache = tempDir('tolvek-bench-cache-');
function freshDirs(root) {
  return { XDG_DATA_HOME: join(root, 'data'), XDG_CACHE_HOME: sharedCache, XDG_CONFIG_HOME: join(root, 'config') };
}

// Rows of the browser's own bars above the web view, per browser (from the driven load).
const barRows = { tolvek: 0, minibrowser: 0 };
const framesDir = join(dirname(binary), 'bench-frames');
mkdirSync(framesDir, { recursive: true });

// A: a real launch; the probe times exec -> page text on screen; memory 5 s after exec.
async function realLaunch(kind, save) {
  const root = tempDir('tolvek-bench-');
  const [program, ...args] =
    kind === 'tolvek' ? [binary, `--data-dir=${join(root, 'webview')}`] : [MINIBROWSER, anchorUrl];
  const probeArgs = ['--top', String(barRows[kind]), ...(save ? ['--save', save] : [])];
  const child = spawn(probe, [...probeArgs, program, ...args], { env: { ...process.env, ...freshDirs(root) }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d) => lines.push(...d.split('\n').filter(Boolean)));
  const exited = new Promise((r) => child.once('exit', r));
  let pid;
  try {
    pid = Number((await waitFor(() => lines.find((l) => l.startsWith('pid ')), { interval: 5 })).slice(4));
    const exec = execTimeMs(pid);
    await exited;
    const paint = lines.find((l) => l.startsWith('paint '));
    if (!paint) throw new Error(`${kind}: no page text on screen (${lines.join(' | ')})`);
    const [w, h] = lines.find((l) => l.startsWith('size ')).slice(5).split(' ').map(Number);
    const above = Number(lines.find((l) => l.startsWith('above ')).slice(6));
    await sleep(Math.max(0, exec + 5000 - Date.now()));
    return { firstPaint: Number(paint.slice(6)), width: w, height: h, above, ...treeMemory(pid) };
  } finally {
    if (pid) {
      const tree = processTree(pid);
      try {
        process.kill(pid, 'SIGTERM');
      } catch {}
      // The WebKit processes end with their browser; wait for all before removing their folders.
      await waitFor(() => tree.every((p) => !alive(p)), { timeout: 15_000 }).catch(() => {
        for (const p of tree) {
          try {
            process.kill(p, 'SIGKILL');
          } catch {}
        }
      });
    }
    await rm(root, { recursive: true, force: true, maxRetries: 5 });
  }
}

// B: under WebDriver: navigation -> first contentful paint from the page's paint entry.
async function drivenLoad(kind) {
  const root = tempDir('tolvek-bench-');
  const browser =
    kind === 'tolvek'
      ? new DrivenBrowser({ binary, args: ['--automation', `--data-dir=${join(root, 'webview')}`], env: freshDirs(root) })
      : new DrivenBrowser({ binary: MINIBROWSER, args: ['--automation'], env: freshDirs(root) });
  try {
    await browser.startDriver();
    await browser.launch();
    await browser.swd('POST', '/url', { url: kind === 'tolvek' ? APP_URL : anchorUrl });
    const start = await waitFor(
      () =>
        browser.exec(() => performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint')?.startTime ?? null),
      { interval: 20, message: `${kind} first contentful paint` },
    );
    // The browser's bars: the window's height less the web view's, in device pixels.
    const bars = await browser.exec(() => Math.max(0, Math.round((window.outerHeight - window.innerHeight) * window.devicePixelRatio)));
    return { navToPaint: start, bars };
  } finally {
    await browser.stop();
    await rm(root, { recursive: true, force: true, maxRetries: 5 });
  }
}

// One untimed round first: the first browser of a session starts the desktop's helper
// services (portals, a11y bus) and fills the shared caches; it also measures the bars.
for (const kind of ['tolvek', 'minibrowser']) {
  barRows[kind] = (await drivenLoad(kind)).bars;
  await realLaunch(kind);
}

// The saved frame of a launch, checked with the probe's own counter: text in the web view,
// and none once the web view's rows are painted over with the page's background.
function checkFrame(kind, file) {
  const count = (f) =>
    Object.fromEntries(
      execFileSync(probe, ['--top', String(barRows[kind]), '--check', f], { encoding: 'utf8' })
        .trim()
        .split('\n')
        .map((l) => l.split(' '))
        .map(([k, v]) => [k, Number(v)]),
    );
  const seen = count(file);
  const ppm = readFileSync(file);
  const header = ppm.subarray(0, 32).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  const [w, h] = [Number(header[1]), Number(header[2])];
  const data = Buffer.from(ppm);
  // The web view as before the page draws: all in the page's background (the bottom right pixel).
  const at = header[0].length + ((h - 2) * w + w - 2) * 3;
  const fill = [data[at], data[at + 1], data[at + 2]];
  for (let y = barRows[kind]; y < h; y++)
    for (let x = 0; x < w; x++) data.set(fill, header[0].length + (y * w + x) * 3);
  const blankFile = file.replace(/\.ppm$/, '-blanked.ppm');
  writeFileSync(blankFile, data);
  const blank = count(blankFile);
  return { below: seen.below, above: seen.above, blankedBelow: blank.below };
}

const results = { tolvek: [], minibrowser: [] };
const frames = {};
for (let i = 0; i < RUNS; i++) {
  // Alternate which one goes first, so that neither always meets a warm cache.
  const order = i % 2 ? ['minibrowser', 'tolvek'] : ['tolvek', 'minibrowser'];
  for (const kind of order) {
    const save = i === 0 ? join(framesDir, `${kind}-first-paint.ppm`) : undefined;
    const r = { ...(await realLaunch(kind, save)), ...(await drivenLoad(kind)) };
    if (save) frames[kind] = save;
    results[kind].push(r);
    console.error(
      `run ${i + 1} ${kind}: exec->text ${r.firstPaint.toFixed(0)} ms, nav->FCP ${r.navToPaint.toFixed(0)} ms, ` +
        `Rss ${r.rss.toFixed(0)} MiB, Pss ${r.pss.toFixed(0)} MiB (${r.processes} processes)`,
    );
  }
}
server.close();
rmSync(sharedCache, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });

const med = (kind, key) => median(results[kind].map((r) => r[key]));
const row = (label, key, unit) => {
  const t = med('tolvek', key);
  const m = med('minibrowser', key);
  return `${label.padEnd(40)} ${`${t.toFixed(0)} ${unit}`.padStart(9)} ${`${m.toFixed(0)} ${unit}`.padStart(12)} ${`${(t / m).toFixed(2)}x`.padStart(7)}`;
};
console.log(`start-up, medians of ${RUNS} runs                  Tolvek  MiniBrowser   ratio`);
console.log(row('exec -> page text on screen', 'firstPaint', 'ms'));
console.log(row('navigation -> first contentful paint', 'navToPaint', 'ms'));
console.log(row('Rss of the process tree, 5 s after exec', 'rss', 'MiB'));
console.log(row('Pss of the process tree, 5 s after exec', 'pss', 'MiB'));
console.log(
  `window sizes: Tolvek ${results.tolvek[0].width}x${results.tolvek[0].height} (bars ${barRows.tolvek} rows), ` +
    `MiniBrowser ${results.minibrowser[0].width}x${results.minibrowser[0].height} (bars ${barRows.minibrowser} rows)`,
);
for (const [kind, file] of Object.entries(frames)) {
  const c = checkFrame(kind, file);
  const png = file.replace(/\.ppm$/, '.png');
  try {
    execFileSync('convert', [file, png]);
  } catch {}
  const ok = c.below > 40 && c.blankedBelow === 0;
  console.log(
    `${kind} first-paint frame ${existsSync(png) ? png : file}: ${c.below} text pixels in the web view, ${c.above} in the bars ` +
      `(the bars alone ${c.above > 40 ? 'would have' : 'would not have'} counted as a paint); web view blanked: ${c.blankedBelow} -> ${ok ? 'checked' : 'CHECK FAILED'}`,
  );
}
rmSync(dirname(probe), { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
console.log('targets: exec -> page text <= 1.15x the anchor; Rss <= 200 MB');
