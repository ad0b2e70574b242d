// Store and persistence benchmark on a large workspace (200 collections x 50 requests) over fake-indexeddb.
// Prints medians; the anchors are measured in the same run:
//   cold load   vs. a plain read of every stored row,
//   one save    vs. rewriting every collection row in one transaction (what a non-incremental save costs).
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { test } from 'vitest';
import { createAppStore } from '../src/store/store';
import { updateRequestInCollection } from '../src/store/slices/collectionsSlice';
import { Persistence } from '../src/persistence/persistence';
import { freshDatabase, ManualTimers, recordWrites } from '../src/persistence/testSupport';
import type { Collection, Request } from '../src/model/types';

const COLLECTIONS = 200;
const REQUESTS = 50;
const LOAD_RUNS = 7;
const SAVE_RUNS = 25;

function request(c: number, r: number): Request {
  return {
    id: `req-${c}-${r}`,
    name: `Request ${r} of ${c}`,
    method: r % 3 ? 'GET' : 'POST',
    url: `{{baseUrl}}/api/v1/collection/${c}/items/${r}?page=1&size=20`,
    params: [
      { id: `p1-${c}-${r}`, key: 'page', value: '1', enabled: true },
      { id: `p2-${c}-${r}`, key: 'size', value: '20', enabled: true },
    ],
    headers: [
      { id: `h1-${c}-${r}`, key: 'Accept', value: 'application/json', enabled: true },
      { id: `h2-${c}-${r}`, key: 'X-Trace', value: `trace-${c}-${r}`, enabled: false },
    ],
    body: r % 3 ? { type: 'none' } : { type: 'raw', subType: 'json', content: JSON.stringify({ item: r, tags: ['a', 'b', 'c'], note: 'x'.repeat(200) }, null, 2) },
    auth: { type: 'inherit' },
    testScript: r % 5 ? '' : "pm.test('ok', () => pm.response.to.have.status(200));",
    requestType: 'rest',
  };
}

function collection(c: number): Collection {
  const requests = Array.from({ length: REQUESTS }, (_, r) => request(c, r));
  return {
    id: `col-${c}`,
    name: `Collection ${c}`,
    workspaceId: 'ws-default',
    description: `Collection number ${c}`,
    requests: requests.slice(0, 10),
    folders: [
      { id: `f-${c}-1`, name: 'Folder 1', requests: requests.slice(10, 30), folders: [] },
      { id: `f-${c}-2`, name: 'Folder 2', requests: requests.slice(30, 40), folders: [{ id: `f-${c}-3`, name: 'Nested', requests: requests.slice(40), folders: [] }] },
    ],
    auth: { type: 'bearer', bearer: { token: 'token' } },
    variables: [{ id: `v-${c}`, key: 'baseUrl', value: 'https://example.test' }],
  };
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x: number) => `${x.toFixed(2)} ms`;

async function populate(factory: IDBFactory) {
  const db = freshDatabase(factory);
  await db.transaction('rw', [db.collections, db.environments, db.tabs, db.history, db.workspaces, db.settings], async () => {
    await db.workspaces.put({ id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null });
    await db.collections.bulkPut(Array.from({ length: COLLECTIONS }, (_, c) => collection(c)));
    await db.environments.put({ id: 'env-1', name: 'Dev', variables: [{ id: 'v', key: 'baseUrl', value: 'https://dev.test' }], workspaceId: 'ws-default' });
    await db.tabs.bulkPut(Array.from({ length: 20 }, (_, t) => ({ id: `tab-${String(t).padStart(2, '0')}`, workspaceId: 'ws-default', requestId: `req-${t}-0`, name: `Tab ${t}`, request: request(t, 0), response: { status: 200, body: 'x'.repeat(2000) }, loading: false, error: null, isDirty: false })));
    await db.history.bulkPut(Array.from({ length: 50 }, (_, h) => ({ ...request(h, 1), id: `hist-${1_700_000_000_000 + h}`, timestamp: new Date(1_700_000_000_000 + h).toISOString() })));
    await db.settings.put({ id: 'global', lastActiveWorkspaceId: 'ws-default', theme: 'dark' });
  });
  db.close();
}

/** Main-thread work: CPU time of the process (one JS thread here), and the longest stretch without a turn of the event loop. */
function mainThreadProbe() {
  const cpu0 = process.cpuUsage();
  let last = performance.now();
  let longest = 0;
  let running = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setImmediate(tick);
  };
  setImmediate(tick);
  return () => {
    running = false;
    const cpu = process.cpuUsage(cpu0);
    longest = Math.max(longest, performance.now() - last);
    return { cpuMs: (cpu.user + cpu.system) / 1000, longestMs: longest };
  };
}

test('store benchmark', async () => {
  const factory = new IDBFactory();
  await populate(factory);

  // cold load: open, read, build the initial state and create the store
  const loads: number[] = [];
  const rawReads: number[] = [];
  for (let i = 0; i < LOAD_RUNS; i++) {
    const raw = freshDatabase(factory);
    const r0 = performance.now();
    await raw.transaction('r', [raw.collections, raw.environments, raw.tabs, raw.history, raw.workspaces, raw.settings], () =>
      Promise.all([raw.collections.toArray(), raw.environments.toArray(), raw.tabs.toArray(), raw.history.toArray(), raw.workspaces.toArray(), raw.settings.toArray()]),
    );
    rawReads.push(performance.now() - r0);
    raw.close();

    const db = freshDatabase(factory);
    const t0 = performance.now();
    const persistence = new Persistence({ db, timers: new ManualTimers(), storage: null });
    const state = await persistence.loadInitialState();
    const store = createAppStore(state, persistence.middleware);
    loads.push(performance.now() - t0);
    if (store.getState().collections.collections.length !== COLLECTIONS) throw new Error('load incomplete');
    db.close();
  }

  // one debounced save after editing one request
  const db = freshDatabase(factory);
  const log = recordWrites(db);
  const timers = new ManualTimers();
  const persistence = new Persistence({ db, timers, storage: null });
  const store = createAppStore(await persistence.loadInitialState(), persistence.middleware);
  // the first save after loading writes the settings and workspace rows once; not part of the figure
  store.dispatch({ type: 'modals/openModal', payload: 'settings' });
  timers.fire();
  await persistence.settled();

  const saves: number[] = [];
  const cpu: number[] = [];
  const longest: number[] = [];
  let touched = '';
  for (let i = 0; i < SAVE_RUNS; i++) {
    const c = (i * 37) % COLLECTIONS;
    const target = store.getState().collections.collections.find((x) => x.id === `col-${c}`)!.folders[1].folders[0].requests[3];
    store.dispatch(updateRequestInCollection({ ...target, url: `${target.url}&edit=${i}` }));
    log.reset();
    const probe = mainThreadProbe();
    const t0 = performance.now();
    timers.fire(500);
    await persistence.settled();
    saves.push(performance.now() - t0);
    const m = probe();
    cpu.push(m.cpuMs);
    longest.push(m.longestMs);
    const put = log.puts('collections');
    const others = log.mutations.filter((x) => x.table !== 'collections');
    if (put.length !== 1 || put[0] !== `col-${c}` || others.length || log.readwriteTransactions !== 1) {
      throw new Error(`save touched more than the edited row: ${JSON.stringify(log.mutations)}`);
    }
    touched = `${log.readwriteTransactions} transaction, rows put: collections ${put.length}, nothing else`;
  }

  // anchor: rewrite every collection row in one transaction
  const rewrites: number[] = [];
  for (let i = 0; i < 5; i++) {
    const rows = store.getState().collections.collections;
    const t0 = performance.now();
    await db.transaction('rw', db.collections, () => db.collections.bulkPut(rows));
    rewrites.push(performance.now() - t0);
  }
  db.close();

  const lines = [
    `store benchmark: ${COLLECTIONS} collections x ${REQUESTS} requests (fake-indexeddb, node ${process.version})`,
    `cold load to ready store     median ${ms(median(loads))}   anchor plain read of all rows ${ms(median(rawReads))}   ratio ${(median(loads) / median(rawReads)).toFixed(2)}`,
    `save after one request edit  median ${ms(median(saves))}   anchor rewrite of all collection rows ${ms(median(rewrites))}   ratio ${(median(saves) / median(rewrites)).toFixed(3)}`,
    `  main-thread CPU of the save median ${ms(median(cpu))}   longest uninterrupted slice median ${ms(median(longest))}`,
    `  ${touched}`,
  ];
  console.log(lines.join('\n'));
});
