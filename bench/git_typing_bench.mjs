// Typing in a request's URL while the automatic git-folder export ("On every change") of a workspace
// with 1,000 requests runs, in the real window: frame intervals (requestAnimationFrame) while the
// keys arrive, p95 and the longest. Anchor, same page and run: the same typing with no export.
// Run: bench/git_typing_bench.sh [build-dir] [runs]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Tolvek, byRole, click, typeText, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const TEXT = '/segment?with=some&query=text';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const folder = join(mkdtempSync(join(tmpdir(), 'tolvek-git-typing-')), 'sync');

const req = (c, r) => ({
  id: `c${c}-r${r}`,
  name: `Request ${r} of ${c}`,
  method: 'GET',
  url: `https://api.example.test/v1/things/${r}`,
  params: [],
  headers: [{ id: `h${c}-${r}`, key: 'Accept', value: 'application/json', enabled: true }],
  body: { type: 'none' },
});
const collections = Array.from({ length: 20 }, (_, c) => ({
  id: `c${c}`,
  name: `Collection ${c}`,
  workspaceId: 'ws-default',
  requests: Array.from({ length: 50 }, (_, r) => req(c, r)),
  folders: [],
}));

const app = await Tolvek.start();
try {
  await app.open();
  await byRole(app, 'tree', 'Collections');
  await app.dispatch({ type: 'collections/replaceCollectionsState', payload: { collections } });
  await app.dispatch({ type: 'workspaces/updateWorkspaceGitConfig', payload: { id: 'ws-default', config: { enabled: true, localRepoPath: folder, syncInterval: 'change' } } });
  const lastSync = async () => (await app.state('workspaces')).list[0].gitConfig?.lastSync ?? 0;
  // The first export (an exporting action starts it after 1 s).
  await app.dispatch({ type: 'collections/renameCollection', payload: { id: 'c0', name: 'Collection 0' } });
  await waitFor(async () => (await lastSync()) > 0, { timeout: 120_000, message: 'the first export' });
  await app.dispatch({ type: 'tabs/openTab', payload: req(0, 0) });
  const url = await byRole(app, 'textbox', 'URL', { within: '[data-tab-view]:not([hidden]) .request-editor' });

  const measure = async (withExport) => {
    await click(app, url);
    const before = await lastSync();
    await app.exec(() => {
      // Per key: from the key event to the frame after it. Besides: the longest stall of the page's
      // thread, seen by a 10 ms timer.
      const keys = [];
      const stalls = [];
      let last = performance.now();
      const timer = setInterval(() => {
        const now = performance.now();
        stalls.push(now - last - 10);
        last = now;
      }, 10);
      const onKey = (e) => requestAnimationFrame(() => keys.push(performance.now() - e.timeStamp));
      document.addEventListener('keydown', onKey, true);
      // The export stores its start time as lastSync when it ends: the difference is its duration.
      const store = window.__e2e.store();
      const sync = () => store.getState().workspaces.list[0].gitConfig?.lastSync ?? 0;
      let seen = sync();
      const exports = [];
      const unsubscribe = store.subscribe(() => {
        if (sync() !== seen) exports.push(Date.now() - (seen = sync()));
      });
      window.__gitTyping = { keys, stalls, exports, stop: () => (clearInterval(timer), unsubscribe(), document.removeEventListener('keydown', onKey, true)) };
      return true;
    });
    if (withExport) {
      // An edit that exports; the export begins 1 s later, while the keys are still arriving.
      await app.dispatch({ type: 'collections/renameRequest', payload: { id: 'c1-r1', name: `Renamed ${Date.now()}` } });
      await new Promise((r) => setTimeout(r, 900));
    }
    await typeText(app, TEXT);
    if (withExport) await waitFor(async () => (await lastSync()) > before, { timeout: 120_000, message: 'the export' });
    const got = await app.exec(() => {
      window.__gitTyping.stop();
      return { keys: window.__gitTyping.keys, stall: Math.max(0, ...window.__gitTyping.stalls), exportMs: window.__gitTyping.exports[0] ?? null };
    });
    // Select all and delete, for the next run.
    await app.keys('ctrl+a', 'BackSpace');
    const sorted = [...got.keys].sort((a, b) => a - b);
    return { p95: sorted[Math.floor(sorted.length * 0.95)] ?? 0, max: sorted.at(-1) ?? 0, stall: got.stall, exportMs: got.exportMs };
  };

  const anchor = [];
  const during = [];
  for (let run = 0; run < RUNS; run++) {
    anchor.push(await measure(false));
    during.push(await measure(true));
  }
  const show = (label, xs) =>
    console.log(
      `${label}  key to frame p95 ${median(xs.map((x) => x.p95)).toFixed(1)} ms, longest ${median(xs.map((x) => x.max)).toFixed(1)} ms; longest stall of the page ${median(xs.map((x) => x.stall)).toFixed(1)} ms (medians of ${xs.length}; worst key ${Math.max(...xs.map((x) => x.max)).toFixed(1)} ms)`,
    );
  console.log(`typing ${TEXT.length} keys in the URL bar, workspace of 1,000 requests, git sync "On every change"`);
  show('anchor, no export', anchor);
  show('during the export', during);
  console.log(`export after one edit in the window (through the bridge): ${median(during.map((x) => x.exportMs ?? 0))} ms median`);
  console.log(`ratio p95 ${(median(during.map((x) => x.p95)) / median(anchor.map((x) => x.p95))).toFixed(2)}x, longest ${(median(during.map((x) => x.max)) / median(anchor.map((x) => x.max))).toFixed(2)}x (budget p95 16 ms, no frame over 50 ms)`);
} finally {
  await app.dispose();
  rmSync(join(folder, '..'), { recursive: true, force: true });
}
