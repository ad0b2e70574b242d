// The vault screen with 1,000 secrets in the real window: time from opening it to the painted table,
// and a filter keystroke to paint. Anchor in the same run: the same screen with no secrets.
// Run: bench/ui_vault_window_bench.sh [build-dir] [runs]
import { Tolvek, waitFor } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

const app = await Tolvek.start();
try {
  await app.open();
  await waitFor(() => app.exec(() => !!document.querySelector('[role="tree"][aria-label="Collections"]')), { message: 'the tree' });

  const seed = (n) =>
    app.exec((count) => {
      const store = window.__e2e.store();
      store.dispatch({ type: 'vault/setupVault', payload: { vaultKeyHash: null, vaultKeyStored: false } });
      const now = new Date().toISOString();
      store.dispatch({
        type: 'vault/replaceVaultSecrets',
        payload: Array.from({ length: count }, (_, i) => ({ id: `s${i}`, key: `secret-name-${i}`, enabled: true, allowedDomains: i % 3 ? '' : '*.example.com', createdAt: now })),
      });
    }, n);

  // Opens the vault from the status bar and answers ms until the frame after the table (or its empty text) is there.
  const open = () =>
    app.evalAsync(
      () =>
        new Promise((resolve) => {
          const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Vault');
          const t0 = performance.now();
          button.click();
          const check = () => {
            const page = document.querySelector('section[aria-label="Local Vault"]');
            const ready = page && (page.querySelector('.vault-rows [role="row"]') || page.querySelector('.vault-empty'));
            if (ready) requestAnimationFrame(() => resolve(performance.now() - t0));
            else requestAnimationFrame(check);
          };
          check();
        }),
    );
  const close = () =>
    app.exec(() => {
      const store = window.__e2e.store();
      store.dispatch({ type: 'modals/closeModal' });
    });

  // One keystroke in the filter: ms from the input event to the next paint.
  const filterKey = (text) =>
    app.evalAsync(
      (t) =>
        new Promise((resolve) => {
          const input = document.querySelector('input[aria-label="Filter secrets"]');
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          const t0 = performance.now();
          setter.call(input, t);
          input.dispatchEvent(new Event('input', { bubbles: true }));
          const sync = performance.now() - t0;
          requestAnimationFrame(() => setTimeout(() => resolve({ paint: performance.now() - t0, sync }), 0));
        }),
      text,
    );

  const results = { empty: [], full: [], key: [], sync: [], anchorKey: [] };
  for (let r = 0; r < RUNS; r++) {
    for (const [name, n] of [['empty', 0], ['full', 1000]]) {
      await close();
      await app.exec(() => new Promise((r2) => setTimeout(r2, 50)));
      await seed(n);
      // Leave the vault tab so that opening it mounts the screen again.
      await app.exec(() => {
        const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => /Vault/.test(t.getAttribute('aria-label') || ''));
        tab?.parentElement?.querySelector('.tab-close')?.click();
      });
      await app.exec(() => new Promise((r2) => setTimeout(r2, 100)));
      results[name].push(await open());
    }
    for (const t of ['s', 'se', 'sec', 'secret-name-9', 'secret-name-99', '']) {
      const k = await filterKey(t);
      results.key.push(k.paint);
      results.sync.push(k.sync);
    }
    // Anchor of the keystroke: a plain input with no listener, painted the same way.
    results.anchorKey.push(
      await app.evalAsync(
        () =>
          new Promise((resolve) => {
            const input = document.createElement('input');
            document.body.appendChild(input);
            const t0 = performance.now();
            input.value = 'x';
            input.dispatchEvent(new Event('input', { bubbles: true }));
            requestAnimationFrame(() => setTimeout(() => (input.remove(), resolve(performance.now() - t0)), 0));
          }),
      ),
    );
  }
  console.log(`vault screen, no secrets (anchor): median ${median(results.empty).toFixed(1)} ms`);
  console.log(`vault screen, 1,000 secrets: median ${median(results.full).toFixed(1)} ms, ratio ${(median(results.full) / median(results.empty)).toFixed(2)} (target <= 150 ms)`);
  console.log(`filter keystroke to paint, 1,000 secrets: median ${median(results.key).toFixed(1)} ms (render ${median(results.sync).toFixed(1)} ms; a bare input to paint ${median(results.anchorKey).toFixed(1)} ms, anchor) (target <= 16.7 ms)`);
} finally {
  await app.dispose();
}
