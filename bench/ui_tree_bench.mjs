// The collection tree and the tab bar with 10,000 requests (100 collections × 10 folders × 10), all
// expanded, in the real window. Anchors measured in the same run: a static 60-row list scrolled the
// same way (scrolling), and the seed workspace (time to interactive, memory).
// Run: bench/ui_tree_bench.sh [build-dir] [runs]
import { readFileSync } from 'node:fs';
import { Tolvek, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';
import { median, percentile } from '../tests/e2e/lib/driven.mjs';
import { scrollRun, seedBigWorkspace } from './big_workspace.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const SCROLL_MS = 5000;
const STEP_PX = 37; // per frame: not a multiple of the row height, so rows keep entering and leaving

const fmt = (x) => (typeof x === 'number' ? x.toFixed(1) : String(x));

/** Pss (MiB) of the web content process(es) under the app. */
function webPss(app) {
  let pss = 0;
  for (const p of processTree(app.pid)) {
    let comm = '';
    try {
      comm = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    if (!/WebKitWebProces/.test(comm)) continue;
    try {
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      /* gone */
    }
  }
  return pss / 1024;
}

/** Navigation → the first tree row in the page (time to interactive), from the page's own clock. */
async function loadAndTimeTree(app) {
  await app.open();
  const t = await waitFor(
    () => app.exec(() => (document.querySelector('[role="treeitem"]') ? performance.now() : null)),
    { interval: 5, message: 'the first tree row' },
  );
  return t;
}

/** A plain 60-row list of the tree's size and row height, laid over the tree for the anchor. */
async function mountAnchorList(app) {
  await app.exec(() => {
    const tree = document.querySelector('[role="tree"]');
    const r = tree.getBoundingClientRect();
    const box = document.createElement('div');
    box.id = 'bench-anchor';
    Object.assign(box.style, { position: 'fixed', left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px`, overflow: 'auto', zIndex: 9999, background: 'var(--bg-sidebar)' });
    for (let i = 0; i < 60; i++) {
      const row = document.createElement('div');
      row.className = 'tree-row anchor-row';
      row.style.height = '28px';
      row.textContent = `Row ${i}`;
      box.appendChild(row);
    }
    document.body.appendChild(box);
  });
}

/**
 * Runs a change and times it twice: "work" until the page's layout is done (rendering, style and
 * layout, forced by reading a size), and "paint" until the frame after the next one has begun.
 */
function timeToPaint(app, fnSource, ...args) {
  return app.evalAsync(
    (src, a) =>
      new Promise((resolve) => {
        const run = new Function('store', 'args', src);
        const store = window.__e2e.store();
        const t0 = performance.now();
        run(store, a);
        // React renders a store change in a microtask: let it run, then force style and layout.
        Promise.resolve()
          .then(() => undefined)
          .then(() => undefined)
          .then(() => {
            void document.getElementById('root').getBoundingClientRect().height;
            const work = performance.now() - t0;
            requestAnimationFrame(() => requestAnimationFrame(() => resolve({ work, paint: performance.now() - t0 })));
          });
      }),
    fnSource,
    args,
  );
}

const results = {};
const push = (k, v) => {
  if (v && typeof v === 'object') {
    (results[k] ??= []).push(v.work);
    (results[`${k}.paint`] ??= []).push(v.paint);
  } else (results[k] ??= []).push(v);
};

// ---- the seed workspace (anchor for time to interactive and memory) --------------------------------
{
  const app = await Tolvek.start();
  try {
    await app.open();
    await loadAndTimeTree(app); // first start writes the seed; not timed
    for (let i = 0; i < RUNS; i++) push('tti.seed', await loadAndTimeTree(app));
    for (let i = 0; i < 5; i++) {
      await sleep(1000);
      push('pss.seed', webPss(app));
    }
  } finally {
    await app.dispose();
  }
}

// ---- 10,000 requests --------------------------------------------------------------------------------
const app = await Tolvek.start();
try {
  await app.open();
  await loadAndTimeTree(app);
  await seedBigWorkspace(app, { persist: true });
  for (let i = 0; i < RUNS; i++) push('tti.big', await loadAndTimeTree(app));
  const rowCount = await app.exec(() => window.__e2e.store().getState().collections.collections.length);
  if (rowCount !== 100) throw new Error('the big workspace did not load');
  for (let i = 0; i < 5; i++) {
    await sleep(1000);
    push('pss.big', webPss(app));
  }

  // first screen of the tree: from showing the section to the painted rows
  for (let i = 0; i < RUNS * 2; i++) {
    await app.dispatch({ type: 'settings/setSidebarActiveTab', payload: 'history' });
    await sleep(100);
    push('firstScreen', await timeToPaint(app, "store.dispatch({ type: 'settings/setSidebarActiveTab', payload: 'collections' });"));
    await sleep(50);
  }

  // scrolling: the tree, then the anchor list, same step and duration; alternated per run
  for (let i = 0; i < RUNS; i++) {
    const t = await scrollRun(app, '[role="tree"]', SCROLL_MS, STEP_PX, '[role="treeitem"]');
    push('scroll.tree.p95', percentile(t.gaps, 95));
    push('scroll.tree.max', Math.max(...t.gaps));
    push('scroll.tree.rows', t.maxRows);
    push('scroll.visibleRows', Math.ceil(t.height / 28) + 1);
    await mountAnchorList(app);
    const a = await scrollRun(app, '#bench-anchor', SCROLL_MS, STEP_PX, '.anchor-row');
    push('scroll.anchor.p95', percentile(a.gaps, 95));
    push('scroll.anchor.max', Math.max(...a.gaps));
    await app.exec(() => document.getElementById('bench-anchor').remove());
  }

  // filter to paint: typing a query into the search field
  await app.exec(() => [...document.querySelectorAll('.sidebar-header button')].find((b) => b.getAttribute('aria-label') === 'Search').click());
  await waitFor(() => app.exec(() => !!document.querySelector('.sidebar-search input')), { message: 'the search field' });
  const setQuery = `
    const input = document.querySelector('.sidebar-search input');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(input, args[0]);
    input.dispatchEvent(new Event('input', { bubbles: true }));`;
  const queries = ['collection 4', 'request 7', 'collection 99', 'zzz', 'collection', 'folder'];
  for (let i = 0; i < RUNS * 2; i++) {
    push('filter', await timeToPaint(app, setQuery, queries[i % queries.length]));
    push('filter.clear', await timeToPaint(app, setQuery, ''));
  }
  await app.exec(() => [...document.querySelectorAll('.sidebar-header button')].find((b) => b.getAttribute('aria-label') === 'Close search').click());

  // tab switch with 30 tabs open: a mounted view (one of the five most recent) and a rebuilt one
  await app.exec(() => {
    const store = window.__e2e.store();
    const cs = store.getState().collections.collections;
    for (let i = 0; i < 30; i++) store.dispatch({ type: 'tabs/openTabNew', payload: cs[i].folders[0].requests[0] });
  });
  const ids = (await app.state('tabs')).tabOrder;
  const activate = `store.dispatch({ type: 'tabs/setActiveTab', payload: args[0] });`;
  for (let i = 0; i < RUNS * 4; i++) {
    // The last five activated are mounted: switch among them.
    const recent = ids.slice(25);
    for (const id of recent) await timeToPaint(app, activate, id);
    push('tab.mounted', await timeToPaint(app, activate, recent[i % 4]));
    // A tab outside the five: rebuilt from the store.
    push('tab.rebuilt', await timeToPaint(app, activate, ids[i % 20]));
  }
} finally {
  await app.dispose();
}

const m = (k) => median(results[k]);
console.log(`ui tree bench: ${RUNS} runs, medians (ms unless noted)`);
console.log(`  time to interactive: 10,000 requests ${fmt(m('tti.big'))} vs seed ${fmt(m('tti.seed'))} → ratio ${fmt(m('tti.big') / m('tti.seed'))} (budget ≤ 1.5)`);
console.log(`  first screen of the tree: ${fmt(m('firstScreen'))} to layout, ${fmt(m('firstScreen.paint'))} to the next frame (budget ≤ 100)`);
console.log(
  `  scroll ${STEP_PX}px/frame for ${SCROLL_MS / 1000}s: frame p95 tree ${fmt(m('scroll.tree.p95'))} vs anchor ${fmt(m('scroll.anchor.p95'))} → ratio ${fmt(
    m('scroll.tree.p95') / m('scroll.anchor.p95'),
  )} (budget ≤ 1.2); max frame tree ${fmt(Math.max(...results['scroll.tree.max']))} anchor ${fmt(Math.max(...results['scroll.anchor.max']))} (budget ≤ 50)`,
);
console.log(`  rows in the page while scrolling: ${m('scroll.tree.rows')} (visible ${m('scroll.visibleRows')} + overscan 2×10)`);
console.log(`  filter: ${fmt(m('filter'))} to layout, ${fmt(m('filter.paint'))} to the next frame; clearing ${fmt(m('filter.clear'))} / ${fmt(m('filter.clear.paint'))} (budget ≤ 50)`);
console.log(`  tab switch, 30 tabs: mounted ${fmt(m('tab.mounted'))} / ${fmt(m('tab.mounted.paint'))} (budget ≤ 16.7), rebuilt ${fmt(m('tab.rebuilt'))} / ${fmt(m('tab.rebuilt.paint'))} (budget ≤ 50) — to layout / to the next frame`);
console.log(`  frame time of the static anchor list (the machine's own pace): p95 ${fmt(m('scroll.anchor.p95'))}`);
console.log(`  web process PSS: seed ${fmt(m('pss.seed'))} MiB, 10,000 requests ${fmt(m('pss.big'))} MiB → ${fmt((m('pss.big') - m('pss.seed')) / 10)} MiB per 1,000 requests (budget ≤ 6)`);
