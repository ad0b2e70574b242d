// GraphQL screens with a large public schema (GitHub's, about 5 MB of introspection JSON) served from
// loopback:
//  - "Fetch Schema" click to the status line saying the schema is loaded, against graphql-js's
//    buildClientSchema of the same text run alone on the same page (the anchor, target ratio <= 1.5);
//  - Explorer and Docs open to paint (target <= 100 ms) and the p95 frame while scrolling (<= 16 ms);
//  - 10,000 subscription `next` messages at about 1,000/s: the longest frame gap (<= 50 ms) and the
//    growth of the web process's memory per 1,000 messages (<= 2 MiB).
// Run: bench/ui_graphql_bench.sh [build-dir] [runs]
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Tolvek, byRole, click, processTree, sleep, typeInto, waitFor } from '../tests/e2e/lib/app.mjs';
import { startGraphQLServers } from '../tests/e2e/lib/graphqlServers.mjs';

const RUNS = Number(process.argv[2] ?? 5);
// GRAPHQL_BENCH_ONLY=subscription skips the schema parts.
const ONLY = process.env.GRAPHQL_BENCH_ONLY ?? '';
const MESSAGES = 10_000;
const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', 'ui');
const ACTIVE = '[data-tab-view]:not([hidden])';

const { build } = await import(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
const out = await build({
  configFile: false,
  logLevel: 'silent',
  root: ui,
  resolve: { alias: [{ find: /^graphql$/, replacement: `${ui}/node_modules/graphql/index.mjs` }] },
  build: { write: false, minify: true, lib: { entry: join(here, 'ui_graphql_anchor_entry.js'), formats: ['iife'], name: 'bareGraphQL', fileName: () => 'anchor.js' } },
});
const anchorCode = (Array.isArray(out) ? out[0] : out).output[0].code;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};
const p95 = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)] : NaN;
};

const schemaText = readFileSync(join(here, '..', 'tests', 'peers', 'node_modules', '@octokit', 'graphql-schema', 'schema.json'), 'utf8');
const answer = `{"data":${schemaText}}`;
const servers = await startGraphQLServers({ files: { '/big': { type: 'application/json', body: answer } }, tickMs: 1 });

/** Resident memory of the web process(es) of the app, in KiB. */
function webRssKiB(app) {
  let total = 0;
  for (const pid of processTree(app.pid)) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!/WebKitWebProcess/.test(cmd)) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      /* gone */
    }
  }
  return total;
}

const app = await Tolvek.start();
try {
  await app.open();
  await byRole(app, 'tree', 'Collections');
  await app.exec((code) => {
    (0, eval)(code);
  }, anchorCode);

  const newTab = async (url) => {
    const before = (await app.state('tabs')).activeTabId;
    await click(app, await byRole(app, 'button', 'New'));
    await click(app, await byRole(app, 'menuitem', 'GraphQL'));
    const id = await waitFor(async () => {
      const now = (await app.state('tabs')).activeTabId;
      return now && now !== before ? now : null;
    });
    await byRole(app, 'tablist', 'GraphQL sections', { within: ACTIVE });
    const field = await byRole(app, 'textbox', 'URL', { within: ACTIVE });
    await click(app, field);
    await typeInto(app, field, url);
    await waitFor(async () => (await app.state('tabs')).tabsById[id].request.url === url);
    return id;
  };

  const results = { load: [], anchor: [], transfer: [], explorer: [], docs: [], scrollDocs: [], scrollExplorer: [], scrollAnchor: [] };
  const tabId = await newTab(`http://127.0.0.1:${servers.staticPort}/big`);
  await sleep(300);
  for (let r = 0; r < (ONLY === 'subscription' ? 0 : RUNS); r++) {
    results.anchor.push(
      await app.exec((text) => {
        const t0 = performance.now();
        window.__bareBuildClientSchema(text);
        return performance.now() - t0;
      }, answer),
    );
    // The engine and bridge alone: the same request, answer handed to the page, nothing built.
    results.transfer.push(
      await app.evalAsync(
        (url) =>
          new Promise((resolve) => {
            const t0 = performance.now();
            window.desktopAPI
              .sendRequest({ method: 'POST', url, headers: { 'Content-Type': 'application/json' }, body: '{}', requestId: 'bench-' + Date.now(), followRedirects: true, maxRedirects: 5, sslVerificationEnabled: true })
              .then(() => resolve(performance.now() - t0));
          }),
        `http://127.0.0.1:${servers.staticPort}/big`,
      ),
    );
    results.load.push(
      await app.evalAsync(
        () =>
          new Promise((resolve) => {
            const root = document.querySelector('[data-tab-view]:not([hidden])');
            const button = [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Fetch Schema');
            const status = root.querySelector('[aria-label="Schema status"]');
            const t0 = performance.now();
            button.click();
            const check = () => {
              if (status.textContent === 'Schema loaded — autocomplete active' && button.textContent.trim() === 'Fetch Schema') resolve(performance.now() - t0);
              else if (status.textContent !== 'Fetching schema…' && status.textContent !== 'Schema loaded — autocomplete active') resolve(-1);
              else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
      ),
    );
  }

  // Opening a panel: ms from the click to the frame after its rows are there.
  const openTimed = (buttonText, role, selector) =>
    app.evalAsync(
      (text, r, sel) =>
        new Promise((resolve) => {
          const root = document.querySelector('[data-tab-view]:not([hidden])');
          const button = [...root.querySelectorAll(r === 'tab' ? '[role="tab"]' : 'button')].find((b) => b.textContent.trim() === text);
          const t0 = performance.now();
          button.click();
          const check = () => {
            if (root.querySelector(sel)) requestAnimationFrame(() => resolve(performance.now() - t0));
            else requestAnimationFrame(check);
          };
          check();
        }),
      buttonText,
      role,
      selector,
    );
  // Scrolls a list by a fixed step per frame for 2 s and answers the frame gaps.
  const scrollFrames = (sel) =>
    app.evalAsync(
      (s) =>
        new Promise((resolve) => {
          const el = s.startsWith('#') ? document.querySelector(s) : document.querySelector('[data-tab-view]:not([hidden]) ' + s);
          el.scrollTop = 0;
          const gaps = [];
          let last = performance.now();
          const end = last + 2000;
          const step = () => {
            const now = performance.now();
            gaps.push(now - last);
            last = now;
            if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) el.scrollTop = 0;
            else el.scrollTop += 40;
            if (now < end) requestAnimationFrame(step);
            else resolve(gaps.slice(2));
          };
          requestAnimationFrame(step);
        }),
      sel,
    );
  // The anchor of scrolling: a static list of 2,000 plain rows over the page, scrolled the same way.
  await app.exec(() => {
    const box = document.createElement('div');
    box.id = 'bench-anchor';
    box.style.cssText = 'position:fixed;left:360px;top:240px;width:600px;height:400px;overflow:auto;z-index:99999;background:#222;color:#eee;font:12px monospace';
    box.innerHTML = Array.from({ length: 2000 }, (_, i) => `<div style="height:22px">row ${i} <span>String</span></div>`).join('');
    box.hidden = true;
    document.body.append(box);
  });
  const scrollAnchor = async () => {
    await app.exec(() => (document.getElementById('bench-anchor').hidden = false));
    const gaps = await scrollFrames('#bench-anchor');
    await app.exec(() => (document.getElementById('bench-anchor').hidden = true));
    return gaps;
  };

  // The anchor of opening: a click that only shows an element already in the page, to the frame after.
  results.openAnchor = [];
  const openAnchor = () =>
    app.evalAsync(
      () =>
        new Promise((resolve) => {
          const box = document.getElementById('bench-anchor');
          const b = document.createElement('button');
          document.body.append(b);
          b.onclick = () => (box.hidden = false);
          const t0 = performance.now();
          b.click();
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              box.hidden = true;
              b.remove();
              resolve(performance.now() - t0);
            }),
          );
        }),
    );
  for (let r = 0; r < (ONLY === 'subscription' ? 0 : RUNS); r++) {
    results.openAnchor.push(await openAnchor());
    results.explorer.push(await openTimed('Explorer', 'button', '.gql-ex-list .vlist-row'));
    results.scrollExplorer.push(...(await scrollFrames('.gql-ex-list')));
    await app.exec(() => [...document.querySelectorAll('[data-tab-view]:not([hidden]) button')].find((b) => b.textContent.trim() === 'Explorer').click());
    results.docs.push(await openTimed('Docs', 'tab', '.gql-doc-root .vlist-row'));
    results.scrollDocs.push(...(await scrollFrames('.gql-doc-root')));
    results.scrollAnchor.push(...(await scrollAnchor()));
    await app.exec(() => [...document.querySelectorAll('[data-tab-view]:not([hidden]) [role="tab"]')].find((b) => b.textContent.trim() === 'Query').click());
    await sleep(100);
  }

  // Frame gaps while something runs, and the web process's memory growth.
  const startGaps = () =>
    app.exec(() => {
      window.__gaps = [];
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        window.__gaps.push(now - last);
        last = now;
        if (window.__gapsOn) requestAnimationFrame(tick);
      };
      window.__gapsOn = true;
      requestAnimationFrame(tick);
    });
  const stopGaps = () =>
    app.exec(() => {
      window.__gapsOn = false;
      return window.__gaps.slice(1);
    });

  // Anchor: the same 10,000 messages through the bridge alone, to a listener that only counts them.
  await sleep(500);
  const anchorRss0 = webRssKiB(app);
  await startGaps();
  const a0 = Date.now();
  await app.evalAsync(
    (url, n) =>
      new Promise((resolve) => {
        let seen = 0;
        const off = window.desktopAPI.onGraphQLSubscriptionMessage((m) => {
          if (m.requestId !== 'bench-anchor') return;
          if (++seen === n) {
            off();
            resolve(seen);
          }
        });
        window.desktopAPI.graphqlSubscribe({ requestId: 'bench-anchor', url, query: `subscription { ticks(n: ${n}) }` });
      }),
    `ws://127.0.0.1:${servers.wsPort}/graphql`,
    MESSAGES,
  );
  const anchorSeconds = (Date.now() - a0) / 1000;
  const anchorGaps = await stopGaps();
  await sleep(500);
  const anchorPerThousand = (webRssKiB(app) - anchorRss0) / 1024 / (MESSAGES / 1000);

  // Subscription: 10,000 messages.
  const sub = await newTab(`http://127.0.0.1:${servers.wsPort}/graphql`);
  await app.dispatch({ type: 'tabs/updateGraphQLQuery', payload: { tabId: sub, query: `subscription { ticks(n: ${MESSAGES}) }` } });
  await byRole(app, 'button', 'Subscribe', { within: ACTIVE });
  await sleep(500);
  const rssBefore = webRssKiB(app);
  await startGaps();
  const t0 = Date.now();
  await click(app, await byRole(app, 'button', 'Subscribe', { within: ACTIVE }));
  await waitFor(async () => (await app.exec((s) => document.querySelector(s + ' .gql-sub-count')?.textContent, ACTIVE)) === `${MESSAGES} messages`, {
    timeout: 120_000,
    interval: 200,
    message: 'all subscription messages',
  });
  const seconds = (Date.now() - t0) / 1000;
  const gaps = await stopGaps();
  await sleep(500);
  const rssAfter = webRssKiB(app);
  const perThousandMiB = (rssAfter - rssBefore) / 1024 / (MESSAGES / 1000);

  const loadMed = median(results.load);
  const anchorMed = median(results.anchor);
  console.log(`buildClientSchema of the same JSON alone (anchor): median ${anchorMed.toFixed(1)} ms`);
  console.log(`Fetch Schema to "Schema loaded": median ${loadMed.toFixed(1)} ms, ratio ${(loadMed / anchorMed).toFixed(2)} (target <= 1.5); the same answer through engine and bridge alone: median ${median(results.transfer).toFixed(1)} ms`);
  console.log(`Explorer open: median ${median(results.explorer).toFixed(1)} ms (target <= 100 ms); scrolling p95 frame ${p95(results.scrollExplorer).toFixed(1)} ms (target <= 16 ms)`);
  console.log(`Docs open: median ${median(results.docs).toFixed(1)} ms (target <= 100 ms); scrolling p95 frame ${p95(results.scrollDocs).toFixed(1)} ms (target <= 16 ms)`);
  console.log(`showing a static element, click to the frame after (anchor of opening): median ${median(results.openAnchor).toFixed(1)} ms`);
  console.log(`scrolling a static list of 2,000 plain rows (anchor): p95 frame ${p95(results.scrollAnchor).toFixed(1)} ms`);
  console.log(
    `bridge alone, ${MESSAGES} messages to a counting listener (anchor) in ${anchorSeconds.toFixed(1)} s: longest frame gap ${Math.max(...anchorGaps).toFixed(1)} ms, median ${median(anchorGaps).toFixed(1)} ms; memory growth ${anchorPerThousand.toFixed(2)} MiB per 1,000`,
  );
  console.log(
    `subscription, ${MESSAGES} messages in ${seconds.toFixed(1)} s (${(MESSAGES / seconds).toFixed(0)}/s): longest frame gap ${Math.max(...gaps).toFixed(1)} ms, median ${median(gaps).toFixed(1)} ms (target <= 50 ms); ` +
      `web process memory growth ${perThousandMiB.toFixed(2)} MiB per 1,000 messages (target <= 2 MiB)`,
  );
} finally {
  await app.dispose();
  await servers.close();
}
