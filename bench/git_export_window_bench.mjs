// Git-folder export in the real window, through the bridge: a workspace of 20 collections, 1,000
// requests and 10 environments with sync "On every change". The first export, an export after one
// edit and an export with nothing changed, each started the way a user starts one (a store action,
// then the 1 s wait). Anchor, same folder and run: `git status --porcelain -uall`, both started by
// node and through the bridge from the page. Also prints the native calls each export made.
// Run: bench/git_export_window_bench.sh [build-dir] [runs]
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { Tolvek, byRole, run, waitFor } from '../tests/e2e/lib/app.mjs';
import { workspaceData } from './git_workspace_data.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
const scratch = mkdtempSync(join(tmpdir(), 'tolvek-git-window-bench-'));


const app = await Tolvek.start();
try {
  await app.open();
  await byRole(app, 'tree', 'Collections');
  // Counts and times every native call the page makes from here on.
  await app.exec(() => {
    const api = window.desktopAPI;
    const log = { calls: 0, first: null, byName: {} };
    for (const name of Object.keys(api)) {
      const fn = api[name];
      if (typeof fn !== 'function' || !name.startsWith('git')) continue;
      api[name] = (...a) => {
        const t0 = performance.now();
        if (log.first === null) log.first = t0;
        log.calls++;
        const p = fn(...a);
        const done = () => {
          const e = (log.byName[name] ??= { n: 0, ms: 0 });
          e.n++;
          e.ms += performance.now() - t0;
        };
        p.then(done, done);
        return p;
      };
    }
    window.__gitBench = log;
    return true;
  });

  const commit = (folder) => {
    execFileSync('git', ['-C', folder, 'add', '-A']);
    execFileSync('git', ['-C', folder, '-c', 'user.name=B', '-c', 'user.email=b@e', 'commit', '-qm', 'bench']);
  };
  /** Dispatches `action`, waits for the export it starts; the export's own time and what it called. */
  const exportAfter = async (action) => {
    await app.exec(() => {
      const log = window.__gitBench;
      log.calls = 0;
      log.first = null;
      log.byName = {};
      return true;
    });
    return app.evalAsync(
      (a) =>
        new Promise((resolve) => {
          const store = window.__e2e.store();
          const sync = () => store.getState().workspaces.list.find((w) => w.id === 'ws-default').gitConfig?.lastSync ?? 0;
          const before = sync();
          let t0 = 0;
          const unsubscribe = store.subscribe(() => {
            const now = sync();
            if (now === before) return;
            unsubscribe();
            const end = performance.now();
            const log = window.__gitBench;
            // lastSync is the time the export began (whole ms); the first native call is the timer's.
            resolve({ exportMs: Date.now() - now, fromTimerMs: end - log.first, calls: log.calls, byName: log.byName, sinceDispatch: end - t0 });
          });
          t0 = performance.now();
          store.dispatch(a);
        }),
      action,
    );
  };
  const anchorFromPage = (folder) =>
    app.evalAsync(async (f) => {
      const t0 = performance.now();
      const r = await window.desktopAPI.gitStatus(f, 'git');
      if (!r || r.ok === false) throw new Error('git status failed');
      return performance.now() - t0;
    }, folder);

  const first = [];
  const edit = [];
  const editFromTimer = [];
  const unchanged = [];
  const anchorNode = [];
  const anchorPage = [];
  let unchangedStatus = '';
  let editCalls = null;
  let editByName = null;
  for (let run = 0; run < RUNS; run++) {
    const folder = join(scratch, `repo-${run}`);
    const data = workspaceData('ws-default');
    // Sync off while the workspace is put in place, so nothing exports into the previous run's folder.
    await app.dispatch({ type: 'workspaces/updateWorkspaceGitConfig', payload: { id: 'ws-default', config: { enabled: false } } });
    await app.dispatch({ type: 'collections/replaceCollectionsState', payload: { collections: data.collections } });
    await app.exec((envs) => {
      const store = window.__e2e.store();
      for (const e of store.getState().environments.environments) store.dispatch({ type: 'environments/deleteEnvironment', payload: e.id });
      for (const e of envs) store.dispatch({ type: 'environments/addEnvironment', payload: e });
      return true;
    }, data.environments);
    await app.dispatch({ type: 'workspaces/updateWorkspaceGitConfig', payload: { id: 'ws-default', config: { enabled: true, localRepoPath: folder, syncInterval: 'change', lastSync: 0 } } });

    const a = await exportAfter({ type: 'collections/renameCollection', payload: { id: 'c0', name: 'Collection 0' } });
    first.push(a.exportMs);
    commit(folder);

    const c = data.collections[run % 20];
    const r5 = c.requests[5];
    const b = await exportAfter({ type: 'collections/updateRequestInCollection', payload: { ...r5, url: `${r5.url}&edit=${run}`, updatedAt: 2 } });
    edit.push(b.exportMs);
    editFromTimer.push(b.fromTimerMs);
    editCalls = b.calls;
    editByName = b.byName;
    const changed = execFileSync('git', ['-C', folder, 'status', '--porcelain', '-uall'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    if (changed.length !== 2) throw new Error(`one edit changed: ${changed.join(', ')}`);
    commit(folder);

    const u = await exportAfter({ type: 'collections/renameCollection', payload: { id: 'c0', name: 'Collection 0' } });
    unchanged.push(u.exportMs);
    unchangedStatus = execFileSync('git', ['-C', folder, 'status', '--porcelain', '-uall'], { encoding: 'utf8' }).trim();

    // The anchors, on the same folder.
    const t = performance.now();
    const s = spawnSync('git', ['-C', folder, 'status', '--porcelain', '-uall'], { encoding: 'utf8' });
    anchorNode.push(performance.now() - t);
    if (s.status !== 0) throw new Error(s.stderr);
    anchorPage.push(await anchorFromPage(folder));
  }
  // A teammate's commit lands in the last folder (one request changed, a later manifest): the
  // focus check imports it. Timed from asking for the focus to the changed request in the store.
  const folder = join(scratch, `repo-${RUNS - 1}`);
  const dir = join(folder, 'collections', readdirSync(join(folder, 'collections')).find((d) => JSON.parse(readFileSync(join(folder, 'collections', d, 'collection.json'), 'utf8')).id === 'c0'));
  const name = readdirSync(dir).find((n) => n.endsWith('.json') && JSON.parse(readFileSync(join(dir, n), 'utf8')).id === 'c0-r20');
  const imports = [];
  for (let i = 0; i < 3; i++) {
    const url = `https://api.example.test/teammate/${Date.now()}`;
    const record = JSON.parse(readFileSync(join(dir, name), 'utf8'));
    writeFileSync(join(dir, name), JSON.stringify({ ...record, url }, null, 2));
    const m = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
    writeFileSync(join(folder, 'manifest.json'), JSON.stringify({ ...m, lastSync: Date.now() + 60_000 }, null, 2));
    commit(folder);
    await app.exec((u) => {
      const store = window.__e2e.store();
      const found = () => store.getState().collections.collections.find((c) => c.id === 'c0').requests.some((r) => r.url === u);
      window.__gitImported = null;
      const off = store.subscribe(() => {
        if (found()) {
          window.__gitImported = Date.now();
          off();
        }
      });
      return true;
    }, url);
    const title = `elsewhere-${Date.now()}`;
    const other = spawn('xmessage', ['-title', title, 'elsewhere'], { stdio: 'ignore' });
    try {
      const id = (await run('xdotool', ['search', '--sync', '--name', `^${title}$`])).trim().split('\n')[0];
      await app.activate(id);
    } finally {
      other.kill();
    }
    const t0 = Date.now();
    await app.activate();
    const at = await waitFor(() => app.exec(() => window.__gitImported), { timeout: 60_000, message: 'the import on focus' });
    imports.push(at - t0);
  }

  await app.dispatch({ type: 'workspaces/updateWorkspaceGitConfig', payload: { id: 'ws-default', config: { enabled: false } } });

  const A = median(anchorNode);
  console.log(`git-folder export in the real window, 20 collections / 1,000 requests / 10 environments, medians of ${RUNS}`);
  console.log(`anchor git status --porcelain -uall    ${ms(A)} started by node, ${ms(median(anchorPage))} through the bridge`);
  console.log(`first export (budget 3000 ms)           ${ms(median(first))}`);
  console.log(`export after one edit (budget 200 ms)   ${ms(median(edit))}   ${(median(edit) / A).toFixed(2)}x anchor (budget 10x)   ${editCalls} native calls`);
  console.log(`  the same from the end of the 1 s wait (settings read again, then the export): ${ms(median(editFromTimer))}`);
  console.log(`export with nothing changed             ${ms(median(unchanged))}   ${(median(unchanged) / A).toFixed(2)}x anchor   git status after it: ${unchangedStatus}`);
  console.log(`a teammate's commit imported on focus (1,030 files read), from asking for the focus: ${ms(median(imports))} median of ${imports.length}`);
  console.log(`native calls of the last export after one edit: ${Object.entries(editByName).map(([k, v]) => `${k} ${v.n}× ${v.ms.toFixed(1)} ms`).join(', ')}`);
  console.log(`load average: ${execFileSync('cat', ['/proc/loadavg'], { encoding: 'utf8' }).trim()}`);
} finally {
  await app.dispose();
  rmSync(scratch, { recursive: true, force: true });
}
