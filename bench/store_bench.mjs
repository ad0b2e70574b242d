// The application store at scale, in the real window (WebKitWebDriver), on the page's own IndexedDB.
// Workspaces: the first-start data ("seed") and N requests in collections of 100 (20 at the root, 40 in a
// folder, 20 in a second folder and 20 in a folder inside it), each request with 5 headers, 5 params and a
// 2 KiB JSON body. Per size, RESTARTS restarts on the same data folder; medians over them, and anchors
// measured in the same page:
//  - navigation -> store ready (the page's "tolvek:store-ready" mark) against a bare IndexedDB getAll of
//    the same stores in one transaction;
//  - one `updateRequestInCollection` dispatch at positions spread over the workspace (p50/p95/max of the
//    mean of 10 edits at each position, as the page's clock ticks in whole milliseconds), and the first
//    one after the load;
//  - one debounced save after one edit: timer fired -> transaction committed (the page's marks), against
//    a bare put of the changed row alone, with the longest gap between animation frames meanwhile;
//  - at 10,000 requests: PSS of the web process and the database's size on disk.
// Run: bench/store_bench.sh [build-dir] [sizes] [restarts]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { Tolvek, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';
import { median, percentile } from '../tests/e2e/lib/driven.mjs';

const SIZES = (process.argv[2] ?? 'seed,1000,10000,50000').split(',').map((s) => (s === 'seed' ? 'seed' : Number(s)));
const RESTARTS = Number(process.argv[3] ?? 5);
const EDITS = 100;
const PER_COLLECTION = 100;

// Page-side tools, installed after every navigation.
const BENCH_HELPERS = String.raw`
(function () {
  if (window.__bench) return;
  const now = () => performance.now();
  // performance.now() ticks in whole milliseconds in WebKit: short work is timed in batches.
  let step = Infinity;
  for (let k = 0, t = now(); k < 20; k++) {
    let u;
    while ((u = now()) === t);
    step = Math.min(step, u - t);
    t = u;
  }
  const fine = step < 0.05;
  function openDb() {
    return new Promise((resolve, reject) => {
      const r = indexedDB.open('Pellan_DB');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }
  const done = (tx) =>
    new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('aborted'));
    });
  const ask = (req) =>
    new Promise((resolve, reject) => {
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
  const STORES = ['settings', 'workspaces', 'collections', 'environments', 'tabs', 'history'];
  async function getAllStores(db) {
    const t = now();
    const tx = db.transaction(STORES, 'readonly');
    const results = await Promise.all(STORES.map((s) => ask(tx.objectStore(s).getAll())));
    await done(tx);
    const ms = now() - t;
    return { ms, rows: results.reduce((n, r) => n + r.length, 0) };
  }
  async function cursorCollections(db) {
    const t = now();
    const tx = db.transaction('collections', 'readonly');
    const out = [];
    await new Promise((resolve, reject) => {
      const req = tx.objectStore('collections').openCursor();
      req.onerror = () => reject(req.error);
      req.onsuccess = () => {
        const c = req.result;
        if (!c) return resolve();
        out.push(c.value);
        c.continue();
      };
    });
    return now() - t;
  }
  async function getAllCollections(db) {
    const t = now();
    const tx = db.transaction('collections', 'readonly');
    await ask(tx.objectStore('collections').getAll());
    return now() - t;
  }
  // The keys first, then k key ranges read by k transactions at once.
  async function chunkedCollections(db, k) {
    const t = now();
    const keys = await ask(db.transaction('collections', 'readonly').objectStore('collections').getAllKeys());
    const parts = [];
    for (let i = 0; i < k; i++) {
      const lo = keys[Math.floor((i * keys.length) / k)];
      const hiIndex = Math.floor(((i + 1) * keys.length) / k) - 1;
      if (lo === undefined || hiIndex < 0) continue;
      const hi = keys[hiIndex];
      parts.push(ask(db.transaction('collections', 'readonly').objectStore('collections').getAll(IDBKeyRange.bound(lo, hi))));
    }
    await Promise.all(parts);
    return now() - t;
  }
  // Cursors over k key ranges of one transaction, all open at once.
  async function chunkedCursors(db, k) {
    const t = now();
    const tx = db.transaction('collections', 'readonly');
    const store = tx.objectStore('collections');
    const keys = await ask(store.getAllKeys());
    const parts = [];
    for (let i = 0; i < k; i++) {
      const lo = keys[Math.floor((i * keys.length) / k)];
      const hiIndex = Math.floor(((i + 1) * keys.length) / k) - 1;
      if (lo === undefined || hiIndex < 0) continue;
      const range = IDBKeyRange.bound(lo, keys[hiIndex]);
      parts.push(
        new Promise((resolve, reject) => {
          const out = [];
          const req = store.openCursor(range);
          req.onerror = () => reject(req.error);
          req.onsuccess = () => {
            const c = req.result;
            if (!c) return resolve(out);
            out.push(c.value);
            c.continue();
          };
        }),
      );
    }
    await Promise.all(parts);
    return now() - t;
  }
  async function putRow(db, store, row, scope = [store]) {
    const tx = db.transaction(scope, 'readwrite');
    const t = now();
    tx.objectStore(store).put(row);
    await done(tx);
    return now() - t;
  }
  function structuredCloneMs(value) {
    const t = now();
    structuredClone(value);
    return now() - t;
  }

  function request(c, i) {
    const id = 'r-' + c + '-' + i;
    const rows = (kind) =>
      Array.from({ length: 5 }, (_, k) => ({ id: kind + '-' + id + '-' + k, key: kind + k, value: 'value-' + k + '-' + id, enabled: k !== 4 }));
    const base = { id: i, collection: c, name: 'item ' + i, tags: ['alpha', 'beta', 'gamma'], nested: { on: true, count: i * 3 }, note: '' };
    const text = JSON.stringify(base, null, 2);
    base.note = 'x'.repeat(Math.max(0, 2048 - text.length));
    const content = JSON.stringify(base, null, 2);
    return {
      id,
      name: 'Request ' + i + ' of ' + c,
      method: i % 2 ? 'GET' : 'POST',
      url: 'https://api.example.test/v1/c' + c + '/items/' + i + '?q0=a&q1=b&q2=c&q3=d&q4=e',
      params: rows('p').map((p, k) => ({ ...p, key: 'q' + k })),
      headers: rows('h'),
      body: { type: 'raw', subType: 'json', content },
      auth: { type: 'inherit' },
      requestType: 'rest',
      updatedAt: 1700000000000,
    };
  }
  function collection(c) {
    const rs = Array.from({ length: ${PER_COLLECTION} }, (_, i) => request(c, i));
    return {
      id: 'c-' + String(c).padStart(5, '0'),
      name: 'Collection ' + c,
      workspaceId: 'ws-default',
      description: 'Collection number ' + c,
      requests: rs.slice(0, 20),
      folders: [
        { id: 'f-' + c + '-a', name: 'A', requests: rs.slice(20, 60), folders: [] },
        { id: 'f-' + c + '-b', name: 'B', requests: rs.slice(60, 80), folders: [{ id: 'f-' + c + '-c', name: 'C', requests: rs.slice(80), folders: [] }] },
      ],
      auth: { type: 'bearer', bearer: { token: 'token-' + c } },
      variables: [{ id: 'v-' + c, key: 'baseUrl', value: 'https://api.example.test' }],
      updatedAt: 1700000000000,
    };
  }
  async function populate(count) {
    const db = await openDb();
    try {
      let tx = db.transaction(['collections', 'tabs'], 'readwrite');
      tx.objectStore('collections').clear();
      tx.objectStore('tabs').clear();
      await done(tx);
      const n = Math.ceil(count / ${PER_COLLECTION});
      for (let c = 0; c < n; c += 20) {
        tx = db.transaction('collections', 'readwrite');
        for (let k = c; k < Math.min(n, c + 20); k++) tx.objectStore('collections').put(collection(k));
        await done(tx);
      }
      return n;
    } finally {
      db.close();
    }
  }
  window.__bench = { now, fine, step, openDb, getAllStores, cursorCollections, getAllCollections, chunkedCollections, chunkedCursors, putRow, structuredCloneMs, populate };
})();
`;

/** Request ids at evenly spread places: collections from first to last, root and folders in turn. */
function positions(size, count) {
  if (size === 'seed') return null;
  const collections = Math.ceil(size / PER_COLLECTION);
  const slots = [3, 30, 70, 95]; // root, folder A, folder B, folder C inside B
  return Array.from({ length: count }, (_, k) => {
    const c = Math.min(collections - 1, Math.round((k * (collections - 1)) / Math.max(1, count - 1)));
    return `r-${c}-${slots[k % slots.length]}`;
  });
}

function webProcessPss(appPid) {
  for (const p of processTree(appPid)) {
    let comm = '';
    try {
      comm = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    if (!comm.startsWith('WebKitWebProces')) continue;
    const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0) / 1024;
  }
  return NaN;
}

function indexedDbBytes(dir) {
  let total = 0;
  const walk = (d, inside) => {
    let entries = [];
    try {
      entries = readdirSync(d, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const p = join(d, e.name);
      const within = inside || /indexeddb/i.test(e.name);
      if (e.isDirectory()) walk(p, within);
      else if (within) total += statSync(p).size;
    }
  };
  walk(dir, false);
  return total;
}

async function installBench(app) {
  await app.wd('POST', '/timeouts', { script: 1_800_000 });
  await app.wd('POST', '/execute/sync', { script: BENCH_HELPERS, args: [] });
}

/** One restart's measurements, in the page that just loaded. */
async function measure(app, size, ids, restart) {
  await installBench(app);
  const marks = await app.exec(() => {
    const get = (n) => performance.getEntriesByName(n).at(-1)?.startTime ?? null;
    return { loadStart: get('tolvek:store-load-start'), ready: get('tolvek:store-ready') };
  });
  let pss = null;
  if (size === 10_000) {
    await sleep(1000);
    pss = webProcessPss(app.pid);
  }
  // Edits: the first one right after the load, then EDITS more at spread positions.
  const edits = await app.exec(
    (wanted, restartNo, count) => {
      const store = window.__e2e.store();
      const byId = new Map();
      const visit = (list) => {
        for (const r of list ?? []) byId.set(r.id, r);
      };
      const folders = (fs) => {
        for (const f of fs ?? []) {
          visit(f.requests);
          folders(f.folders);
        }
      };
      for (const c of store.getState().collections.collections) {
        visit(c.requests);
        folders(c.folders);
      }
      const ids = wanted ?? [...byId.keys()];
      const pick = (k) => byId.get(ids[((k % ids.length) + ids.length) % ids.length]);
      const payload = (r, n) => ({ ...r, url: r.url.replace(/&e=\d+$/, '') + '&e=' + n });
      const edit = (r, n) => store.dispatch({ type: 'collections/updateRequestInCollection', payload: payload(r, n) });
      const now = () => performance.now();
      let t = now();
      edit(pick(ids.length - 1 - restartNo), 1);
      const first = now() - t;
      // Per position, REPEAT edits of that request in a row: their mean is one edit there.
      const REPEAT = 10;
      const times = [];
      let single = 0;
      for (let k = 0; k < count; k++) {
        const r = pick(k);
        const payloads = Array.from({ length: REPEAT }, (_, i) => payload(r, k * REPEAT + i + 2));
        t = now();
        for (const p of payloads) {
          const s0 = now();
          store.dispatch({ type: 'collections/updateRequestInCollection', payload: p });
          single = Math.max(single, now() - s0);
        }
        times.push((now() - t) / REPEAT);
      }
      const noop = [];
      for (let k = 0; k < 20; k++) {
        t = now();
        for (let i = 0; i < REPEAT; i++) store.dispatch({ type: 'bench/nothing' });
        noop.push((now() - t) / REPEAT);
      }
      return { first, times, single, noop };
    },
    ids,
    restart,
    EDITS,
  );
  // One save after one edit, once the edits above are written.
  const save = await app.evalAsync(async (wanted) => {
    const store = window.__e2e.store();
    await window.__tolvekBeforeClose();
    await new Promise((r) => setTimeout(r, 100));
    const lastOf = (n) => performance.getEntriesByName(n).at(-1)?.startTime ?? -1;
    const state = store.getState();
    let target = null;
    let holder = null;
    const find = (list, c) => {
      for (const r of list ?? []) if (!target && (!wanted || r.id === wanted)) [target, holder] = [r, c];
    };
    const folders = (fs, c) => {
      for (const f of fs ?? []) {
        find(f.requests, c);
        folders(f.folders, c);
      }
    };
    for (const c of state.collections.collections) {
      find(c.requests, c);
      folders(c.folders, c);
    }
    const db = await window.__bench.openDb();
    const med = (xs) => [...xs].sort((x, y) => x - y)[xs.length >> 1];
    // SAVES rounds of: one edit, its debounced save, then the changed row put alone.
    const rounds = [];
    for (let round = 0; round < 3; round++) {
      const committedBefore = lastOf('tolvek:save-committed');
      const frames = [];
      let on = true;
      const loop = () => {
        frames.push(performance.now());
        if (on) requestAnimationFrame(loop);
      };
      requestAnimationFrame(loop);
      await new Promise((r) => setTimeout(r, 100));
      store.dispatch({ type: 'collections/updateRequestInCollection', payload: { ...target, url: target.url + '&s=' + round } });
      const t0 = performance.now();
      while (lastOf('tolvek:save-committed') <= committedBefore) {
        if (performance.now() - t0 > 20_000) throw new Error('no save committed');
        await new Promise((r) => setTimeout(r, 5));
      }
      const start = lastOf('tolvek:save-start');
      const end = lastOf('tolvek:save-committed');
      await new Promise((r) => setTimeout(r, 100));
      on = false;
      let gap = 0;
      for (let i = 1; i < frames.length; i++) if (frames[i] >= start && frames[i - 1] <= end) gap = Math.max(gap, frames[i] - frames[i - 1]);
      const row = store.getState().collections.collections.find((c) => c.id === holder.id);
      await new Promise((r) => setTimeout(r, 100));
      const put = await window.__bench.putRow(db, 'collections', row);
      await new Promise((r) => setTimeout(r, 50));
      const putWide = await window.__bench.putRow(db, 'collections', row, ['collections', 'environments', 'tabs', 'history', 'workspaces', 'settings']);
      rounds.push({
        putWide,
        save: end - start,
        open: lastOf('tolvek:save-open') - start,
        written: lastOf('tolvek:save-written') - lastOf('tolvek:save-open'),
        commit: end - lastOf('tolvek:save-written'),
        gap,
        put,
      });
      await new Promise((r) => setTimeout(r, 100));
    }
    const pick = (k) => med(rounds.map((r) => r[k]));
    const start = 0;
    const end = pick('save');
    const phases = { open: pick('open'), written: pick('written'), commit: pick('commit') };
    const gap = pick('gap');
    // Anchors: the changed row put alone, a bare read of what the load reads, and ways of reading rows.
    const row = store.getState().collections.collections.find((c) => c.id === holder.id);
    try {
      const puts = rounds.map((r) => r.put);
      const reads = [];
      for (let i = 0; i < 3; i++) reads.push(await window.__bench.getAllStores(db));
      const ways = {
        getAll: await window.__bench.getAllCollections(db),
        cursor: await window.__bench.cursorCollections(db),
        chunked4: await window.__bench.chunkedCollections(db, 4),
        cursors4: await window.__bench.chunkedCursors(db, 4),
        clone: window.__bench.structuredCloneMs(store.getState().collections.collections),
      };
      return { putWide: pick('putWide'), saveMs: end - start, phases, gap, puts, reads, ways, rowBytes: JSON.stringify(row).length, fine: window.__bench.fine };
    } finally {
      db.close();
    }
  }, ids ? ids[Math.floor(ids.length / 2)] : null);
  return { ...marks, pss, ...edits, ...save };
}

const f = (ms) => (ms === null || ms === undefined || Number.isNaN(ms) ? '-' : ms < 10 ? ms.toFixed(2) : ms.toFixed(0));
const sorted = (xs) => [...xs].sort((a, b) => a - b);

const results = new Map();
for (const size of SIZES) {
  const app = await Tolvek.start();
  try {
    await app.open();
    await installBench(app);
    if (size !== 'seed') {
      await app.evalAsync((n) => window.__bench.populate(n), size);
    }
    const ids = positions(size, EDITS);
    const runs = [];
    for (let r = 0; r < RESTARTS; r++) {
      await app.restart({ flush: false });
      runs.push(await measure(app, size, ids, r));
    }
    const dbBytes = indexedDbBytes(app.dataDir);
    const med = (k) => median(runs.map((x) => (typeof k === 'function' ? k(x) : x[k])));
    const allEdits = runs.flatMap((x) => x.times);
    const out = {
      ready: med('ready'),
      initStore: med((x) => x.ready - x.loadStart),
      getAll: med((x) => median(x.reads.map((q) => q.ms))),
      rows: runs[0].reads[0].rows,
      first: med('first'),
      firstMax: Math.max(...runs.map((x) => x.first)),
      editP50: percentile(allEdits, 50),
      editP95: percentile(allEdits, 95),
      editMax: Math.max(...allEdits),
      singleMax: Math.max(...runs.map((x) => x.single)),
      noop: median(runs.flatMap((x) => x.noop)),
      save: med('saveMs'),
      phases: { open: med((x) => x.phases.open), written: med((x) => x.phases.written), commit: med((x) => x.phases.commit) },
      put: med((x) => median(x.puts)),
      putWide: med('putWide'),
      gap: med('gap'),
      gapMax: Math.max(...runs.map((x) => x.gap)),
      rowKiB: runs[0].rowBytes / 1024,
      ways: {
        getAll: med((x) => x.ways.getAll),
        cursor: med((x) => x.ways.cursor),
        chunked4: med((x) => x.ways.chunked4),
        cursors4: med((x) => x.ways.cursors4),
        clone: med((x) => x.ways.clone),
      },
      pss: size === 10_000 ? med('pss') : null,
      dbMiB: dbBytes / 1048576,
      fine: runs[0].fine,
    };
    results.set(size, out);
    const label = size === 'seed' ? 'seed' : `${size} requests`;
    console.log(`\n== ${label}: ${RESTARTS} restarts, medians (${out.rows} rows; changed row ${out.rowKiB.toFixed(0)} KiB; database ${out.dbMiB.toFixed(1)} MiB on disk)`);
    console.log(`navigation -> store ready      ${f(out.ready).padStart(8)} ms   (initStore ${f(out.initStore)} ms)`);
    console.log(`bare getAll of the same rows   ${f(out.getAll).padStart(8)} ms   ratio ${(out.ready / out.getAll).toFixed(2)}x (initStore alone ${(out.initStore / out.getAll).toFixed(2)}x)`);
    console.log(`  collections read: getAll ${f(out.ways.getAll)} ms, cursor ${f(out.ways.cursor)} ms, 4 ranges at once ${f(out.ways.chunked4)} ms, 4 cursors in one transaction ${f(out.ways.cursors4)} ms; structuredClone of the slice ${f(out.ways.clone)} ms`);
    console.log(`first edit after load          ${f(out.first).padStart(8)} ms   (max ${f(out.firstMax)} ms)`);
    console.log(`one edit dispatch              p50 ${f(out.editP50)} ms, p95 ${f(out.editP95)} ms, max ${f(out.editMax)} ms (${allEdits.length} positions, mean of 10 edits each; slowest single edit ${f(out.singleMax)} ms; a dispatch that changes nothing ${f(out.noop)} ms)`);
    console.log(`one save, timer -> commit      ${f(out.save).padStart(8)} ms   put of the changed row alone ${f(out.put)} ms, ratio ${(out.save / out.put).toFixed(2)}x`);
    console.log(`  the same put in a transaction over the six tables, as the save's: ${f(out.putWide)} ms (save / that ${(out.save / out.putWide).toFixed(2)}x)`);
    console.log(`  save phases: timer -> transaction open ${f(out.phases.open)} ms, puts done ${f(out.phases.written)} ms, commit ${f(out.phases.commit)} ms`);
    console.log(`longest frame gap during save  ${f(out.gap).padStart(8)} ms   (max ${f(out.gapMax)} ms)`);
    if (out.pss !== null) console.log(`web process PSS                ${out.pss.toFixed(0).padStart(8)} MiB  ${(out.pss / out.dbMiB).toFixed(2)}x the database on disk`);
    if (!out.fine) console.log('(performance.now() ticks in whole milliseconds here: single times are whole ms, edits are timed in batches)');
  } finally {
    await app.dispose();
  }
}

console.log('\n== summary');
const seed = results.get('seed');
const tenK = results.get(10_000);
if (seed && tenK) console.log(`store ready at 10,000 / seed: ${(tenK.ready / seed.ready).toFixed(2)}x (target <= 3x)`);
for (const [size, r] of results) {
  console.log(
    `${String(size).padStart(6)}: ready ${f(r.ready)} ms (${(r.ready / r.getAll).toFixed(2)}x getAll), first edit ${f(r.first)} ms, edit p95 ${f(r.editP95)} ms, save ${f(r.save)} ms (${(r.save / r.put).toFixed(2)}x put), frame gap ${f(r.gap)} ms`,
  );
}
console.log('targets: ready <= 1.2x getAll; edit p95 <= 2 ms at 10,000, <= 5 ms at 50,000; first edit <= 16 ms; save <= 30 ms at 10,000 and <= 1.3x put; frame gap <= 20 ms');
