// End-to-end harness: drives the real Tolvek window through WebKitWebDriver (plain
// WebDriver classic over HTTP) and reaches the X window with xdotool/xprop.
// Builds nothing: the binary comes from TOLVEK_BINARY. Needs DISPLAY and a D-Bus
// session (scripts/with-display.sh provides both).
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readlinkSync, readdirSync, realpathSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const execFileP = promisify(execFile);

export const APP_URL = 'tolvek://localhost/index.html';
/** Waits on conditions are generous: the suite must hold on a loaded 2-core machine. */
export const DEFAULT_WAIT_MS = 30_000;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function tolvekBinary() {
  const bin = process.env.TOLVEK_BINARY;
  if (!bin) throw new Error('TOLVEK_BINARY is not set (path of the built tolvek executable)');
  return realpathSync(bin);
}

export function tempDir(prefix = 'tolvek-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

/** Polls `fn` until it returns a truthy value; returns that value. */
export async function waitFor(fn, { timeout = DEFAULT_WAIT_MS, interval = 50, message = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${message}${lastError ? `: ${lastError.message ?? lastError}` : ''}`);
    }
    await sleep(interval);
  }
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export async function run(cmd, args, opts = {}) {
  const { stdout } = await execFileP(cmd, args, { timeout: 20_000, ...opts });
  return stdout;
}

// ---- processes ----------------------------------------------------------------------------------

function procStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return { state: fields[0], ppid: Number(fields[1]) };
  } catch {
    return null;
  }
}

/** True while the process exists and is not a zombie. */
export function alive(pid) {
  const s = procStat(pid);
  return !!s && s.state !== 'Z' && s.state !== 'X';
}

export function childPids(ppid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const s = procStat(name);
    if (s && s.ppid === ppid) out.push(Number(name));
  }
  return out;
}

/** The process and all its descendants. */
export function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childPids(all[i]));
  return all.filter((p) => procStat(p));
}

function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

function killQuietly(pid, signal = 'SIGKILL') {
  try {
    process.kill(pid, signal);
  } catch {
    /* already gone */
  }
}

// Everything a harness started, so that an aborted run leaves nothing behind.
const started = new Set();
process.on('exit', () => {
  for (const pid of started) killQuietly(pid);
});

// ---- WebDriver classic over HTTP ------------------------------------------------------------------

class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${body?.value?.error ?? ''} ${body?.value?.message ?? JSON.stringify(body)}`);
    this.body = body;
  }
}

async function wd(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    parsed = { raw: text };
  }
  if (!res.ok) throw new WebDriverError(res.status, parsed);
  return parsed.value;
}

// In-page helpers, installed after each navigation. `store()` finds the application
// store through React's tree (the Provider's `store` prop): the product exposes no hook.
const PAGE_HELPERS = String.raw`
(function () {
  if (window.__e2e) return;
  const events = {};
  const methods = {
    'system-appearance-changed': 'onSystemAppearanceChanged',
    'menu:open-settings': 'onMenuOpenSettings', 'menu:new-collection': 'onMenuNewCollection',
    'menu:new-request': 'onMenuNewRequest', 'menu:close-tab': 'onMenuCloseTab', 'menu:import': 'onMenuImport',
    'menu:about': 'onMenuAbout', 'menu:check-for-updates': 'onMenuCheckForUpdates', 'menu:zoom-in': 'onMenuZoomIn',
    'menu:reset-zoom': 'onMenuResetZoom', 'menu:zoom-out': 'onMenuZoomOut',
    'menu:toggle-sidebar': 'onMenuToggleSidebar', 'menu:toggle-console': 'onMenuToggleConsole',
    'menu:docs': 'onMenuDocs', 'menu:release-notes': 'onMenuReleaseNotes',
  };
  function subscribe(name) {
    if (events[name]) return;
    events[name] = [];
    const handler = (payload) => events[name].push(payload === undefined ? '__undefined__' : payload);
    const m = methods[name];
    // Through desktopAPI where the page has a method for the event, else the shell's listen.
    if (m && window.desktopAPI && typeof window.desktopAPI[m] === 'function') window.desktopAPI[m](handler);
    else window.__TOLVEK_IPC__.listen(name, handler);
  }
  function store() {
    const root = document.getElementById('root');
    if (!root) return null;
    const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
    if (!key) return null;
    // The container points at the first host root fiber; the rendered tree hangs off its FiberRoot.
    const first = root[key];
    const stack = [first && first.stateNode && first.stateNode.current ? first.stateNode.current : first];
    while (stack.length) {
      const f = stack.pop();
      if (!f) continue;
      const p = f.memoizedProps;
      if (p && p.store && typeof p.store.dispatch === 'function' && typeof p.store.getState === 'function') return p.store;
      if (f.sibling) stack.push(f.sibling);
      if (f.child) stack.push(f.child);
    }
    return null;
  }
  // Opens the page's own database as it is. One the page has not made yet is not made here: an empty
  // one would lack the page's stores (and the page would then have to upgrade it).
  async function openDb(name) {
    const made = (await indexedDB.databases()).some((d) => d.name === name && d.version > 0);
    if (!made) throw new Error('no database ' + name + ' yet');
    return new Promise((resolve, reject) => {
      const r = indexedDB.open(name);
      let absent = false;
      r.onupgradeneeded = () => {
        absent = true;
        r.transaction.abort();
      };
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(absent ? new Error('no database ' + name + ' yet') : r.error);
      r.onblocked = () => reject(new Error('open blocked'));
    });
  }
  /** The names of the database's stores; none while the page has not made it. */
  async function storeNames(dbName) {
    let db;
    try {
      db = await openDb(dbName);
    } catch {
      return [];
    }
    try {
      return Array.from(db.objectStoreNames);
    } finally {
      db.close();
    }
  }
  async function idbAll(dbName, storeName) {
    const db = await openDb(dbName);
    try {
      return await new Promise((resolve, reject) => {
        const q = db.transaction(storeName, 'readonly').objectStore(storeName).getAll();
        q.onsuccess = () => resolve(q.result);
        q.onerror = () => reject(q.error);
      });
    } finally {
      db.close();
    }
  }
  async function idbPut(dbName, storeName, rows) {
    const db = await openDb(dbName);
    try {
      await new Promise((resolve, reject) => {
        const tx = db.transaction(storeName, 'readwrite');
        for (const row of rows) tx.objectStore(storeName).put(row);
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error || new Error('aborted'));
      });
    } finally {
      db.close();
    }
  }
  window.__e2e = { events, subscribe, store, openDb, storeNames, idbAll, idbPut };
})();
`;

// ---- X window properties ------------------------------------------------------------------------

/**
 * What the window manager and the toolkit say about an X window (one xprop call), with ids in
 * xdotool's decimal form; null when the window is gone.
 */
export async function windowFacts(id) {
  const out = await run('xprop', ['-id', String(id), 'WM_STATE', '_NET_WM_WINDOW_TYPE', 'WM_TRANSIENT_FOR', '_NET_WM_NAME', 'WM_NAME']).catch(() => null);
  if (out === null) return null;
  const transient = /^WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/im.exec(out);
  const name = /^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$/m.exec(out) ?? /^WM_NAME\([A-Z_]+\) = "(.*)"$/m.exec(out);
  return {
    id: String(id),
    state: /window state:\s*(\w+)/.exec(out)?.[1] ?? null,
    types: [...out.matchAll(/_NET_WM_WINDOW_TYPE_(\w+)/g)].map((m) => m[1]),
    transientFor: transient ? String(parseInt(transient[1], 16)) : null,
    name: name ? name[1] : null,
  };
}

/** The main window: shown by the window manager, a normal window, transient for none, named "Tolvek". */
export const isMainWindow = (w) =>
  w.state === 'Normal' && w.types[0] === 'NORMAL' && w.transientFor === null && w.name === 'Tolvek';

/** A dialog of the main window: shown by the window manager, a dialog (or normal) window, transient for it. */
export const isDialogOf = (w, main) =>
  w.state === 'Normal' && (w.types[0] === 'DIALOG' || w.types[0] === 'NORMAL') && w.transientFor === String(main);

/**
 * One running Tolvek under WebKitWebDriver. `Tolvek.start()` launches it with a fresh
 * temporary data folder (or the given one); `restart()` starts it again on the same one.
 */
export class Tolvek {
  static async start(options = {}) {
    const app = new Tolvek(options);
    await app.launch();
    return app;
  }

  constructor({ dataDir, xdgDataHome, env = {}, extraArgs = [] } = {}) {
    this.binary = tolvekBinary();
    this.root = tempDir();
    this.dataDir = dataDir ?? join(this.root, 'webview');
    this.xdgDataHome = xdgDataHome ?? join(this.root, 'xdg-data');
    mkdirSync(this.xdgDataHome, { recursive: true });
    this.env = env;
    this.extraArgs = extraArgs;
    this.driver = null;
    this.session = null;
    this.pid = null;
    this.windowId = null;
  }

  get base() {
    return `http://127.0.0.1:${this.port}`;
  }

  async launch() {
    // A new process has a main window of its own.
    this.windowId = null;
    this.port = await freePort();
    const env = { ...process.env, XDG_DATA_HOME: this.xdgDataHome, ...this.env };
    this.driverLog = [];
    // The app is started by the driver and inherits this environment.
    this.driver = spawn('WebKitWebDriver', [`--port=${this.port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    started.add(this.driver.pid);
    const keep = (d) => {
      this.driverLog.push(String(d));
      if (this.driverLog.length > 200) this.driverLog.shift();
    };
    this.driver.stdout.on('data', keep);
    this.driver.stderr.on('data', keep);
    this.driverExited = new Promise((resolve) => this.driver.once('exit', resolve));
    await waitFor(
      async () => {
        const v = await wd(this.base, 'GET', '/status');
        return v && v.ready !== false;
      },
      { message: 'WebKitWebDriver /status', interval: 100 },
    );
    const created = await wd(this.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': {
            binary: this.binary,
            args: ['--automation', `--data-dir=${this.dataDir}`, ...this.extraArgs],
          },
          'wdio:enforceWebDriverClassic': true,
        },
      },
    });
    this.session = created.sessionId;
    await this.wd('POST', '/timeouts', { script: 120_000, pageLoad: 60_000, implicit: 0 });
    const exe = this.binary;
    this.pid = await waitFor(() => childPids(this.driver.pid).find((p) => exeOf(p) === exe), {
      message: 'the tolvek process',
    });
    started.add(this.pid);
    return this;
  }

  wd(method, path, body) {
    return wd(this.base, method, `/session/${this.session}${path}`, body);
  }

  /** Loads the app page and waits until the bridge and the application store are ready. */
  async open({ waitForStore = true } = {}) {
    await this.wd('POST', '/url', { url: APP_URL });
    await waitFor(() => this.exec(() => !!window.desktopAPI && !!window.__TOLVEK_IPC__), {
      message: 'window.desktopAPI',
    });
    await this.installHelpers();
    if (waitForStore) await waitFor(() => this.exec(() => !!window.__e2e.store()), { message: 'the application store' });
    return this;
  }

  async installHelpers() {
    await this.wd('POST', '/execute/sync', { script: PAGE_HELPERS, args: [] });
  }

  /** Runs `fn` in the page (synchronously) with JSON arguments and returns its JSON result. */
  exec(fn, ...args) {
    return this.wd('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  /** Runs an async `fn` in the page; resolves {ok, value} or {ok: false, error}. */
  async execAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${fn}).apply(null, args)).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (e) => done({ ok: false, error: typeof e === 'string' ? e : String(e && e.message ? e.message : e) }));`;
    return this.wd('POST', '/execute/async', { script, args });
  }

  /** Like execAsync, but a page-side failure throws. */
  async evalAsync(fn, ...args) {
    const r = await this.execAsync(fn, ...args);
    if (!r.ok) throw new Error(`page error: ${r.error}`);
    return r.value;
  }

  /** Calls one `window.desktopAPI` method: {ok: true, value} or {ok: false, error}. */
  call(method, ...args) {
    return this.execAsync((m, a) => window.desktopAPI[m](...a), method, args);
  }

  /** Invokes a command through the shell's page-side object, bypassing desktopAPI's shaping. */
  invoke(cmd, args = {}) {
    return this.execAsync((c, a) => window.__TOLVEK_IPC__.invoke(c, a), cmd, args);
  }

  // ---- events ---------------------------------------------------------------------------------------

  async subscribe(...names) {
    for (const n of names) await this.exec((name) => window.__e2e.subscribe(name), n);
  }

  events(name) {
    return this.exec((n) => window.__e2e.events[n] ?? [], name);
  }

  async clearEvents(name) {
    await this.exec((n) => {
      if (window.__e2e.events[n]) window.__e2e.events[n].length = 0;
    }, name);
  }

  waitForEvents(name, count = 1, opts = {}) {
    return waitFor(
      async () => {
        const list = await this.events(name);
        return list.length >= count ? list : null;
      },
      { message: `${count} "${name}" event(s)`, ...opts },
    );
  }

  // ---- the application store (through React's tree) ---------------------------------------------------

  dispatch(action) {
    return this.exec((a) => {
      window.__e2e.store().dispatch(a);
      return true;
    }, action);
  }

  state(slice) {
    return this.exec((s) => {
      const st = window.__e2e.store().getState();
      return s ? st[s] : st;
    }, slice ?? null);
  }

  idbAll(store, db = 'Pellan_DB') {
    return this.evalAsync((d, s) => window.__e2e.idbAll(d, s), db, store);
  }

  /** Waits until the page has made the database with these stores (it makes them when it first uses it). */
  waitForStores(db, stores) {
    return waitFor(
      async () => {
        const names = await this.evalAsync((d) => window.__e2e.storeNames(d), db);
        return stores.every((s) => names.includes(s));
      },
      { message: `the stores ${stores.join(', ')} of ${db}`, interval: 100 },
    );
  }

  /** Puts rows into a store of the page's database, once the page has made that store. */
  async idbPut(store, rows, db = 'Pellan_DB') {
    await this.waitForStores(db, [store]);
    await this.evalAsync((d, s, r) => window.__e2e.idbPut(d, s, r), db, store, rows);
  }

  /** Waits for the page's pending saves (the hook the window runs before closing). */
  flushSaves() {
    return this.evalAsync(() => window.__tolvekBeforeClose());
  }

  // ---- the X window -----------------------------------------------------------------------------------

  /**
   * The main window: the app's top-level window that the window manager shows as a normal window of
   * its own. A tooltip or menu of the app carries the same name, but no WM_STATE, another type and a
   * transient-for; a dialog is transient for the main window. Found once per launch.
   */
  async window() {
    if (this.windowId) return this.windowId;
    this.windowId = await waitFor(
      async () => {
        // --all: every condition must hold (xdotool's default is any), so another process's "Tolvek"
        // window is never a candidate.
        for (const id of await this.visibleWindows(['--name', '^Tolvek$'])) {
          const w = await windowFacts(id);
          if (w && isMainWindow(w)) return id;
        }
        return null;
      },
      { message: 'the main window on the display', interval: 100 },
    );
    return this.windowId;
  }

  /** The dialogs of the app that the window manager shows: managed windows transient for the main one. */
  async otherWindows() {
    const main = await this.window();
    const found = [];
    for (const id of await this.visibleWindows(['.*'])) {
      if (id === main) continue;
      const w = await windowFacts(id);
      if (w && isDialogOf(w, main)) found.push(id);
    }
    return found;
  }

  /** Ids of the app's mapped X windows that match the xdotool search terms. */
  async visibleWindows(terms) {
    const out = await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(this.pid), ...terms]).catch(() => '');
    return out.trim().split('\n').filter(Boolean);
  }

  async activate(win) {
    const id = win ?? (await this.window());
    await waitFor(
      async () => {
        await run('xdotool', ['windowactivate', '--sync', id]).catch(() => '');
        const active = (await run('xdotool', ['getactivewindow']).catch(() => '')).trim();
        return active === id;
      },
      { message: `window ${id} to become active`, interval: 200 },
    );
    return id;
  }

  /** Presses key combinations (xdotool names, e.g. "ctrl+w") in the focused main window. */
  async keys(...combos) {
    await this.activate();
    await run('xdotool', ['key', '--clearmodifiers', '--delay', '60', ...combos]);
  }

  /** The atoms of _NET_WM_STATE plus "ICONIC" when WM_STATE says so. */
  async windowState(win) {
    const id = win ?? (await this.window());
    const net = await run('xprop', ['-id', id, '_NET_WM_STATE']).catch(() => '');
    const wm = await run('xprop', ['-id', id, 'WM_STATE']).catch(() => '');
    const atoms = new Set(
      (net.split('=')[1] ?? '')
        .split(',')
        .map((s) => s.trim().replace(/^_NET_WM_STATE_/, ''))
        .filter(Boolean),
    );
    if (/window state:\s*Iconic/.test(wm)) atoms.add('ICONIC');
    return atoms;
  }

  waitForWindowState(predicate, message) {
    return waitFor(async () => predicate(await this.windowState()), { message, interval: 100 });
  }

  // ---- lifetime ---------------------------------------------------------------------------------------

  /** Waits until the app process has ended. */
  async waitForExit(opts = {}) {
    await waitFor(() => !alive(this.pid), { message: 'the tolvek process to end', interval: 100, ...opts });
  }

  get running() {
    return this.pid !== null && alive(this.pid);
  }

  /** Ends the session and the driver; the app goes with them. */
  async stop() {
    if (this.session) {
      await this.wd('DELETE', '').catch(() => {});
      this.session = null;
    }
    if (this.pid && alive(this.pid)) {
      await waitFor(() => !alive(this.pid), { timeout: 10_000, interval: 100 }).catch(() => killQuietly(this.pid));
    }
    if (this.driver && this.driver.exitCode === null) {
      this.driver.kill('SIGTERM');
      await Promise.race([this.driverExited, sleep(5000)]);
      if (this.driver.exitCode === null) killQuietly(this.driver.pid);
    }
    if (this.pid) started.delete(this.pid);
    if (this.driver) started.delete(this.driver.pid);
    this.windowId = null;
  }

  /** Stops (after flushing pending saves) and starts again on the same data folder. */
  async restart({ flush = true, open = true } = {}) {
    if (flush && this.running && this.session) await this.flushSaves().catch(() => {});
    await this.stop();
    await this.launch();
    if (open) await this.open();
    return this;
  }

  /** Stops and removes the temporary folders. */
  async dispose() {
    await this.stop();
    rmSync(this.root, { recursive: true, force: true });
  }
}

/** A folder holding executables that shadow system ones (put it first on PATH). */
export function stubBin(scripts) {
  const dir = tempDir('tolvek-e2e-bin-');
  for (const [name, text] of Object.entries(scripts)) {
    const p = join(dir, name);
    writeFileSync(p, text);
    chmodSync(p, 0o755);
  }
  return dir;
}

// ---- the page by role and accessible name (used by the tree and tab suites) ----------------------

// In the page: the visible elements of a role whose accessible name matches (a string is exact,
// {re: source} a regular expression). The name is aria-label, then aria-labelledby, a <label for>,
// then the text; implicit roles cover the plain elements the interface uses.
const FIND_BY_ROLE = String.raw`
  const [role, name, within] = arguments;
  const implicit = {
    button: 'button, [role="button"]',
    textbox: 'input:not([type]), input[type="text"], input[type="search"], textarea, [role="textbox"]',
    checkbox: 'input[type="checkbox"], [role="checkbox"]',
    link: 'a[href], [role="link"]',
    list: 'ul, ol, [role="list"]',
    listitem: 'li, [role="listitem"]',
    navigation: 'nav, [role="navigation"]',
    heading: 'h1, h2, h3, h4, h5, h6, [role="heading"]',
  };
  const sel = implicit[role] || '[role="' + role + '"]';
  const root = within ? (typeof within === 'string' ? document.querySelector(within) : within) : document;
  if (!root) return [];
  const text = (el) => (el.textContent || '').replace(/\s+/g, ' ').trim();
  const nameOf = (el) => {
    const aria = el.getAttribute('aria-label');
    if (aria) return aria.trim();
    const by = el.getAttribute('aria-labelledby');
    if (by) return by.split(/\s+/).map((id) => text(document.getElementById(id) || document.createElement('i'))).join(' ').trim();
    if (el.id) {
      const l = document.querySelector('label[for="' + CSS.escape(el.id) + '"]');
      if (l) return text(l);
    }
    if (el.closest('label') && el.matches('input')) return text(el.closest('label'));
    if (el.matches('input, textarea')) return (el.getAttribute('placeholder') || '').trim();
    return text(el);
  };
  const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const match = (n) => (name == null ? true : typeof name === 'string' ? n === name : new RegExp(name.re, name.flags || '').test(n));
  return [...root.querySelectorAll(sel)].filter((el) => visible(el) && match(nameOf(el)));
`;

/** All visible elements of a role (and name), as WebDriver element references. */
export function findAllByRole(app, role, name, within) {
  return app.wd('POST', '/execute/sync', { script: FIND_BY_ROLE, args: [role, name ?? null, within ?? null] });
}

/** Waits for exactly one visible element of the role and name; returns its reference. */
export async function byRole(app, role, name, { within, timeout } = {}) {
  return waitFor(
    async () => {
      const list = await findAllByRole(app, role, name, within);
      return list.length >= 1 ? list[0] : null;
    },
    { message: `${role} "${typeof name === 'string' ? name : name?.re ?? '*'}"`, timeout },
  );
}

const elementId = (ref) => ref['element-6066-11e4-a52e-4f735466cecf'];

export async function click(app, ref) {
  await app.wd('POST', `/element/${elementId(ref)}/click`, {});
}

/** Clicks the element with the right (context) button at its centre. */
export async function rightClick(app, ref) {
  await app.wd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': elementId(ref) }, x: 0, y: 0 },
          { type: 'pointerDown', button: 2 },
          { type: 'pointerUp', button: 2 },
        ],
      },
    ],
  });
  await app.wd('DELETE', '/actions');
}

/** Types text into an element (focusing it first). */
export async function typeInto(app, ref, text) {
  await app.wd('POST', `/element/${elementId(ref)}/value`, { text });
}

export async function clearField(app, ref) {
  await app.wd('POST', `/element/${elementId(ref)}/clear`, {});
}

/** WebDriver key codes for the named keys the suites press. */
export const KEY = {
  Enter: '\uE007',
  Escape: '\uE00C',
  ArrowUp: '\uE013',
  ArrowDown: '\uE015',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
  Control: '\uE009',
  Shift: '\uE008',
  Tab: '\uE004',
  Backspace: '\uE003',
};

/** Presses keys in the page's focused element: a chord like [KEY.Control, KEY.Shift, KEY.Enter]. */
export async function pressInPage(app, ...chord) {
  const down = chord.map((value) => ({ type: 'keyDown', value }));
  const up = [...chord].reverse().map((value) => ({ type: 'keyUp', value }));
  await app.wd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
  await app.wd('DELETE', '/actions');
}

/** Saves a PNG of the window's page under `dir` as `<name>.png`. */
export async function screenshot(app, dir, name) {
  const b64 = await app.wd('GET', '/screenshot');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.png`), Buffer.from(b64, 'base64'));
}

/** Types text (and WebDriver key codes) into whatever has the focus, leaving its selection alone. */
export async function typeText(app, text) {
  const actions = [];
  for (const ch of text) {
    // The driver types a capital as its small letter unless Shift is held.
    const upper = ch !== ch.toLowerCase();
    if (upper) actions.push({ type: 'keyDown', value: '\uE008' });
    actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch });
    if (upper) actions.push({ type: 'keyUp', value: '\uE008' });
  }
  await app.wd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await app.wd('DELETE', '/actions');
}

/**
 * Opens the context menu of an element the way a right click does. The driver's own right click
 * also sends a primary-button click on release (mouseup and click with button 0), which a real
 * right click does not; so the event is dispatched at the element's centre instead.
 */
export async function contextClick(app, ref) {
  await app.wd('POST', '/execute/sync', {
    script: `const el = arguments[0]; el.scrollIntoView({ block: 'nearest' }); const r = el.getBoundingClientRect();
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, buttons: 2, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));`,
    args: [ref],
  });
}

/** Answers the GTK file dialog that the last action opened with `path`, typed into its location field. */
export async function answerFileDialog(app, path) {
  const [dialog] = await waitFor(
    async () => {
      const w = await app.otherWindows();
      return w.length ? w : null;
    },
    { message: 'the file dialog', interval: 100 },
  );
  await app.activate(dialog);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  await run('xdotool', ['type', '--delay', '20', path]);
  await run('xdotool', ['key', 'Return']);
  await waitFor(async () => (await app.otherWindows()).length === 0, { message: 'the dialog to close' });
}
