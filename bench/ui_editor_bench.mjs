// Keystroke to paint in the URL bar and in the body editor of a request tab holding a 1 MiB JSON
// body, against a bare CodeMirror editor (the anchor) put on the same page in the same run; plus the
// longest main-thread stall while typing (largest gap between animation frames).
// Run: bench/ui_editor_bench.sh [build-dir] [keys]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { KEY, Tolvek, byRole, click, pressInPage, sleep } from '../tests/e2e/lib/app.mjs';

const KEYS = Number(process.argv[2] ?? 60);
const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '..', 'ui');

// The anchor: a bare CodeMirror bundle built from the same pinned packages.
const { build } = await import(join(ui, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
const out = await build({
  configFile: false,
  logLevel: 'silent',
  root: ui,
  resolve: { alias: [{ find: /^(@codemirror\/.*)$/, replacement: `${ui}/node_modules/$1` }] },
  build: { write: false, minify: true, lib: { entry: join(here, 'ui_editor_anchor_entry.js'), formats: ['iife'], name: 'bareEditor', fileName: () => 'anchor.js' } },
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

function oneMiBJson() {
  const items = [];
  let size = 2;
  for (let i = 0; size < 1024 * 1024; i++) {
    const item = `{"id":${i},"name":"item {{host}} ${i}","tags":["a","b"],"price":${i}.50}`;
    items.push(item);
    size += item.length + 1;
  }
  return '[' + items.join(',\n') + ']';
}

const app = await Tolvek.start();
try {
  await app.open();
  await click(app, await byRole(app, 'button', 'New Request'));
  await byRole(app, 'textbox', 'URL');
  const tabId = (await app.state('tabs')).activeTabId;
  const body = oneMiBJson();
  await app.dispatch({ type: 'tabs/setRequestBodyType', payload: { tabId, type: 'raw' } });
  await app.dispatch({ type: 'tabs/setRawBodySubType', payload: { tabId, subType: 'json' } });
  await app.dispatch({ type: 'tabs/updateRequestBody', payload: { tabId, content: body } });
  await app.dispatch({ type: 'tabs/updateRequestUrl', payload: { tabId, url: 'https://{{host}}/api/v1/items?' + 'q=1&'.repeat(40) } });
  await app.dispatch({ type: 'tabs/setRequestActiveSubTab', payload: { tabId, subTab: 'body' } });
  await byRole(app, 'textbox', 'Request body');

  // The anchor editors on the same page, with the same texts.
  await app.exec((code, doc, url) => {
    (0, eval)(code);
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;right:8px;bottom:8px;width:420px;height:260px;z-index:99999;background:#222;color:#eee;font:12px monospace;overflow:hidden;display:flex;flex-direction:column';
    const a = document.createElement('div');
    const b = document.createElement('div');
    b.style.cssText = 'flex:1;min-height:0;overflow:auto';
    box.append(a, b);
    document.body.append(box);
    window.__bareEditor(a, url, false);
    const v = window.__bareEditor(b, doc, true);
    v.scrollDOM.style.height = '100%';
    return true;
  }, anchorCode, body, 'https://127.0.0.1/api/v1/items?' + 'q=1&'.repeat(40));

  // Per keystroke: keydown → the first task after the next frame (the frame is painted by then).
  await app.exec(() => {
    window.__lat = [];
    window.__gaps = [];
    document.addEventListener(
      'keydown',
      (e) => {
        const now = performance.now();
        const t0 = Math.abs(e.timeStamp - now) < 1000 ? Math.min(e.timeStamp, now) : now;
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => window.__lat.push(performance.now() - t0);
          ch.port2.postMessage(0);
        });
      },
      true,
    );
    let last = performance.now();
    const loop = (t) => {
      if (window.__measureGaps) window.__gaps.push(t - last);
      last = t;
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
    return true;
  });

  async function measure(label, selector) {
    await app.exec((sel) => {
      document.querySelector(sel).focus();
      return true;
    }, selector);
    await pressInPage(app, KEY.Control, '\uE010');
    await sleep(300);
    await app.exec(() => {
      window.__lat = [];
      window.__gaps = [];
      window.__measureGaps = true;
      return true;
    });
    const actions = [];
    for (let i = 0; i < KEYS; i++) {
      const ch = 'abcdefghij'[i % 10];
      actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch }, { type: 'pause', duration: 40 });
    }
    await app.wd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await app.wd('DELETE', '/actions');
    await sleep(300);
    const { lat, gaps } = await app.exec(() => {
      window.__measureGaps = false;
      return { lat: window.__lat, gaps: window.__gaps };
    });
    return { label, n: lat.length, median: median(lat), p95: p95(lat), longestGap: Math.max(...gaps) };
  }

  const rows = [];
  rows.push(await measure('URL bar (Tolvek)', '.variable-field-url .cm-content'));
  rows.push(await measure('URL (bare CodeMirror)', '[aria-label="Bare URL"]'));
  rows.push(await measure('Body 1 MiB (Tolvek)', '.re-raw-editor .cm-content'));
  rows.push(await measure('Body 1 MiB (bare CodeMirror)', '[aria-label="Bare body"]'));
  // The store write one URL keystroke makes, with the renders it triggers (same tab, same body).
  const storeWrite = await app.exec((id) => {
    const store = window.__e2e.store();
    const times = [];
    let url = store.getState().tabs.tabsById[id].request.url;
    for (let i = 0; i < 40; i++) {
      url += 'k';
      const t = performance.now();
      store.dispatch({ type: 'tabs/updateRequestUrl', payload: { tabId: id, url } });
      times.push(performance.now() - t);
    }
    return times;
  }, tabId);
  const check = await app.state('tabs');
  const typed = check.tabsById[tabId].request;
  if (!typed.url.endsWith('j') || !typed.body.content.endsWith('j]') && !typed.body.content.includes('abcdefghij')) {
    console.log('warning: typed text did not reach the store as expected');
  }
  console.log(`keystroke to paint, ${KEYS} keys per editor (ms)`);
  for (const r of rows) {
    console.log(`${r.label.padEnd(32)} n=${String(r.n).padStart(3)}  median ${r.median.toFixed(2).padStart(6)}  p95 ${r.p95.toFixed(2).padStart(6)}  longest frame gap ${r.longestGap.toFixed(1)}`);
  }
  console.log(`store write of one URL keystroke (dispatch + renders): median ${median(storeWrite).toFixed(2)} ms, max ${Math.max(...storeWrite).toFixed(2)} ms`);
  console.log(`ratio URL bar / bare: ${(rows[0].median / rows[1].median).toFixed(2)}   body / bare: ${(rows[2].median / rows[3].median).toFixed(2)}`);
} finally {
  await app.dispose();
}
