// The web view's own frame cost under the display settings that decide how WebKitGTK paints
// (accelerated compositing through GL, here Mesa's software llvmpipe, or the non-composited path),
// in the real window. One app per setting, started once, each on an Xvfb (+ openbox) of its own,
// with the workspace of 10,000 requests (100 collections x 10 folders x 10, all expanded) and one
// request tab. Each round measures every app in turn:
// - idle: one fixed text changed per frame: requestAnimationFrame gaps (p95, longest), and the CPU
//   the app's processes and its X server spend meanwhile, per second and per frame;
// - typing: keys into the URL bar, from each key event to the frame after it (p95, longest), sent
//   as a burst (as the typing benchmarks do) and paced like a quick typist;
// - scrolling: the collection tree scrolled 37 px per frame: frame gaps (p95, longest).
// Last, per app: whether the driver can still take a screenshot of the settled page (no focus, so
// no blinking caret), as every window suite does: without compositing this WebKitGTK waits for a
// paint that a settled page never makes, and the screenshot hangs.
// The default setting has two apps: the same-run anchor, and their spread shows the noise.
// Run: bench/ui_frames_bench.sh [build-dir] [runs] [setting names...]
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { KEY, Tolvek, byRole, click, pressInPage, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';
import { median, percentile } from '../tests/e2e/lib/driven.mjs';
import { scrollRun, seedBigWorkspace } from './big_workspace.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const ONLY = process.argv.slice(3);
const IDLE_MS = 4000;
const SCROLL_MS = 4000;
const STEP_PX = 37; // per frame: not a multiple of the row height, so rows keep entering and leaving
const TEXT = '/segment?with=some&query=text';
const PACE_MS = 120; // a quick typist
const CLK_TCK = 100;

// Every variable a setting may set; each app gets all of them cleared but its own, so a value
// exported by the calling shell (or by the display script) never leaks into another setting.
const KNOWN = [
  'WEBKIT_DISABLE_COMPOSITING_MODE',
  'WEBKIT_FORCE_COMPOSITING_MODE',
  'WEBKIT_DISABLE_DMABUF_RENDERER',
  'WEBKIT_DMABUF_RENDERER_FORCE_SHM',
  'WEBKIT_SKIA_ENABLE_CPU_RENDERING',
  'WEBKIT_SKIA_CPU_PAINTING_THREADS',
  'WEBKIT_SKIA_GPU_PAINTING_THREADS',
  'WEBKIT_FORCE_VBLANK_TIMER',
  'LIBGL_ALWAYS_SOFTWARE',
  'LP_NUM_THREADS',
];

const SETTINGS = [
  { name: 'default', env: {} },
  { name: 'no-compositing', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
  { name: 'no-dmabuf', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' } },
  { name: 'dmabuf-shm', env: { WEBKIT_DMABUF_RENDERER_FORCE_SHM: '1' } },
  { name: 'gl-software', env: { LIBGL_ALWAYS_SOFTWARE: '1' } },
  { name: 'skia-cpu', env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } },
  { name: 'skia-gpu-threads-0', env: { WEBKIT_SKIA_GPU_PAINTING_THREADS: '0' } },
  { name: 'llvmpipe-1-thread', env: { LP_NUM_THREADS: '1' } },
  { name: 'no-compositing+skia-cpu', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1', WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } },
  { name: 'xvfb-depth-16', env: {}, depth: 16 },
  { name: 'xvfb-depth-30', env: {}, depth: 30 },
  // "0" switches the first setting off again: a caller can undo what the display script sets.
  { name: 'no-compositing=0', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '0' } },
  { name: 'default, second app', env: {} },
].filter((s) => ONLY.length === 0 || ONLY.includes(s.name) || (s.name === 'default, second app' && ONLY.includes('default')));

const fmt = (x) => (typeof x === 'number' && Number.isFinite(x) ? x.toFixed(1) : '-');
const load = () => loadavg()[0].toFixed(1);

// ---- CPU of processes, from /proc ----------------------------------------------------------------

function cpuTicks(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};
/** CPU ms of a set of processes (ticks → ms). */
const cpuMs = (pids) => (pids.reduce((a, p) => a + cpuTicks(p), 0) * 1000) / CLK_TCK;

// ---- an X server (+ window manager) per setting ----------------------------------------

async function startDisplay(depth) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `1920x1080x${depth}`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const num = await new Promise((resolve, reject) => {
    let got = '';
    xvfb.stdio[3].on('data', (d) => {
      got += String(d);
      if (got.includes('\n')) resolve(got.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb at depth ${depth} ended (${code})`)));
  });
  const display = `:${num}`;
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await sleep(500);
  return {
    display,
    xPid: xvfb.pid,
    stop: () => {
      wm.kill();
      xvfb.kill();
    },
  };
}

// ---- in the page ---------------------------------------------------------------------------------

/** Gaps between frames while one fixed text changes every frame, for `ms`. */
function idleRun(app, ms) {
  return app.evalAsync(
    (dur) =>
      new Promise((resolve) => {
        const box = document.createElement('div');
        Object.assign(box.style, { position: 'fixed', right: '12px', bottom: '12px', zIndex: 9999, font: '12px monospace', background: 'var(--bg-primary, #fff)' });
        document.body.appendChild(box);
        const gaps = [];
        let n = 0;
        let start = 0;
        let last = 0;
        const frame = (t) => {
          if (!start) start = last = t;
          else {
            gaps.push(t - last);
            last = t;
          }
          box.textContent = `frame ${++n}`;
          if (t - start < dur) requestAnimationFrame(frame);
          else {
            box.remove();
            resolve(gaps);
          }
        };
        requestAnimationFrame(frame);
      }),
    ms,
  );
}

/** Key actions for TEXT (lower case and punctuation only), with `pauseMs` between keys (0: a burst). */
function keyActions(pauseMs) {
  const actions = [];
  for (const ch of TEXT) {
    actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
    if (pauseMs) actions.push({ type: 'pause', duration: pauseMs });
  }
  return actions;
}

/**
 * Types TEXT into the emptied URL bar; per key, event → the frame after it. A burst (keys as fast as
 * the driver sends them, as the typing benchmarks do) or paced, one key every `pauseMs`.
 */
async function typingRun(app, url, pauseMs) {
  await click(app, url);
  await pressInPage(app, KEY.Control, 'a');
  await pressInPage(app, KEY.Backspace);
  await sleep(200);
  await app.exec(() => {
    const keys = [];
    const onKey = (e) => requestAnimationFrame(() => keys.push(performance.now() - e.timeStamp));
    document.addEventListener('keydown', onKey, true);
    window.__framesTyping = { keys, stop: () => document.removeEventListener('keydown', onKey, true) };
    return true;
  });
  await app.wd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: keyActions(pauseMs) }] });
  await app.wd('DELETE', '/actions');
  // Under load the last keys' frames can come well after the driver's answer: wait for them.
  await waitFor(() => app.exec((n) => window.__framesTyping.keys.length >= n, TEXT.length), { timeout: 10_000, message: 'a frame after every key' }).catch(() => {});
  const keys = await app.exec(() => {
    window.__framesTyping.stop();
    return window.__framesTyping.keys;
  });
  if (keys.length !== TEXT.length) throw new Error(`typing: ${keys.length} of ${TEXT.length} keys seen`);
  return keys;
}

// ---- one setting: an app on a display of its own ----------------------------------------------

async function setUp(setting) {
  const cleared = Object.fromEntries(KNOWN.map((k) => [k, undefined]));
  const display = await startDisplay(setting.depth ?? 24);
  const env = { ...cleared, ...setting.env, DISPLAY: display.display };
  const state = { setting, display, app: null, out: { idle: [], idleMax: [], cpu: [], cpuFrame: [], typing: [], typingMax: [], paced: [], pacedMax: [], scroll: [], scrollMax: [], load: [] } };
  try {
    state.app = await Tolvek.start({ env });
    const app = state.app;
    await app.open();
    await byRole(app, 'tree', 'Collections');
    // The web process really got the setting.
    const web = processTree(app.pid).find((p) => /WebKitWebProces/.test(comm(p)));
    const environ = web ? readFileSync(`/proc/${web}/environ`, 'utf8').split('\0') : [];
    for (const [k, v] of Object.entries({ ...setting.env, DISPLAY: display.display })) {
      if (!environ.includes(`${k}=${v}`)) throw new Error(`the web process lacks ${k}=${v}`);
    }
    // The big tree (scrolled below), and a request tab for typing beside it.
    await seedBigWorkspace(app);
    await waitFor(() => app.exec(() => document.querySelectorAll('[role="treeitem"]').length > 20), { message: 'the big tree' });
    const request = { id: 'frames-r', name: 'Typing', method: 'GET', url: 'https://api.example.test/v1', params: [], headers: [], body: { type: 'none' } };
    await app.dispatch({ type: 'tabs/openTab', payload: request });
    state.url = await byRole(app, 'textbox', 'URL', { within: '[data-tab-view]:not([hidden]) .request-editor' });
    await typingRun(app, state.url, 0); // warm-up, not counted
  } catch (e) {
    await tearDown(state);
    throw e;
  }
  return state;
}

/**
 * With TOLVEK_FRAMES_PERF=<dir>, the first idle run of each setting is also sampled by `perf record`
 * (the app's processes and its X server), so where a frame's CPU goes can be read per process:
 * `perf report -i <dir>/<setting>.data --sort comm,dso`.
 */
function startPerf(state, pids) {
  const dir = process.env.TOLVEK_FRAMES_PERF;
  if (!dir || state.perfDone) return null;
  state.perfDone = true;
  const out = `${dir}/${state.setting.name.replace(/[^a-z0-9-]+/gi, '_')}.data`;
  const perf = spawn('perf', ['record', '-q', '-F', '499', '-g', '-o', out, '-p', pids.join(',')], { stdio: 'ignore' });
  return {
    stop: () =>
      new Promise((resolve) => {
        perf.once('exit', resolve);
        perf.kill('SIGINT');
        setTimeout(resolve, 10_000);
      }),
  };
}

/** One round of the three measurements. */
async function measureOnce(state) {
  const { app, out, display } = state;
  out.load.push(loadavg()[0]);
  await sleep(500); // the previous app's work has ended
  const pids = [...processTree(app.pid), display.xPid];
  const c0 = cpuMs(pids);
  const t0 = Date.now();
  const perf = startPerf(state, pids);
  const gaps = await idleRun(app, IDLE_MS);
  const wall = Date.now() - t0;
  const used = cpuMs(pids) - c0;
  await perf?.stop();
  out.cpu.push((used / wall) * 1000);
  out.cpuFrame.push(used / (gaps.length + 1));
  out.idle.push(percentile(gaps, 95));
  out.idleMax.push(Math.max(...gaps));

  const burst = await typingRun(app, state.url, 0);
  out.typing.push(percentile(burst, 95));
  out.typingMax.push(Math.max(...burst));
  const paced = await typingRun(app, state.url, PACE_MS);
  out.paced.push(percentile(paced, 95));
  out.pacedMax.push(Math.max(...paced));

  const { gaps: scroll } = await scrollRun(app, '[role="tree"]', SCROLL_MS, STEP_PX);
  out.scroll.push(percentile(scroll, 95));
  out.scrollMax.push(Math.max(...scroll));
}

/**
 * Whether the driver can take a screenshot of the settled page (every window suite takes them):
 * "ok" with its time, or "hangs" when none came within 10 s.
 */
async function settledScreenshot(state) {
  // No blinking caret: the focused URL bar would repaint the page twice a second.
  await state.app.exec(() => {
    document.activeElement?.blur();
    return true;
  });
  await sleep(2000);
  const t0 = Date.now();
  const shot = await Promise.race([state.app.wd('GET', '/screenshot').catch(() => null), sleep(10_000).then(() => undefined)]);
  if (shot === undefined) return 'hangs';
  if (shot === null) return 'fails';
  if (process.env.TOLVEK_FRAMES_SCREENSHOTS) {
    writeFileSync(`${process.env.TOLVEK_FRAMES_SCREENSHOTS}/${state.setting.name.replace(/[^a-z0-9-]+/gi, '_')}.png`, Buffer.from(shot, 'base64'));
  }
  return `ok ${Date.now() - t0}ms`;
}

async function tearDown(state) {
  await Promise.race([state.app?.dispose(), sleep(15_000)]).catch(() => {});
  state.display.stop();
}

// ---- all settings, then the table ---------------------------------------------------------------
// Every app is started once and kept; the rounds go over them in turn (each round starting one
// further along), so a change of the machine's load falls on every setting alike.

const states = [];
const rows = [];
for (const s of SETTINGS) {
  try {
    states.push(await setUp(s));
  } catch (e) {
    rows.push({ name: s.name, error: String(e.message ?? e).split('\n')[0] });
    console.error(`${s.name}: ${e.message ?? e}`);
  }
}
for (let round = 0; round < RUNS; round++) {
  for (let i = 0; i < states.length; i++) {
    const st = states[(i + round) % states.length];
    if (st.error) continue;
    try {
      await measureOnce(st);
    } catch (e) {
      st.error = String(e.message ?? e).split('\n')[0];
      console.error(`${st.setting.name}: ${e.message ?? e}`);
    }
  }
  console.error(`round ${round + 1} of ${RUNS} done, load ${load()}`);
}
for (const st of states) {
  const shot = st.error ? '-' : await settledScreenshot(st);
  await tearDown(st);
  if (st.error) {
    rows.push({ name: st.setting.name, error: st.error });
    continue;
  }
  const m = (k) => median(st.out[k]);
  rows.push({ name: st.setting.name, ...Object.fromEntries(Object.keys(st.out).map((k) => [k, m(k)])), shot, load: `${fmt(Math.min(...st.out.load))}-${fmt(Math.max(...st.out.load))}` });
}
rows.sort((x, y) => SETTINGS.findIndex((s) => s.name === x.name) - SETTINGS.findIndex((s) => s.name === y.name));

const anchorRows = rows.filter((r) => (r.name === 'default' || r.name === 'default, second app') && !r.error);
const anchor = (k) => (anchorRows.length ? median(anchorRows.map((r) => r[k])) : NaN);
const COLS = [
  ['idle p95', 'idle'],
  ['max', 'idleMax'],
  ['cpu/s', 'cpu'],
  ['cpu/frame', 'cpuFrame'],
  ['burst p95', 'typing'],
  ['max', 'typingMax'],
  ['paced p95', 'paced'],
  ['max', 'pacedMax'],
  ['scroll p95', 'scroll'],
  ['max', 'scrollMax'],
];
const RATIOS = ['idle', 'cpuFrame', 'typing', 'paced', 'scroll'];
const pad = (s, n) => String(s).padEnd(n);
const lpad = (s, n) => String(s).padStart(n);
console.log(`ui frames bench: medians of ${RUNS} runs per setting, ms. idle: one text changed per frame (frame gaps); cpu: CPU ms of the`);
console.log(`app's processes + the X server, per second and per frame, while idle; burst/paced: typing ${TEXT.length} keys into the URL bar,`);
console.log(`key → next frame, sent at once / one per ${PACE_MS} ms; scroll: the tree of 10,000 requests, ${STEP_PX} px per frame (frame gaps)`);
console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
console.log(`${pad('setting', 26)}${COLS.map(([h]) => lpad(h, 11)).join('')}   ${pad(`ratio to default (${RATIOS.join('/')})`, 56)}${pad('screenshot', 12)}load`);
for (const r of rows) {
  if (r.error) {
    console.log(`${pad(r.name, 26)}failed: ${r.error}`);
    continue;
  }
  const ratio = RATIOS.map((k) => (r[k] / anchor(k)).toFixed(2)).join(' / ');
  console.log(`${pad(r.name, 26)}${COLS.map(([, k]) => lpad(fmt(r[k]), 11)).join('')}   ${pad(ratio, 56)}${pad(r.shot, 12)}${r.load}`);
}
console.log('(anchor: the median of the two default rows, two apps of the same setting: their spread is the noise; load: 1-min load average at each round; budgets elsewhere: frame p95 ≤ 16 ms, no frame over 50 ms)');
