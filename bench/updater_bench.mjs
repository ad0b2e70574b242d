// Update download in the real window: a 64 MiB signed release from a loopback HTTPS feed,
// download_update to "update-downloaded" (download with a progress event per chunk, signature,
// unpacking, swap in place) against `curl -o` + `minisign -Vm` + `tar -xzf` of the same file,
// measured in the same run, alternating. Also: the native process's peak resident memory growth
// per download, and, while each download runs with the dialog showing its progress, the page's
// command round trips (get_system_theme) and its animation frame intervals.
// Run: bench/updater_bench.sh [build-dir] [runs]
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Tolvek, run, tempDir, tolvekBinary, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const SIZE = 64 << 20;
const here = dirname(fileURLToPath(import.meta.url));
const build = dirname(tolvekBinary());
const testApp = join(build, 'tests', 'tolvek_update_test_app');
const keyDir = join(build, 'update-test-key');
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const status = (pid, field) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]) * 1024;

const root = tempDir('tolvek-bench-update-');
let server;
let app;
try {
  const pki = join(root, 'pki');
  mkdirSync(pki);
  const o = (...a) => run('openssl', a);
  await o('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${pki}/ca.key`, '-out', `${pki}/ca.pem`, '-days', '2', '-subj', '/CN=bench CA');
  await o('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${pki}/server.key`, '-out', `${pki}/server.csr`, '-subj', '/CN=localhost');
  writeFileSync(`${pki}/ext.cnf`, 'subjectAltName = DNS:localhost,IP:127.0.0.1\n');
  await o('x509', '-req', '-in', `${pki}/server.csr`, '-CA', `${pki}/ca.pem`, '-CAkey', `${pki}/ca.key`, '-CAcreateserial', '-out', `${pki}/server.pem`, '-days', '2', '-extfile', `${pki}/ext.cnf`);

  const www = join(root, 'www');
  mkdirSync(join(www, 'releases', 'linux', 'x86_64'), { recursive: true });
  const stage = join(root, 'stage', 'tolvek-1.2.0');
  mkdirSync(stage, { recursive: true });
  writeFileSync(join(stage, 'tolvek'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  writeFileSync(join(stage, '.tolvek-release'), '1.2.0\n');
  writeFileSync(join(stage, 'bulk.bin'), randomBytes(SIZE - 64 * 1024));
  const archive = join(www, 'tolvek-1.2.0.tar.gz');
  await run('tar', ['-czf', archive, '-C', join(root, 'stage'), 'tolvek-1.2.0']);
  await run('minisign', ['-S', '-s', join(keyDir, 'key.sec'), '-m', archive, '-t', 'bench']);
  const archiveSize = readFileSync(archive).length;

  const portFile = join(root, 'port');
  server = spawn('python3', [join(here, '..', 'tests', 'updater', 'feed_server.py'), www, `${pki}/server.pem`, `${pki}/server.key`, portFile], { stdio: 'ignore' });
  const port = Number(await waitFor(() => existsSync(portFile) && readFileSync(portFile, 'utf8'), { message: 'feed server' }));
  const url = `https://localhost:${port}/tolvek-1.2.0.tar.gz`;
  writeFileSync(join(www, 'releases', 'linux', 'x86_64', 'latest.json'), JSON.stringify({
    version: '1.2.0',
    notes: '## Bench\n- a large release',
    platforms: { 'linux-x86_64': { url, signature: readFileSync(`${archive}.minisig`).toString('base64') } },
  }));

  const installDir = join(root, 'apps', 'tolvek-1.1.8');
  mkdirSync(installDir, { recursive: true });
  copyFileSync(testApp, join(installDir, 'tolvek'));
  await run('chmod', ['755', join(installDir, 'tolvek')]);
  writeFileSync(join(installDir, '.tolvek-release'), '1.1.8\n');

  app = new Tolvek({ env: { DO_SPACES_CDN_URL: `https://localhost:${port}`, SSL_CERT_FILE: `${pki}/ca.pem` } });
  app.binary = join(installDir, 'tolvek');
  await app.launch();
  await app.open();
  await app.wd('POST', '/timeouts', { script: 600_000 });
  await new Promise((r) => setTimeout(r, 6000)); // past the start-up check

  // The page's round trips and frames with no download, as the anchor of the figures below.
  const idle = await app.evalAsync(async () => {
    const api = window.desktopAPI;
    const calls = [], intervals = [];
    let done = false, last = performance.now();
    const frame = (t) => {
      intervals.push(t - last);
      last = t;
      if (!done) requestAnimationFrame(frame);
    };
    requestAnimationFrame((t) => {
      last = t;
      requestAnimationFrame(frame);
    });
    const end = performance.now() + 3000;
    while (performance.now() < end) {
      const s = performance.now();
      await api.getSystemTheme();
      calls.push(performance.now() - s);
      await new Promise((res) => setTimeout(res, 5));
    }
    done = true;
    return { calls, intervals };
  });
  await app.subscribe('download-progress');
  const ours = [], anchor = [], growth = [], bridge = [], frames = [];
  for (let i = 0; i < RUNS; i++) {
    // Anchor: the same file fetched, verified and unpacked by the standard tools.
    const out = join(root, `anchor-${i}`);
    mkdirSync(out);
    const t0 = performance.now();
    await run('curl', ['-s', '-f', '--cacert', `${pki}/ca.pem`, '-o', join(out, 'a.tar.gz'), url]);
    await run('minisign', ['-Vm', join(out, 'a.tar.gz'), '-x', `${archive}.minisig`, '-p', join(keyDir, 'key.pub'), '-q']);
    await run('tar', ['-xzf', join(out, 'a.tar.gz'), '-C', out]);
    anchor.push(performance.now() - t0);
    rmSync(out, { recursive: true, force: true });

    const rssBefore = status(app.pid, 'VmRSS');
    writeFileSync(`/proc/${app.pid}/clear_refs`, '5'); // resets the peak (VmHWM)
    const r = await app.evalAsync(async () => {
      const api = window.desktopAPI;
      let done = false;
      const finished = new Promise((resolve) => {
        const off = api.onUpdateDownloaded(() => {
          off();
          resolve();
        });
        api.onUpdateError((e) => resolve(e));
      });
      const calls = [];
      const intervals = [];
      let last = performance.now();
      const frame = (t) => {
        intervals.push(t - last);
        last = t;
        if (!done) requestAnimationFrame(frame);
      };
      const t0 = performance.now();
      requestAnimationFrame((t) => {
        last = t;
        requestAnimationFrame(frame);
      });
      const pinger = (async () => {
        while (!done) {
          const s = performance.now();
          await api.getSystemTheme();
          calls.push(performance.now() - s);
          await new Promise((res) => setTimeout(res, 5));
        }
      })();
      await api.downloadUpdate();
      const err = await finished;
      const ms = performance.now() - t0;
      done = true;
      await pinger;
      const progressShown = !!document.querySelector('[role="dialog"]');
      return { ms, err: err ?? null, calls, intervals, progressShown };
    });
    if (r.err) throw new Error(`download failed: ${JSON.stringify(r.err)}`);
    ours.push(r.ms);
    growth.push(status(app.pid, 'VmHWM') - rssBefore);
    bridge.push(...r.calls);
    frames.push(...r.intervals);
    await app.exec(() => document.querySelector('[aria-label="Close update dialog"]')?.click());
  }

  const mib = (b) => (b / 1048576).toFixed(1);
  const f = (ms) => `${ms.toFixed(0)} ms`;
  console.log(`update of a ${mib(archiveSize)} MiB release, median of ${RUNS}     Tolvek     anchor    ratio`);
  console.log(`download_update -> update-downloaded vs curl+minisign+tar ${f(median(ours)).padStart(9)} ${f(median(anchor)).padStart(10)} ${(median(ours) / median(anchor)).toFixed(2)}x`);
  console.log(`runs: ours ${ours.map((x) => x.toFixed(0)).join(', ')}; anchor ${anchor.map((x) => x.toFixed(0)).join(', ')}`);
  console.log(`peak RSS growth per download: max ${mib(Math.max(...growth))} MiB, median ${mib(median(growth))} MiB (limit ${mib(archiveSize + (32 << 20))} MiB)`);
  const events = (await app.events('download-progress')).length;
  console.log(`download-progress events: ${(events / RUNS).toFixed(0)} per download`);
  console.log(`during downloads: get_system_theme p50 ${pct(bridge, 50).toFixed(2)} ms, p99 ${pct(bridge, 99).toFixed(2)} ms (${bridge.length} calls); frame interval p50 ${pct(frames, 50).toFixed(1)} ms, p95 ${pct(frames, 95).toFixed(1)} ms (${frames.length} frames)`);
  console.log(`idle anchor:      get_system_theme p50 ${pct(idle.calls, 50).toFixed(2)} ms, p99 ${pct(idle.calls, 99).toFixed(2)} ms (${idle.calls.length} calls); frame interval p50 ${pct(idle.intervals, 50).toFixed(1)} ms, p95 ${pct(idle.intervals, 95).toFixed(1)} ms`);
  console.log(`ratios to idle: bridge p99 ${(pct(bridge, 99) / pct(idle.calls, 99)).toFixed(2)}x, frame p95 ${(pct(frames, 95) / pct(idle.intervals, 95)).toFixed(2)}x; machine load ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`);
  console.log('targets: ratio <= 1.5; RSS growth <= archive + 32 MiB; bridge p99 <= 5 ms; frame p95 <= 33 ms');
} finally {
  await app?.dispose();
  server?.kill('SIGTERM');
  rmSync(root, { recursive: true, force: true });
}
