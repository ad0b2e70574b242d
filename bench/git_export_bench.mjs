// Git-folder export of a workspace of 20 collections, 1,000 requests and 10 environments: the first
// export into a fresh repository, an export after one edit, and an export with nothing changed,
// against `git status --porcelain -uall` on the same folder in the same run as the anchor.
// The native file and git commands are node's own calls on the real disk (git itself for `git mv`);
// BRIDGE_TURN=1 makes every native answer wait one event-loop turn, as a bridge round trip does.
// Run: node bench/git_export_bench.mjs [runs]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { loadPageBundle } from '../tests/lib/pageBundle.mjs';
import { workspaceData } from './git_workspace_data.mjs';
import { execFileSync, spawnSync } from 'node:child_process';

const RUNS = Number(process.argv[2] ?? 7);
const here = dirname(fileURLToPath(import.meta.url));
const m = await loadPageBundle(join(here, 'git_export_entry.ts'));
const scratch = mkdtempSync(join(tmpdir(), 'tolvek-git-bench-'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

// The native stand-in, counting calls; with BRIDGE_TURN each answer waits one turn.
let calls = 0;
const native = m.nativeStandIn();
const turn = process.env.BRIDGE_TURN ? () => new Promise((r) => setImmediate(r)) : async () => {};
globalThis.window = {
  desktopAPI: Object.fromEntries(
    Object.entries(native).map(([k, fn]) => [
      k,
      async (...a) => {
        calls++;
        await turn();
        return fn(...a);
      },
    ]),
  ),
};


function managerFor(folder, data, lastSync = 0) {
  let ws = { id: 'w', name: 'W', gitConfig: { enabled: true, localRepoPath: folder, remoteUrl: '', branch: 'main', gitPath: 'git', lastSync, syncInterval: 'change' } };
  const manager = new m.GitSyncManager({
    workspace: () => ws,
    collections: () => data.collections,
    environments: () => data.environments,
    setGitConfig: (c) => (ws = { ...ws, gitConfig: { ...ws.gitConfig, ...c } }),
    log: () => {},
  });
  manager.lastSync = () => ws.gitConfig.lastSync;
  return manager;
}

const first = [];
const edit = [];
const unchanged = [];
const anchor = [];
const cold = [];
const callCounts = { first: 0, edit: 0, unchanged: 0 };
let unchangedWrites = null;
for (let run = 0; run < RUNS; run++) {
  const folder = join(scratch, `repo-${run}`);
  const data = workspaceData('w');
  const manager = managerFor(folder, data);
  await manager.initializeFromSettings();
  calls = 0;
  let t = performance.now();
  const a = await manager.exportFiles();
  first.push(performance.now() - t);
  callCounts.first = calls;
  if (!a.ok) throw new Error(a.error);
  execFileSync('git', ['-C', folder, 'add', '-A']);
  execFileSync('git', ['-C', folder, '-c', 'user.name=B', '-c', 'user.email=b@e', 'commit', '-qm', 'bench']);

  // One edited request.
  const c = data.collections[run % 20];
  c.requests[5] = { ...c.requests[5], url: `${c.requests[5].url}&edit=${run}`, updatedAt: 2 };
  calls = 0;
  t = performance.now();
  const b = await manager.exportFiles();
  edit.push(performance.now() - t);
  callCounts.edit = calls;
  if (b.written.filter((w) => w !== 'manifest.json').length !== 1) throw new Error(`one edit wrote ${b.written.join(', ')}`);

  calls = 0;
  t = performance.now();
  const u = await manager.exportFiles();
  unchanged.push(performance.now() - t);
  callCounts.unchanged = calls;
  unchangedWrites = u.written;

  // A new manager (as after a restart) knows no file yet: it reads each once.
  const fresh = managerFor(folder, data, manager.lastSync());
  await fresh.initializeFromSettings();
  c.requests[6] = { ...c.requests[6], url: `${c.requests[6].url}&cold=${run}`, updatedAt: 3 };
  t = performance.now();
  const k = await fresh.exportFiles();
  cold.push(performance.now() - t);
  if (!k.ok) throw new Error(k.error);

  // The anchor, on the same folder.
  t = performance.now();
  const s = spawnSync('git', ['-C', folder, 'status', '--porcelain', '-uall'], { encoding: 'utf8' });
  anchor.push(performance.now() - t);
  if (s.status !== 0) throw new Error(s.stderr);
  rmSync(folder, { recursive: true, force: true });
}
rmSync(scratch, { recursive: true, force: true });

const A = median(anchor);
console.log(`git-folder export, 20 collections / 1,000 requests / 10 environments, medians of ${RUNS}${process.env.BRIDGE_TURN ? ', one event-loop turn per native call' : ''}`);
console.log(`anchor git status --porcelain -uall   ${ms(A)}`);
console.log(`first export (budget 3000 ms)          ${ms(median(first))}   ${callCounts.first} native calls`);
console.log(`export after one edit (budget 200 ms)  ${ms(median(edit))}   ${(median(edit) / A).toFixed(2)}x anchor (budget 10x)   ${callCounts.edit} native calls`);
console.log(`export with nothing changed            ${ms(median(unchanged))}   ${(median(unchanged) / A).toFixed(2)}x anchor   wrote: ${unchangedWrites.join(', ')}`);
console.log(`export after a restart, one edit        ${ms(median(cold))}   ${(median(cold) / A).toFixed(2)}x anchor (every file read once)`);
console.log(`load average: ${(await import('node:os')).loadavg().map((x) => x.toFixed(2)).join(' ')}`);
