// The big workspace the window benchmarks share: 100 collections × 10 folders × 10 requests
// (10,000 requests), every folder expanded, put straight into the page's store; and the scroll run
// that measures its tree's frames.

/** Replaces the workspace in the page with the big one; with `persist`, also writes it to the database. */
export async function seedBigWorkspace(app, { persist = false } = {}) {
  await app.evalAsync(async (persist) => {
    const store = window.__e2e.store();
    const collections = [];
    const open = {};
    const req = (id, name) => ({ id, name, method: 'GET', url: `https://api.example.com/${id}`, params: [], headers: [], body: { type: 'none' }, requestType: 'rest' });
    for (let c = 0; c < 100; c++) {
      const folders = [];
      for (let f = 0; f < 10; f++) {
        const id = `bf-${c}-${f}`;
        open[id] = true;
        const requests = [];
        for (let r = 0; r < 10; r++) requests.push(req(`br-${c}-${f}-${r}`, `Request ${c}.${f}.${r}`));
        folders.push({ id, name: `Folder ${f}`, folders: [], requests });
      }
      collections.push({ id: `bc-${c}`, name: `Collection ${String(c).padStart(2, '0')}`, workspaceId: 'ws-default', requests: [], folders });
    }
    store.dispatch({ type: 'collections/replaceCollectionsState', payload: { collections } });
    store.dispatch({ type: 'settings/setSidebarOpenSections', payload: { history: true, ...open } });
    if (persist) await window.__tolvekBeforeClose();
  }, persist);
}

/** Scrolls a scroller by a fixed step per frame for `ms`; the frame gaps and, given a row selector, the most rows in the page. */
export function scrollRun(app, selector, ms, step, rowSelector) {
  return app.evalAsync(
    (sel, dur, px, rowSel) =>
      new Promise((resolve) => {
        const el = document.querySelector(sel);
        el.scrollTop = 0;
        const gaps = [];
        let maxRows = 0;
        let last = 0;
        let start = 0;
        const frame = (t) => {
          if (!start) start = last = t;
          else {
            gaps.push(t - last);
            last = t;
          }
          if (rowSel) maxRows = Math.max(maxRows, el.querySelectorAll(rowSel).length);
          if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) el.scrollTop = 0;
          else el.scrollTop += px;
          if (t - start < dur) requestAnimationFrame(frame);
          else resolve({ gaps, maxRows, height: el.clientHeight });
        };
        requestAnimationFrame(frame);
      }),
    selector,
    ms,
    step,
    rowSelector,
  );
}
