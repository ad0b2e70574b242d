// For the shell benchmarks (bench/startup_bench, bench/bridge_bench): one browser, Tolvek
// or the anchor, started by WebKitWebDriver; its exec time from /proc; the memory of its tree.
import { spawn } from 'node:child_process';
import { readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { alive, childPids, freePort, processTree, sleep, waitFor } from './app.mjs';

const CLK_TCK = 100;

function bootTimeMs() {
  const line = readFileSync('/proc/stat', 'utf8').split('\n').find((l) => l.startsWith('btime '));
  return Number(line.split(' ')[1]) * 1000;
}

/** Wall-clock time (ms since the epoch) at which the process was started, 10 ms resolution. */
export function execTimeMs(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  const startTicks = Number(fields[19]);
  return bootTimeMs() + (startTicks * 1000) / CLK_TCK;
}

/** Sum of Rss and Pss (MiB) over the process and its descendants. */
export function treeMemory(pid) {
  let rss = 0;
  let pss = 0;
  const pids = processTree(pid);
  for (const p of pids) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {
      /* gone meanwhile */
    }
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: pids.length };
}

export class DrivenBrowser {
  constructor({ binary, args = [], env = {} }) {
    this.binary = realpathSync(binary);
    this.args = args;
    this.env = env;
  }

  async startDriver() {
    this.port = await freePort();
    this.base = `http://127.0.0.1:${this.port}`;
    this.driver = spawn('WebKitWebDriver', [`--port=${this.port}`, '--host=127.0.0.1'], {
      env: { ...process.env, ...this.env },
      stdio: 'ignore',
    });
    await waitFor(async () => (await this.wd('GET', '/status'))?.ready !== false, { interval: 50 });
  }

  async wd(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const parsed = await res.json().catch(() => ({}));
    if (!res.ok) throw new Error(`WebDriver ${res.status}: ${JSON.stringify(parsed)}`);
    return parsed.value;
  }

  /** Starts the browser (through a new session) and returns its pid. */
  async launch() {
    const created = await this.wd('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: this.binary, args: this.args },
          'wdio:enforceWebDriverClassic': true,
        },
      },
    });
    this.session = created.sessionId;
    await this.swd('POST', '/timeouts', { script: 600_000, pageLoad: 120_000 });
    this.pid = await waitFor(
      () =>
        childPids(this.driver.pid).find((p) => {
          try {
            return readlinkSync(`/proc/${p}/exe`) === this.binary;
          } catch {
            return false;
          }
        }),
      { interval: 20 },
    );
    return this.pid;
  }

  swd(method, path, body) {
    return this.wd(method, `/session/${this.session}${path}`, body);
  }

  exec(fn, ...args) {
    return this.swd('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  async execAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1))).then(
        (v) => done({ ok: true, v: v === undefined ? null : v }), (e) => done({ ok: false, e: String(e && e.message || e) }));`;
    const r = await this.swd('POST', '/execute/async', { script, args });
    if (!r.ok) throw new Error(`page error: ${r.e}`);
    return r.v;
  }

  async stop() {
    const tree = this.pid ? processTree(this.pid) : [];
    if (this.session) await this.swd('DELETE', '').catch(() => {});
    this.session = null;
    // The browser and its WebKit processes: all of them end before their folders go.
    await waitFor(() => tree.every((p) => !alive(p)), { timeout: 15_000 }).catch(() => {
      for (const p of tree) {
        try {
          process.kill(p, 'SIGKILL');
        } catch {}
      }
    });
    if (this.driver && this.driver.exitCode === null) {
      this.driver.kill('SIGTERM');
      await Promise.race([new Promise((r) => this.driver.once('exit', r)), sleep(5000)]);
    }
  }
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

export const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
};
