// Themes and the settings dialog in the real window, timed in the page (medians of RUNS):
//  - theme switch to paint: the setting changed through the store until the frame after it has
//    been drawn, against the same path for a class that no rule matches (the anchor: the cost of
//    a frame with a style pass and nothing to restyle); once with the dialog closed and once by
//    clicking a theme preview in the open dialog;
//  - opening Settings: the modal flag set until the frame showing the dialog has been drawn,
//    against opening the About dialog the same way (a small dialog of the same shell);
//  - the longest gap between frames while each of these runs (the longest main-thread task
//    plus one frame).
// Run: bench/ui_settings_bench.sh [build-dir] [runs]
import { Tolvek } from '../tests/e2e/lib/app.mjs';

const RUNS = Number(process.argv[2] ?? 10);

const app = await Tolvek.start();
try {
  await app.open();
  await app.wd('POST', '/timeouts', { script: 600_000 });
  const r = await app.evalAsync(async (runs) => {
    const store = window.__e2e.store();
    const root = document.documentElement;
    const median = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      const m = s.length >> 1;
      return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
    };
    // Resolves after the next frame has been drawn: a message posted from a frame callback is
    // delivered once that frame is done.
    const afterPaint = () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => resolve(performance.now());
          ch.port2.postMessage(0);
        }),
      );
    const frameGaps = () => {
      let on = true;
      let last = performance.now();
      let max = 0;
      const loop = () => {
        const now = performance.now();
        max = Math.max(max, now - last);
        last = now;
        if (on) requestAnimationFrame(loop);
      };
      requestAnimationFrame(loop);
      return () => {
        on = false;
        return max;
      };
    };
    const settle = async () => {
      await afterPaint();
      await new Promise((r) => setTimeout(r, 30));
      await afterPaint();
    };
    const waitFor = async (pred) => {
      for (let i = 0; i < 2000 && !pred(); i++) await new Promise((r) => setTimeout(r, 1));
      if (!pred()) throw new Error('timed out');
    };
    const dialogOpen = (name) => !!document.querySelector(`[role="dialog"][aria-label="${name}"]`);
    const setTheme = (t) => store.dispatch({ type: 'settings/setTheme', payload: t });
    const cycle = ['dracula', 'github-light', 'nord', 'light', 'tokyo-night', 'solarized-light', 'dark', 'rose-pine-dawn'];

    async function measure(n, action, reset) {
      const times = [];
      const gaps = [];
      for (let i = 0; i < n; i++) {
        if (reset) await reset(i);
        await settle();
        const stop = frameGaps();
        const t0 = performance.now();
        await action(i);
        const t1 = await afterPaint();
        times.push(t1 - t0);
        await afterPaint();
        gaps.push(stop());
      }
      return { median: median(times), max: Math.max(...times), gap: Math.max(...gaps) };
    }

    setTheme('dark');
    await settle();
    const out = {};
    out.switchClosed = await measure(runs, (i) => setTheme(cycle[i % cycle.length]));
    out.noopClass = await measure(runs, () => root.classList.toggle('bench-no-rule'));

    // Opening: the first open fetches the dialog's chunk; later ones are what a user meets.
    const open = async (flagOn, flagOff, name) => {
      flagOn();
      await waitFor(() => dialogOpen(name));
      return { off: flagOff };
    };
    const t0 = performance.now();
    await open(() => store.dispatch({ type: 'modals/openModal', payload: 'settings' }), null, 'Settings');
    const firstOpen = (await afterPaint()) - t0;
    store.dispatch({ type: 'modals/closeModal', payload: 'settings' });
    await waitFor(() => !dialogOpen('Settings'));
    const closeSettings = async () => {
      store.dispatch({ type: 'modals/closeModal', payload: 'settings' });
      await waitFor(() => !dialogOpen('Settings'));
    };
    out.openSettings = await measure(
      runs,
      async () => {
        store.dispatch({ type: 'modals/openModal', payload: 'settings' });
        await waitFor(() => dialogOpen('Settings'));
      },
      closeSettings,
    );
    out.openSettings.first = firstOpen;

    // The switch by clicking previews in the open dialog's Themes section.
    await closeSettings();
    store.dispatch({ type: 'modals/openModal', payload: 'settings' });
    await waitFor(() => dialogOpen('Settings'));
    const themesNav = [...document.querySelectorAll('.settings-nav button')].find((b) => b.textContent === 'Themes');
    themesNav.click();
    await settle();
    const pick = (i) => {
      const want = i % 2 ? 'Dark' : 'Light';
      const mode = [...document.querySelectorAll('[role="group"][aria-label="Appearance"] button')].find((b) => b.textContent === want);
      mode.click();
    };
    out.switchInDialog = await measure(runs, (i) => {
      // Alternate between the modes, then a preview of that mode, so that each run changes the theme.
      pick(i);
    });
    const syncParts = [];
    const previewRuns = await measure(runs, (i) => {
      const grid = document.querySelector('.theme-grid');
      const buttons = grid ? [...grid.querySelectorAll('button')] : [];
      const t = performance.now();
      buttons[(i % (buttons.length - 1)) + 1].click();
      syncParts.push(performance.now() - t);
    });
    out.previewClick = previewRuns;
    out.previewSync = median(syncParts);
    // The same switches without the dialog's own re-render: through the store, dialog open.
    out.switchDialogOpen = await measure(runs, (i) => setTheme(cycle[i % cycle.length]));
    store.dispatch({ type: 'modals/closeModal', payload: 'settings' });
    await waitFor(() => !dialogOpen('Settings'));

    // Anchor for opening: the About dialog, raised as the page menu's window event.
    window.dispatchEvent(new Event('__menu:about'));
    let aboutWorks = true;
    try {
      await waitFor(() => dialogOpen('About Tolvek'));
    } catch {
      aboutWorks = false;
    }
    const closeAbout = async () => {
      document.querySelector('[role="dialog"][aria-label="About Tolvek"]')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await waitFor(() => !dialogOpen('About Tolvek'));
    };
    if (aboutWorks) {
      await closeAbout();
      out.openAbout = await measure(
        runs,
        async () => {
          window.dispatchEvent(new Event('__menu:about'));
          await waitFor(() => dialogOpen('About Tolvek'));
        },
        async (i) => {
          if (i > 0) await closeAbout();
        },
      );
      await closeAbout();
    }
    setTheme('dark');
    return out;
  }, RUNS);

  const f = (ms) => `${ms.toFixed(1)} ms`;
  const line = (label, value, anchor) =>
    console.log(`${label.padEnd(52)} ${f(value).padStart(9)} ${anchor ? f(anchor).padStart(9) : '        -'} ${anchor ? `${(value / anchor).toFixed(2)}x`.padStart(7) : ''}`);
  console.log(`themes and the settings dialog, medians of ${RUNS}         Tolvek    anchor   ratio`);
  line('theme switch to paint (store) / no-rule class toggle', r.switchClosed.median, r.noopClass.median);
  line('theme switch, Appearance button in the dialog', r.switchInDialog.median, r.noopClass.median);
  line('theme switch, preview click in the dialog', r.previewClick.median, r.noopClass.median);
  line('  of which the click handler (render and commit)', r.previewSync, null);
  line('theme switch (store) with the dialog open', r.switchDialogOpen.median, r.noopClass.median);
  line('open Settings to paint / open About to paint', r.openSettings.median, r.openAbout?.median);
  console.log(`first open of Settings (fetches its chunk): ${f(r.openSettings.first)}`);
  console.log(
    `longest frame gap: switch ${f(r.switchClosed.gap)}, in dialog ${f(Math.max(r.switchInDialog.gap, r.previewClick.gap))}, ` +
      `open Settings ${f(r.openSettings.gap)}; anchors: class toggle ${f(r.noopClass.gap)}` +
      (r.openAbout ? `, open About ${f(r.openAbout.gap)}` : ''),
  );
  console.log('targets: theme switch <= 33 ms to paint, open Settings <= 100 ms, no task over 50 ms');
} finally {
  await app.dispose();
}
