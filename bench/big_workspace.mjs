// The big workspace the window benchmarks share: 100 collections × 10 folders × 10 requests
// (10,000 requests), every folder expanded, put straight into the page's store.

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
