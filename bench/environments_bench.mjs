// The environments view with 1,000 environments (5 variables each) in the real window: opening the
// view and answering a search, each to the next painted frame. Anchor, same page and run: showing
// 1,000 plain list rows with their names and removing them again.
// Run: bench/environments_bench.sh [build-dir] [runs]
import { readFileSync } from 'node:fs';
import { Tolvek, byRole, processTree, sleep, waitFor } from '../tests/e2e/lib/app.mjs';

/** Pss (MiB) of the web content process(es) under the app. */
function webPss(app) {
  let pss = 0;
  for (const p of processTree(app.pid)) {
    try {
      if (!/WebKitWebProces/.test(readFileSync(`/proc/${p}/comm`, 'utf8'))) continue;
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      /* gone */
    }
  }
  return pss / 1024;
}

const RUNS = Number(process.argv[2] ?? 15);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const SETTLE_MS = Number(process.env.SETTLE_MS || 12000);
const SAMPLES = Number(process.env.SAMPLES || 7);
const SAMPLE_GAP_MS = Number(process.env.SAMPLE_GAP_MS || 4000);

/**
 * The page cannot ask for a collection and the engine collects and hands pages back on its own timers:
 * one reading swings by ±10 MiB with nothing happening, and right after a change it still holds that
 * change's garbage. So a reading waits SETTLE_MS, then takes the median of spaced samples.
 */
async function settledPss(app) {
  await sleep(SETTLE_MS);
  const xs = [];
  for (let i = 0; i < SAMPLES; i++) {
    if (i) await sleep(SAMPLE_GAP_MS);
    xs.push(webPss(app));
  }
  return median(xs);
}

const app = await Tolvek.start();
try {
  await app.open();
  await byRole(app, 'tree', 'Collections');
  // The data is built in the page by a small script: handed over through WebDriver, its script text and
  // parse would count as the data's.
  const makeEnvironments = () => {
    window.__benchEnvironments = Array.from({ length: 1000 }, (_, i) => ({
      id: `env-bench-${i}`,
      name: `Environment ${String(i).padStart(4, '0')} ${i % 7 === 0 ? 'prod' : 'dev'}`,
      workspaceId: 'ws-default',
      variables: Array.from({ length: 5 }, (_, k) => ({ id: `v-${i}-${k}`, key: `key${k}`, value: `value ${i} ${k}`, type: k === 4 ? 'secret' : 'default', enabled: true })),
    }));
    return true;
  };
  const rowsShown = (n) =>
    waitFor(() => app.exec((count) => document.querySelectorAll('.env-list .env-item').length >= count, n), { message: `${n} environment rows` });
  const replaceWith = (n) =>
    app.exec((count) => {
      const environments = (window.__benchEnvironments ?? []).slice(0, count);
      window.__benchEnvironments = null;
      window.__e2e.store().dispatch({
        type: 'environments/replaceEnvironmentsState',
        payload: { environments, activeEnvironmentId: environments[0]?.id ?? null, globalVariables: [] },
      });
      return true;
    }, n);
  // The view's own code and its first showing of a selected environment's variables come first, with a
  // few environments, so the figure is the data's and its rows'.
  await app.exec(makeEnvironments);
  await replaceWith(3);
  await app.dispatch({ type: 'settings/setSidebarActiveTab', payload: 'environment' });
  await rowsShown(3);
  await byRole(app, 'table', 'Environment variables').catch(() => null);
  // Both readings with the view open: none against 1,000 environments.
  await replaceWith(0);
  await byRole(app, 'button', 'Create environment');
  const pssBefore = await settledPss(app);
  await app.exec(makeEnvironments);
  await replaceWith(1000);
  await rowsShown(10);
  const pssWith = await settledPss(app);
  await app.dispatch({ type: 'settings/setSidebarActiveTab', payload: 'collections' });
  await byRole(app, 'tree', 'Collections');

  const open = [];
  const search = [];
  const anchor = [];
  for (let run = 0; run < RUNS; run++) {
    // Open: from the dispatch that shows the view to the frame that paints its list.
    open.push(
      await app.evalAsync(async () => {
        const t0 = performance.now();
        window.__e2e.store().dispatch({ type: 'settings/setSidebarActiveTab', payload: 'environment' });
        while (!document.querySelector('.env-list .env-item')) await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - t0;
      }),
    );
    // Search: typing "prod" to the painted, filtered list.
    search.push(
      await app.evalAsync(async () => {
        const input = document.querySelector('input[aria-label="Search environments..."]');
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const t0 = performance.now();
        set.call(input, 'prod');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(r));
        const t = performance.now() - t0;
        set.call(input, '');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return t;
      }),
    );
    anchor.push(
      await app.evalAsync(async () => {
        const t0 = performance.now();
        const ul = document.createElement('ul');
        for (let i = 0; i < 1000; i++) {
          const li = document.createElement('li');
          li.textContent = `Environment ${i}`;
          ul.appendChild(li);
        }
        document.body.appendChild(ul);
        await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => requestAnimationFrame(r));
        const t = performance.now() - t0;
        ul.remove();
        return t;
      }),
    );
    await app.dispatch({ type: 'settings/setSidebarActiveTab', payload: 'collections' });
    await byRole(app, 'tree', 'Collections');
  }
  const a = median(anchor);
  const line = (label, xs) => console.log(`${label.padEnd(34)} median ${median(xs).toFixed(1)} ms  ratio ${(median(xs) / a).toFixed(2)}x anchor`);
  console.log(`runs ${RUNS}; anchor (1,000 plain rows painted) median ${a.toFixed(1)} ms`);
  line('open the view (1,000 environments)', open);
  line('search "prod" to paint', search);
  const perThousand = (pssWith - pssBefore) / 5;
  console.log(`web process PSS ${pssBefore.toFixed(1)} → ${pssWith.toFixed(1)} MiB with 1,000 environments (5,000 variables) and the view open: ${perThousand.toFixed(2)} MiB per 1,000 variables (budget ≤ 5)`);
} finally {
  await app.dispose();
}
