// The main window on a real X display: menu accelerators, window state, closing
// "main" (which ends the process) and the close flush of pending saves (F1).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Tolvek, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

describe('menu accelerators and window state', () => {
  let app;
  before(async () => {
    app = await Tolvek.start();
    await app.open();
  });
  after(async () => {
    await app?.dispose();
  });

  test('the window at start passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'window at start');
  });

  const accelerators = [
    ['ctrl+w', 'menu:close-tab'],
    ['ctrl+t', 'menu:new-request'],
    ['ctrl+comma', 'menu:open-settings'],
    ['ctrl+shift+n', 'menu:new-collection'],
    ['ctrl+o', 'menu:import'],
    ['ctrl+equal', 'menu:zoom-in'],
    ['ctrl+0', 'menu:reset-zoom'],
    ['ctrl+minus', 'menu:zoom-out'],
    ['ctrl+b', 'menu:toggle-sidebar'],
    ['ctrl+shift+c', 'menu:toggle-console'],
  ];
  for (const [combo, event] of accelerators) {
    test(`${combo} emits "${event}" with a null payload`, async () => {
      await app.subscribe(event);
      await app.clearEvents(event);
      await app.keys(combo);
      assert.deepEqual(await app.waitForEvents(event, 1), [null]);
      assert.ok(app.running, 'the window stays open');
    });
  }

  test('F11 toggles full screen and back', async () => {
    await app.keys('F11');
    await app.waitForWindowState((s) => s.has('FULLSCREEN'), 'full screen');
    await app.keys('F11');
    await app.waitForWindowState((s) => !s.has('FULLSCREEN'), 'full screen to end');
  });

  test('toggle_maximize maximises and restores', async () => {
    assert.equal((await app.windowState()).has('MAXIMIZED_VERT'), false);
    assert.deepEqual(await app.call('toggleMaximize'), { ok: true, value: null });
    await app.waitForWindowState((s) => s.has('MAXIMIZED_VERT') && s.has('MAXIMIZED_HORZ'), 'maximised');
    assert.deepEqual(await app.call('toggleMaximize'), { ok: true, value: null });
    await app.waitForWindowState((s) => !s.has('MAXIMIZED_VERT') && !s.has('MAXIMIZED_HORZ'), 'restored');
  });

  test('minimize_window iconifies the window', async () => {
    assert.deepEqual(await app.call('minimizeWindow'), { ok: true, value: null });
    await app.waitForWindowState((s) => s.has('HIDDEN') || s.has('ICONIC'), 'minimised');
    await app.activate();
    await app.waitForWindowState((s) => !s.has('HIDDEN') && !s.has('ICONIC'), 'shown again');
  });
});

describe('closing "main" ends the process', () => {
  const ways = [
    ['ctrl+shift+w', (app) => app.keys('ctrl+shift+w')],
    ['close_window', (app) => app.exec(() => void window.desktopAPI.closeWindow())],
  ];
  for (const [name, close] of ways) {
    test(name, async () => {
      const app = await Tolvek.start();
      try {
        await app.open({ waitForStore: false });
        await app.window();
        await close(app);
        await app.waitForExit();
      } finally {
        await app.dispose();
      }
    });
  }

  test('a close flush that never settles still lets the window close', async () => {
    const app = await Tolvek.start();
    try {
      await app.open();
      await app.exec(() => {
        window.__tolvekBeforeClose = () => new Promise(() => {});
      });
      await app.keys('ctrl+shift+w');
      await app.waitForExit();
    } finally {
      await app.dispose();
    }
  });
});

describe('F1: pending saves are written before the window closes', () => {
  let app;
  before(async () => {
    app = await Tolvek.start();
    await app.open();
  });
  after(async () => {
    await app?.dispose();
  });

  test('a slow flush and an edit still inside its debounce both survive a restart', async () => {
    // An extra flush step that takes its time before writing: the window must wait for it.
    await app.exec(() => {
      const original = window.__tolvekBeforeClose;
      window.__tolvekBeforeClose = async () => {
        await new Promise((r) => setTimeout(r, 600));
        await new Promise((resolve, reject) => {
          const r = indexedDB.open('e2e-close-flush-marker', 1);
          r.onupgradeneeded = () => r.result.createObjectStore('marks', { keyPath: 'id' });
          r.onsuccess = () => {
            const tx = r.result.transaction('marks', 'readwrite');
            tx.objectStore('marks').put({ id: 'closed', at: Date.now() });
            tx.oncomplete = () => {
              r.result.close();
              resolve();
            };
            tx.onerror = () => reject(tx.error);
          };
          r.onerror = () => reject(r.error);
        });
        await original();
      };
    });
    // The rename waits in the 500 ms debounce; the close is asked for at once.
    await app.exec(() => {
      window.__e2e.store().dispatch({
        type: 'collections/renameCollection',
        payload: { id: 'default-collection', name: 'Renamed just before closing' },
      });
      void window.desktopAPI.closeWindow();
    });
    await app.waitForExit();
    await app.restart({ flush: false });
    // Without the wait the marker's database would not even exist.
    const marks = await app.idbAll('marks', 'e2e-close-flush-marker').catch(() => []);
    assert.deepEqual(marks.map((m) => m.id), ['closed'], 'the slow flush step finished before the process ended');
    const stored = await app.idbAll('collections');
    assert.deepEqual(stored.map((c) => c.name), ['Renamed just before closing']);
    const state = await app.state('collections');
    assert.deepEqual(state.collections.map((c) => c.name), ['Renamed just before closing']);
  });
});
