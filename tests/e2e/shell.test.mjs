// The application shell in the real window: layout with the seed workspace, the activity rail,
// the workspace and environment switchers, global search, About, zoom and the other menu events
// through the native menu's accelerators, the page's own shortcuts, the sidebar toggle, window drag
// and double-click maximise, and the suppressed browser context menu.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, rightClick, run, screenshot, sleep, typeInto, waitFor, windowFacts } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'shell');

const RAIL = ['New', 'Collections', 'History', 'Collection Runner', 'Git', 'Import', 'Settings'];

describe('application shell', () => {
  let app;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  const text = () => app.exec(() => document.body.innerText);
  const zoom = () => app.exec(() => document.documentElement.style.zoom || '');
  const gone = (role, name) =>
    waitFor(async () => (await findAllByRole(app, role, name)).length === 0, { message: `${role} "${name}" to go` });
  const hover = async (ref) => {
    await app.wd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: ref, x: 0, y: 0 }] }],
    });
    await app.wd('DELETE', '/actions');
  };
  const escape = () => pressInPage(app, KEY.Escape);
  const tabCount = async () => (await app.state('tabs')).tabOrder.length;

  before(async () => {
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'heading', 'Ready to curl.').catch(() => byRole(app, 'button', 'Open global search (Ctrl+K)'));
  });
  after(async () => {
    await app?.dispose();
  });

  // First in the suite: the library has not looked the main window up yet in this launch, so its first
  // lookup is made while a tooltip window of the app (same name) is on the screen.
  test('the library finds the main window, not a tooltip, and keys reach it', async () => {
    assert.equal(app.windowId, null, 'no lookup made before this test');
    const named = () => app.visibleWindows(['--name', '^Tolvek$']);
    const tooltipOf = async () => {
      for (const id of await named()) if ((await windowFacts(id))?.types[0] === 'TOOLTIP') return id;
      return null;
    };
    // The pointer rests off the window at first: the one window named so is the main one.
    await run('xdotool', ['mousemove', '1919', '1079']);
    const [main] = await waitFor(async () => ((await named()).length === 1 && !(await tooltipOf()) ? named() : null), { message: 'the main window alone' });
    // Where the page starts inside the X window: probe with a move.
    await app.exec(() => {
      window.__lastMove = null;
      document.addEventListener('mousemove', (e) => (window.__lastMove = [e.clientX, e.clientY]), true);
    });
    await run('xdotool', ['mousemove', '--window', main, '700', '400']);
    await run('xdotool', ['mousemove_relative', '--', '1', '1']);
    const [cx, cy] = await waitFor(() => app.exec(() => window.__lastMove), { message: 'a mouse move in the page' });
    const target = await app.exec(() => {
      const el = [...document.querySelectorAll('[title]')].find((e) => e.getAttribute('title') && e.getClientRects().length);
      const r = el.getBoundingClientRect();
      return [Math.round(r.left + Math.min(r.width / 2, 20)), Math.round(r.top + r.height / 2)];
    });
    await run('xdotool', ['mousemove', '--window', main, String(target[0] + 701 - cx), String(target[1] + 401 - cy)]);
    const tooltip = await waitFor(tooltipOf, { message: 'the tooltip window' });

    const found = await app.window();
    assert.notEqual(found, tooltip);
    assert.equal(found, main);
    assert.ok((await named()).includes(tooltip), 'the tooltip was up at the lookup');
    assert.deepEqual(await app.otherWindows(), [], 'a tooltip is no dialog');
    await app.keys('ctrl+o');
    await byRole(app, 'dialog', 'Import');
    await escape();
    await gone('dialog', 'Import');
    await run('xdotool', ['mousemove', '1919', '1079']);
    await waitFor(async () => !(await tooltipOf()), { message: 'the tooltip to go' });
  });

  test('the layout renders with the seed workspace', async () => {
    await byRole(app, 'button', 'Open global search (Ctrl+K)');
    const search = await findAllByRole(app, 'button', 'Open global search (Ctrl+K)');
    assert.equal(search.length, 1);
    for (const name of RAIL) await byRole(app, 'button', name);
    await byRole(app, 'button', 'Default Workspace');
    for (const name of ['Hide sidebar', 'Cookies', 'Vault', 'Console']) await byRole(app, 'button', name);
    const body = await text();
    assert.match(body, /Search \(Ctrl\+K\)/);
    assert.match(body, /Ready to curl\./);
    assert.match(body, /Open a request from the sidebar, or start fresh with a new one\./);
    for (const line of ['Send request', 'Save request', 'Environments', 'Toggle console', 'Settings', 'Import collection']) assert.ok(body.includes(line), line);
    // The title bar is 38 px tall and keeps the left 80 px free for the window buttons (not Windows).
    const bar = await app.exec(() => {
      const t = document.querySelector('header.titlebar');
      const gap = t.querySelector('.titlebar-gap');
      return { h: t.getBoundingClientRect().height, gap: gap?.getBoundingClientRect().width ?? 0, menus: !!t.querySelector('nav') };
    });
    assert.deepEqual(bar, { h: 38, gap: 80, menus: false });
    // The sidebar takes 22 % of the panels and has a 6 px handle that is a keyboard separator.
    const handle = await byRole(app, 'separator', 'Resize sidebar');
    assert.ok(handle);
    const sizes = await app.exec(() => {
      const all = document.querySelector('.app-panels').getBoundingClientRect().width;
      const side = document.querySelector('[data-panel][id="sidebar"]')?.getBoundingClientRect().width ?? document.getElementById('sidebar').getBoundingClientRect().width;
      const h = document.querySelector('[role="separator"][aria-label="Resize sidebar"]').getBoundingClientRect().width;
      return { ratio: side / all, h };
    });
    assert.ok(Math.abs(sizes.ratio - 0.22) < 0.02, `sidebar ratio ${sizes.ratio}`);
    assert.equal(sizes.h, 6);
    await snap('layout');
  });

  test('the start screen passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'start screen');
  });

  test('the sidebar handle resizes with the keyboard and stays within 15–40 %', async () => {
    const handle = await byRole(app, 'separator', 'Resize sidebar');
    await app.wd('POST', `/element/${handle['element-6066-11e4-a52e-4f735466cecf']}/click`, {}).catch(() => {});
    await app.exec(() => document.querySelector('[role="separator"][aria-label="Resize sidebar"]').focus());
    for (let i = 0; i < 40; i++) await pressInPage(app, KEY.ArrowRight);
    const max = await app.exec(() => Number(document.querySelector('[role="separator"][aria-label="Resize sidebar"]').getAttribute('aria-valuenow')));
    for (let i = 0; i < 60; i++) await pressInPage(app, KEY.ArrowLeft);
    const min = await app.exec(() => Number(document.querySelector('[role="separator"][aria-label="Resize sidebar"]').getAttribute('aria-valuenow')));
    assert.ok(Math.abs(max - 40) < 0.6, `max ${max}`);
    assert.ok(Math.abs(min - 15) < 0.6, `min ${min}`);
    await snap('sidebar-narrow');
  });

  test('rail buttons: tooltip, sections, git, runner, import, settings, new', async () => {
    await hover(await byRole(app, 'button', 'History'));
    const tip = await byRole(app, 'tooltip', 'History', { timeout: 2000 });
    assert.ok(tip);
    await snap('rail-tooltip');

    await click(app, await byRole(app, 'button', 'History'));
    await waitFor(async () => (await app.state('settings')).sidebarActiveTab === 'history', { message: 'history section' });

    await click(app, await byRole(app, 'button', 'Git'));
    await waitFor(async () => (await app.state('settings')).sidebarActiveTab === 'collections', { message: 'git is not kept' });
    await byRole(app, 'region', 'Manage Workspace');
    assert.match(await text(), /Git/);
    await snap('git-workspace-page');

    await click(app, await byRole(app, 'button', 'Collection Runner'));
    await byRole(app, 'region', 'Collection Runner');
    assert.equal((await findAllByRole(app, 'separator', 'Resize sidebar')).length, 0, 'no sidebar beside the runner');
    await snap('collection-runner');
    await click(app, await byRole(app, 'button', 'Collections'));
    await byRole(app, 'separator', 'Resize sidebar');

    await click(app, await byRole(app, 'button', 'Import'));
    await byRole(app, 'dialog', 'Import');
    await snap('import');
    await escape();
    await gone('dialog', 'Import');

    await click(app, await byRole(app, 'button', 'Settings'));
    await byRole(app, 'dialog', 'Settings');
    await snap('settings');
    await escape();
    await gone('dialog', 'Settings');

    const before = await tabCount();
    await click(app, await byRole(app, 'button', 'New'));
    await byRole(app, 'menu', 'New');
    await snap('new-menu');
    await click(app, await byRole(app, 'menuitem', 'GraphQL'));
    await waitFor(async () => (await tabCount()) === before + 1, { message: 'a GraphQL tab' });
    const tabs = await app.state('tabs');
    assert.equal(tabs.tabsById[tabs.activeTabId].request.requestType, 'graphql');

    const collections = (await app.state('collections')).collections.length;
    await click(app, await byRole(app, 'button', 'New'));
    await click(app, await byRole(app, 'menuitem', 'Collection'));
    await waitFor(async () => (await app.state('collections')).collections.length === collections + 1, { message: 'a new collection' });
    const added = (await app.state('collections')).collections.at(-1);
    assert.equal(added.name, 'New Collection');
  });

  test('workspace switcher: add, notice, switch back', async () => {
    await click(app, await byRole(app, 'button', 'Default Workspace'));
    await byRole(app, 'menuitemcheckbox', 'Default Workspace');
    await snap('workspace-menu');
    await click(app, await byRole(app, 'menuitem', 'Add Workspace'));
    await waitFor(async () => (await text()).includes('Created "Workspace 2"'), { message: 'the Created notice' });
    await byRole(app, 'button', 'Workspace 2');
    assert.match(await text(), /Workspace 2/);
    await snap('workspace-added');
    await click(app, await byRole(app, 'button', 'Workspace 2'));
    await click(app, await byRole(app, 'menuitemcheckbox', 'Default Workspace'));
    await byRole(app, 'button', 'Default Workspace');
    assert.equal((await app.state('workspaces')).list.length, 2);
    // Escape closes the list.
    await click(app, await byRole(app, 'button', 'Default Workspace'));
    await byRole(app, 'menu', 'Default Workspace');
    await escape();
    await gone('menu', 'Default Workspace');
  });

  test('environment switcher: filter focused, no matches, switch with notice', async () => {
    const btn = await byRole(app, 'button', { re: '^(Development|Production|No Environment)$' });
    await click(app, btn);
    await byRole(app, 'dialog', 'Switch active environment');
    await sleep(80);
    const focused = await app.exec(() => document.activeElement?.getAttribute('placeholder'));
    assert.equal(focused, 'Filter environments…');
    await byRole(app, 'option', 'No Environment');
    await snap('environment-list');
    await typeInto(app, await byRole(app, 'combobox', 'Filter environments…'), 'zzz');
    await waitFor(async () => (await text()).includes('No matches'), { message: 'No matches' });
    assert.equal((await findAllByRole(app, 'option', 'No Environment')).length, 0, 'no "No Environment" while filtering');
    await click(app, await byRole(app, 'button', 'Clear search'));
    await typeInto(app, await byRole(app, 'combobox', 'Filter environments…'), 'prod');
    await click(app, await byRole(app, 'option', 'Production'));
    await waitFor(async () => (await text()).includes('Switched to "Production"'), { message: 'the Switched notice' });
    const envs = await app.state('environments');
    assert.equal(envs.environments.find((e) => e.id === envs.activeEnvironmentId).name, 'Production');
    await byRole(app, 'button', 'Production');
    await snap('environment-switched');
    await click(app, await byRole(app, 'button', 'Production'));
    await click(app, await byRole(app, 'option', 'No Environment'));
    await waitFor(async () => (await app.state('environments')).activeEnvironmentId === null, { message: 'no environment' });
    await byRole(app, 'button', 'No Environment');
  });

  test('global search opens with Ctrl+K and finds a request', async () => {
    await app.exec(() => document.activeElement?.blur());
    await pressInPage(app, KEY.Control, 'k');
    const dialog = await byRole(app, 'dialog', 'Global Search');
    assert.ok(dialog);
    assert.equal(await app.exec(() => document.querySelector('[role="dialog"] .search-section')?.textContent), 'Collections');
    await snap('search-empty');
    await typeInto(app, await byRole(app, 'combobox', 'Search requests, collections, URLs…'), 'gcount');
    await byRole(app, 'option', { re: 'Get Countries' });
    assert.match(await text(), /1 result/);
    await snap('search-results');
    await pressInPage(app, KEY.Enter);
    await gone('dialog', 'Global Search');
    await waitFor(async () => {
      const t = await app.state('tabs');
      return t.tabsById[t.activeTabId]?.request?.name === 'Get Countries';
    }, { message: 'Get Countries opened' });

    await pressInPage(app, KEY.Control, 'k');
    await typeInto(app, await byRole(app, 'combobox', 'Search requests, collections, URLs…'), 'qqqqxx');
    await waitFor(async () => (await text()).includes('No results for “qqqqxx”'), { message: 'no results text' });
    await snap('search-none');
    await pressInPage(app, KEY.Control, 'k');
    await gone('dialog', 'Global Search');
  });

  test('About opens from the menu event and closes', async () => {
    await app.exec(() => window.dispatchEvent(new Event('__menu:about')));
    await byRole(app, 'dialog', 'About Tolvek');
    const body = await text();
    assert.match(body, /Tolvek is a fast, local-first, no-nonsense API client for macOS and Windows\./);
    assert.match(body, /Version 1\.1\.8/);
    assert.ok(await app.exec(() => !!document.querySelector('[role="dialog"] img[alt="Tolvek icon"]')), 'the product icon');
    await byRole(app, 'button', 'Website & support');
    await snap('about');
    await click(app, await byRole(app, 'button', 'Close about modal'));
    await gone('dialog', 'About Tolvek');
  });

  test('zoom through the native menu accelerators', async () => {
    await app.activate();
    await app.keys('ctrl+equal');
    await waitFor(async () => (await zoom()) === '1.1', { message: 'zoom 1.1' });
    await app.keys('ctrl+equal');
    await waitFor(async () => (await zoom()) === '1.2', { message: 'zoom 1.2' });
    await snap('zoomed-in');
    await app.keys('ctrl+minus');
    await waitFor(async () => (await zoom()) === '1.1', { message: 'zoom back to 1.1' });
    await app.keys('ctrl+0');
    await waitFor(async () => (await zoom()) === '1', { message: 'reset zoom' });
    for (let i = 0; i < 7; i++) await app.keys('ctrl+minus');
    await waitFor(async () => (await zoom()) === '0.5', { message: 'zoom clamped at 0.5' });
    await app.keys('ctrl+0');
    await waitFor(async () => (await zoom()) === '1', { message: 'reset zoom' });
  });

  test('the other menu events through their accelerators', async () => {
    await app.activate();
    const tabs = await tabCount();
    await app.keys('ctrl+t');
    await waitFor(async () => (await tabCount()) === tabs + 1, { message: 'new request tab' });
    await app.keys('ctrl+w');
    await waitFor(async () => (await tabCount()) === tabs, { message: 'tab closed' });
    const cols = (await app.state('collections')).collections.length;
    await app.keys('ctrl+shift+n');
    await waitFor(async () => (await app.state('collections')).collections.length === cols + 1, { message: 'new collection' });
    await app.keys('ctrl+comma');
    await byRole(app, 'dialog', 'Settings');
    await escape();
    await gone('dialog', 'Settings');
    await app.keys('ctrl+o');
    await byRole(app, 'dialog', 'Import');
    await escape();
    await gone('dialog', 'Import');
    await app.keys('ctrl+b');
    await byRole(app, 'button', 'Show sidebar');
    await snap('sidebar-hidden');
    await app.keys('ctrl+b');
    await byRole(app, 'button', 'Hide sidebar');
    await app.keys('ctrl+shift+c');
    await waitFor(async () => app.exec(() => !!document.querySelector('[role="separator"][aria-label="Resize console"]')), { message: 'console open' });
    await snap('console-open');
    await app.keys('ctrl+shift+c');
    await waitFor(async () => app.exec(() => !document.querySelector('[role="separator"][aria-label="Resize console"]')), { message: 'console closed' });
  });

  test('page shortcuts by keys', async () => {
    await app.exec(() => document.activeElement?.blur());
    // Toggle console (mod + backquote).
    await pressInPage(app, KEY.Control, '`');
    await waitFor(async () => app.exec(() => !!document.querySelector('[role="separator"][aria-label="Resize console"]')), { message: 'console by Ctrl+`' });
    await pressInPage(app, KEY.Control, '`');
    await waitFor(async () => app.exec(() => !document.querySelector('[role="separator"][aria-label="Resize console"]')), { message: 'console closed by Ctrl+`' });
    // Environments (mod + e) takes over the main panel and hides the sidebar; the rail goes back.
    await pressInPage(app, KEY.Control, 'e');
    await byRole(app, 'region', 'Manage Environments');
    assert.equal((await app.state('settings')).sidebarActiveTab, 'environment');
    assert.equal((await findAllByRole(app, 'separator', 'Resize sidebar')).length, 0, 'no sidebar beside the environments');
    await snap('environments-shortcut');
    await click(app, await byRole(app, 'button', 'Collections'));
    await waitFor(async () => (await app.state('settings')).sidebarActiveTab === 'collections', { message: 'back to collections' });
    await byRole(app, 'separator', 'Resize sidebar');
    // Close tab (mod + w) closes the active tab only.
    await app.keys('ctrl+t');
    await app.keys('ctrl+t');
    const n = await tabCount();
    await pressInPage(app, KEY.Control, 'w');
    await waitFor(async () => (await tabCount()) === n - 1, { message: 'one tab closed' });
    // mod + a outside a text field selects nothing on the page.
    await app.exec(() => document.activeElement?.blur());
    await pressInPage(app, KEY.Control, 'a');
    assert.equal(await app.exec(() => String(window.getSelection())), '');
  });

  test('sidebar toggle from the status bar', async () => {
    await click(app, await byRole(app, 'button', 'Hide sidebar'));
    await byRole(app, 'button', 'Show sidebar');
    assert.equal((await findAllByRole(app, 'separator', 'Resize sidebar')).length, 0);
    await click(app, await byRole(app, 'button', 'Show sidebar'));
    await byRole(app, 'separator', 'Resize sidebar');
  });

  test('the browser context menu is suppressed', async () => {
    await app.exec(() => {
      window.__ctx = null;
      window.addEventListener('contextmenu', (e) => (window.__ctx = e.defaultPrevented), { once: true });
    });
    await rightClick(app, await byRole(app, 'button', 'Open global search (Ctrl+K)'));
    await waitFor(async () => (await app.exec(() => window.__ctx)) !== null, { message: 'a contextmenu event' });
    assert.equal(await app.exec(() => window.__ctx), true);
    await snap('no-context-menu');
    await escape();
  });

  test('window drag from the title bar and double-click maximise', async () => {
    const win = await app.window();
    await app.activate();
    const geometry = async () => {
      const out = await run('xdotool', ['getwindowgeometry', win]);
      const m = /Position: (\d+),(\d+)/.exec(out);
      return m ? [Number(m[1]), Number(m[2])] : null;
    };
    const start = await geometry();
    // Where the page starts inside the X window (the native menu bar sits above it): probe with a move.
    await app.exec(() => {
      window.__lastMove = null;
      document.addEventListener('mousemove', (e) => (window.__lastMove = e.clientY), true);
    });
    await run('xdotool', ['mousemove', '--window', win, '700', '400']);
    await run('xdotool', ['mousemove_relative', '--', '1', '1']);
    const clientY = await waitFor(() => app.exec(() => window.__lastMove), { message: 'a mouse move in the page' });
    const top = 401 - clientY;
    const barY = String(top + 19);
    // The 80 px gap at the left of the title bar is free of controls.
    await run('xdotool', ['mousemove', '--window', win, '40', barY]);
    await run('xdotool', ['mousedown', '1']);
    await sleep(150);
    await run('xdotool', ['mousemove_relative', '--', '60', '40']);
    await sleep(150);
    await run('xdotool', ['mousemove_relative', '--', '60', '40']);
    await sleep(150);
    await run('xdotool', ['mouseup', '1']);
    await waitFor(async () => {
      const now = await geometry();
      return now && (now[0] !== start[0] || now[1] !== start[1]);
    }, { message: 'the window moved', timeout: 5000 });
    await sleep(300);

    await run('xdotool', ['mousemove', '--window', win, '40', barY]);
    await run('xdotool', ['click', '--repeat', '2', '--delay', '90', '1']);
    await app.waitForWindowState((s) => s.has('MAXIMIZED_VERT') && s.has('MAXIMIZED_HORZ'), 'maximised by double click');
    await snap('maximised');
    await sleep(300);
    await run('xdotool', ['mousemove', '--window', win, '40', barY]);
    await run('xdotool', ['click', '--repeat', '2', '--delay', '90', '1']);
    await app.waitForWindowState((s) => !s.has('MAXIMIZED_VERT'), 'restored by double click');
  });
});
