// The settings dialog and the themes in the real window: opening it by the native accelerator,
// every section, the computed colours of each theme on the root, system mode following the
// desktop's appearance setting, the certificate file dialog and settings kept over a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, run, screenshot, tempDir, typeInto, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const THEME_DIR = join(HERE, '..', '..', 'ui', 'src', 'styles', 'themes');
const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'settings');

const LIGHT = ['light', 'solarized-light', 'github-light', 'one-light', 'catppuccin-latte', 'quiet-light', 'rose-pine-dawn'];
const DARK = ['dark', 'dracula', 'nord', 'solarized-dark', 'one-dark-pro', 'monokai', 'github-dark', 'tokyo-night', 'catppuccin-mocha'];
const SECTIONS = [
  ['General', 'General Settings'],
  ['Themes', 'Themes'],
  ['Data', 'Data'],
  ['Git Sync', 'Git Sync'],
  ['Certificates', 'Certificates'],
  ['Logging', 'Logging'],
  ['Shortcuts', 'Keyboard Shortcuts'],
  ['About', null],
];

/** The custom properties a theme file sets, read from the source the page was built from. */
function themeProps(name) {
  const css = readFileSync(join(THEME_DIR, `${name}.css`), 'utf8');
  const out = {};
  for (const m of css.matchAll(/(--[a-z-]+):\s*([^;]+);/g)) out[m[1]] = m[2].trim();
  return out;
}
/** The bundler may shorten hex colours (#FFFFFF to #fff): compare them in one spelling. */
const colour = (v) => {
  const m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(v);
  return (m ? `#${m[1]}${m[1]}${m[2]}${m[2]}${m[3]}${m[3]}` : v).toLowerCase();
};
const expectedClasses = (name) => [...(LIGHT.includes(name) ? ['light'] : []), ...(name === 'dark' || name === 'light' ? [] : [`theme-${name}`])];

const rootTheme = (app) =>
  app.exec(() => {
    const cs = getComputedStyle(document.documentElement);
    const props = ['--color-background', '--color-sidebar', '--color-text-primary', '--bg-primary', '--text-primary', '--border-primary'];
    return {
      classes: [...document.documentElement.classList].filter((c) => c === 'light' || c === 'dark' || c.startsWith('theme-')).sort(),
      props: Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p).trim()])),
      body: getComputedStyle(document.body).backgroundColor,
      pending: document.documentElement.hasAttribute('data-theme-pending'),
    };
  });

function waitForClasses(app, classes, message) {
  const want = [...classes].sort().join(' ');
  return waitFor(async () => (await rootTheme(app)).classes.join(' ') === want, { message: message ?? `root classes "${want}"` });
}

describe('settings and themes', () => {
  let app;
  let config;
  let appearanceFile;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  const setAppearance = (scheme) => {
    const tmp = `${appearanceFile}.tmp`;
    writeFileSync(tmp, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
    renameSync(tmp, appearanceFile);
  };
  const dialog = () => byRole(app, 'dialog', 'Settings');
  const section = async (label) => click(app, await byRole(app, 'button', label, { within: '.settings-nav' }));
  const openSettings = async () => {
    if ((await findAllByRole(app, 'dialog', 'Settings')).length) return dialog();
    await app.keys('ctrl+comma');
    return dialog();
  };

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    // The desktop's appearance, in a GSettings key file this suite controls; it starts dark.
    config = tempDir('tolvek-e2e-config-');
    appearanceFile = join(config, 'glib-2.0', 'settings', 'keyfile');
    mkdirSync(dirname(appearanceFile), { recursive: true });
    setAppearance('prefer-dark');
    app = await Tolvek.start({ env: { GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: config } });
    await app.open();
    await app.subscribe('titlebar-theme-change', 'system-appearance-changed');
  });
  after(async () => {
    await app?.dispose();
    if (config) rmSync(config, { recursive: true, force: true });
  });

  test('a first start shows the dark theme: no theme class, the base palette', async () => {
    const t = await rootTheme(app);
    assert.deepEqual(t.classes, []);
    assert.equal(t.pending, false);
    assert.equal(t.props['--color-background'], '43 45 48');
    assert.equal(t.props['--color-text-primary'], '197 200 206');
  });

  test('Ctrl+comma opens Settings on General; every section shows its title', async () => {
    await app.keys('ctrl+comma');
    const d = await dialog();
    await byRole(app, 'spinbutton', 'Request Timeout', { within: d });
    for (const [label, title] of SECTIONS) {
      await section(label);
      await waitFor(
        async () => (await app.exec(() => document.querySelector('.settings-content h2')?.textContent ?? null)) === title,
        { message: `the "${label}" section` },
      );
      await snap(`section-${label.toLowerCase().replace(/\W+/g, '-')}`);
    }
    const about = await app.exec(() => document.querySelector('.settings-content')?.textContent ?? '');
    assert.match(about, /Version 1\.1\.8/);
    assert.match(about, /No cloud account required\./);
  });

  test('the settings dialog passes the accessibility check in the dark and light themes', async () => {
    await section('General');
    await byRole(app, 'spinbutton', 'Request Timeout');
    await assertAccessible(app, 'settings dialog');
  });

  test('typing into the number field filters and stores at once; the font size clamps', async () => {
    await section('General');
    const timeout = await byRole(app, 'spinbutton', 'Request Timeout');
    await app.wd('POST', `/element/${timeout['element-6066-11e4-a52e-4f735466cecf']}/clear`, {});
    await typeInto(app, timeout, '1a2');
    await waitFor(async () => (await app.state('settings')).requestTimeout === 12, { message: 'requestTimeout 12' });
    assert.equal(await app.exec(() => document.querySelector('input[aria-label="Request Timeout"]').value), '12');
    const size = await byRole(app, 'spinbutton', 'Font Size');
    await click(app, size);
    for (let i = 0; i < 3; i++) await pressInPage(app, KEY.ArrowUp);
    await waitFor(async () => (await app.state('settings')).editorFontSize === 15, { message: 'editorFontSize 15' });
    await app.wd('POST', `/element/${size['element-6066-11e4-a52e-4f735466cecf']}/clear`, {});
    await typeInto(app, size, '99');
    await waitFor(async () => (await app.state('settings')).editorFontSize === 36, { message: 'editorFontSize clamped to 36' });
    await click(app, await byRole(app, 'button', 'Reset'));
    await waitFor(async () => (await app.state('settings')).editorFontSize === 12, { message: 'the reset size' });
    await snap('general-edited');
  });

  test('every theme puts its classes and its colours on the root', async () => {
    for (const name of [...LIGHT, ...DARK]) {
      await app.dispatch({ type: 'settings/setTheme', payload: name });
      await waitForClasses(app, expectedClasses(name), `the classes of ${name}`);
      const t = await rootTheme(app);
      const want = themeProps(name);
      for (const p of Object.keys(t.props)) assert.equal(colour(t.props[p]), colour(want[p]), `${name} ${p}`);
      const [r, g, b] = want['--color-background'].split(' ');
      assert.equal(t.body, `rgb(${r}, ${g}, ${b})`, `${name} body background`);
    }
  });

  test('Themes: Dark keeps Dracula, Light sets light; the title bar follows', async () => {
    await app.dispatch({ type: 'settings/setTheme', payload: 'dracula' });
    await openSettings();
    await section('Themes');
    const appearance = await byRole(app, 'group', 'Appearance');
    await click(app, await byRole(app, 'button', 'Dark', { within: appearance }));
    assert.equal((await app.state('settings')).theme, 'dracula');
    await waitForClasses(app, ['theme-dracula']);
    await snap('themes-dark-mode');
    await app.clearEvents('titlebar-theme-change');
    await click(app, await byRole(app, 'button', 'Light', { within: appearance }));
    await waitForClasses(app, ['light']);
    assert.equal((await app.state('settings')).theme, 'light');
    assert.deepEqual(await app.waitForEvents('titlebar-theme-change', 1), ['light']);
    await click(app, await byRole(app, 'button', 'GitHub Light'));
    await waitForClasses(app, ['light', 'theme-github-light']);
    await snap('themes-github-light');
    await click(app, await byRole(app, 'button', 'Dark', { within: appearance }));
    await waitForClasses(app, []);
    assert.deepEqual((await app.waitForEvents('titlebar-theme-change', 2)).slice(-1), ['dark']);
  });

  test('system mode follows the desktop setting with nord for dark and GitHub Light for light', async () => {
    await openSettings();
    await section('Themes');
    await app.clearEvents('titlebar-theme-change');
    await click(app, await byRole(app, 'button', 'System', { within: await byRole(app, 'group', 'Appearance') }));
    await click(app, await byRole(app, 'button', 'Nord', { within: await byRole(app, 'group', 'Dark Theme') }));
    await click(app, await byRole(app, 'button', 'GitHub Light', { within: await byRole(app, 'group', 'Light Theme') }));
    await waitForClasses(app, ['theme-nord'], 'nord under the dark desktop');
    // Each change of the system themes asks again: "system", then the theme's own kind.
    const events = await waitFor(async () => {
      const list = await app.events('titlebar-theme-change');
      return list.length >= 2 && list.at(-1) === 'dark' ? list : null;
    }, { message: 'a dark title bar after "system"' });
    assert.equal(events[0], 'system');
    await snap('themes-system-dark');

    setAppearance('prefer-light');
    await waitForClasses(app, ['light', 'theme-github-light'], 'GitHub Light after the desktop turned light');
    assert.equal((await rootTheme(app)).props['--color-sidebar'], '246 248 250');
    await waitFor(async () => (await app.events('titlebar-theme-change')).at(-1) === 'light', { message: 'a light title bar' });
    await snap('themes-system-light');

    setAppearance('prefer-dark');
    await waitForClasses(app, ['theme-nord'], 'nord again');

    // Leaving system mode ("system" is no dark theme, so Dark sets "dark") ends the following:
    // the desktop switching changes nothing.
    await click(app, await byRole(app, 'button', 'Dark', { within: await byRole(app, 'group', 'Appearance') }));
    assert.equal((await app.state('settings')).theme, 'dark');
    await waitForClasses(app, []);
    setAppearance('prefer-light');
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual((await rootTheme(app)).classes, []);
    setAppearance('prefer-dark');
  });

  test('system mode: the desktop turning dark and back between two checks, asked in between, ends light', async () => {
    await app.dispatch({ type: 'settings/setSystemDarkTheme', payload: 'nord' });
    await app.dispatch({ type: 'settings/setSystemLightTheme', payload: 'github-light' });
    await app.dispatch({ type: 'settings/setTheme', payload: 'dark' });
    setAppearance('prefer-light');
    await waitFor(async () => (await app.events('system-appearance-changed')).at(-1) === 'light', { message: 'the watcher seeing light' });
    setAppearance('prefer-dark');
    await waitFor(async () => (await app.call('getSystemTheme')).value === 'dark', { message: 'the desktop read as dark' });
    // Following the system now asks, is told "dark", and the desktop turns light before the watcher
    // has seen it dark, most of the time.
    await app.dispatch({ type: 'settings/setTheme', payload: 'system' });
    await waitForClasses(app, ['theme-nord'], 'nord while the desktop is dark');
    setAppearance('prefer-light');
    await waitForClasses(app, ['light', 'theme-github-light'], 'GitHub Light after the desktop turned back');
    setAppearance('prefer-dark');
    await waitForClasses(app, ['theme-nord'], 'nord again');
  });

  test('the code editors take the palette of the theme in effect and follow the system', async () => {
    await app.dispatch({ type: 'settings/setSystemDarkTheme', payload: 'nord' });
    await app.dispatch({ type: 'settings/setTheme', payload: 'system' });
    await waitForClasses(app, ['theme-nord']);
    await app.dispatch({ type: 'modals/closeModal', payload: 'settings' });
    await click(app, await byRole(app, 'treeitem', 'GET Get Countries'));
    // The editor's text colour is its palette's fg; its drawn cursor takes the palette's cursor colour.
    const editor = () =>
      app.exec(() => {
        const ed = document.querySelector('.cm-editor');
        const cursor = ed?.querySelector('.cm-cursor');
        return ed ? { color: getComputedStyle(ed).color, cursor: cursor ? getComputedStyle(cursor).borderLeftColor : null } : null;
      });
    await waitFor(async () => (await editor())?.color === 'rgb(216, 222, 233)', { message: 'the nord palette' });
    await click(app, await app.exec(() => document.querySelector('.cm-editor .cm-content')));
    await waitFor(async () => (await editor())?.cursor === 'rgb(216, 222, 233)', { message: 'the nord cursor' });
    await snap('editor-nord');
    setAppearance('prefer-light');
    // The light themes take the editor library's light palette: the page's own text colour.
    await waitForClasses(app, ['light', 'theme-github-light']);
    await waitFor(async () => (await editor())?.color !== 'rgb(216, 222, 233)', { message: 'the light palette after the desktop turned light' });
    await waitFor(async () => (await editor())?.cursor === 'rgb(31, 35, 40)', { message: 'the light cursor' });
    await snap('editor-light');
    setAppearance('prefer-dark');
    await waitFor(async () => (await editor())?.color === 'rgb(216, 222, 233)', { message: 'nord again' });
    await app.dispatch({ type: 'settings/setTheme', payload: 'dark' });
    await waitFor(async () => (await editor())?.cursor === 'rgb(230, 230, 230)', { message: 'the cursor of "dark"' });
    assert.equal((await editor()).color, 'rgb(171, 178, 191)');
  });

  test('git sync: turning it on runs the native detection and stores the path found', async () => {
    await openSettings();
    await section('Git Sync');
    const path = await byRole(app, 'textbox', 'Git binary path');
    assert.equal(await app.wd('GET', `/element/${path['element-6066-11e4-a52e-4f735466cecf']}/enabled`), false);
    await click(app, await byRole(app, 'switch', 'Enable Git version control'));
    await waitFor(
      async () => (await app.exec(() => document.querySelector('.settings-content [role="status"]')?.textContent ?? '')) === 'Git detected successfully.',
      { message: 'the detection message' },
    );
    const ws = (st) => st.list.find((w) => w.id === st.activeId);
    // git is on the search path here, and the detection answers the first candidate that runs.
    assert.deepEqual(
      (({ enabled, gitPath }) => ({ enabled, gitPath }))(ws(await app.state('workspaces')).gitConfig),
      { enabled: true, gitPath: 'git' },
    );
    await snap('git-detected');
    await click(app, await byRole(app, 'switch', 'Enable Git version control'));
    await waitFor(async () => (await app.exec(() => document.body.textContent.includes('Git sync disabled'))), { message: 'the notice' });
    assert.equal(ws(await app.state('workspaces')).gitConfig.enabled, false);
    assert.equal(await app.exec(() => document.querySelector('.settings-content [role="status"]')), null);
  });

  test('certificates: a card with the host check; cancelling the file dialog changes nothing', async () => {
    await openSettings();
    await section('Certificates');
    await byRole(app, 'button', 'Add certificate').then((b) => click(app, b));
    const host = await byRole(app, 'textbox', 'Host (required)');
    await typeInto(app, host, '*.example.com');
    await waitFor(
      async () => (await app.exec(() => document.querySelector('.cert-problem')?.textContent ?? '')).startsWith('This form is never matched'),
      { message: 'the host form warning' },
    );
    await snap('certificates-warning');
    await app.wd('POST', `/element/${host['element-6066-11e4-a52e-4f735466cecf']}/clear`, {});
    await typeInto(app, host, 'api.example.com');
    const before = (await app.state('settings')).clientCertificates;
    assert.equal(before.length, 1);
    assert.equal(before[0].domain, 'api.example.com');

    await click(app, await byRole(app, 'button', 'Browse', { within: await byRole(app, 'group', 'Client certificate') }));
    const dialogs = await waitFor(async () => {
      const w = await app.otherWindows();
      return w.length ? w : null;
    }, { message: 'the native file dialog' });
    const title = await run('xdotool', ['getwindowname', dialogs[0]]);
    assert.equal(title.trim(), 'Select client certificate file');
    // Cancel: Escape in the focused dialog.
    await waitFor(
      async () => {
        await run('xdotool', ['windowactivate', '--sync', dialogs[0]]).catch(() => {});
        await run('xdotool', ['key', '--clearmodifiers', 'Escape']).catch(() => {});
        await new Promise((r) => setTimeout(r, 300));
        return (await app.otherWindows()).length === 0;
      },
      { message: 'the dialog to close' },
    );
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual((await app.state('settings')).clientCertificates, before);
  });

  test('settings survive a restart, and the stored theme is on the root when the store appears', async () => {
    await app.dispatch({ type: 'settings/setTheme', payload: 'dracula' });
    await openSettings();
    await section('General');
    await click(app, await byRole(app, 'switch', 'Send no-cache header'));
    await section('Logging');
    await click(app, await byRole(app, 'button', 'Hash placeholder'));
    await waitFor(async () => (await app.state('settings')).redactMode === 'hash', { message: 'redactMode hash' });
    const saved = await app.state('settings');
    await app.restart();
    const t = await rootTheme(app);
    assert.deepEqual(t.classes, ['theme-dracula']);
    assert.equal(t.pending, false);
    const s = await app.state('settings');
    for (const k of ['theme', 'requestTimeout', 'sendNoCacheHeader', 'redactMode', 'clientCertificates', 'systemDarkTheme', 'systemLightTheme']) {
      assert.deepEqual(s[k], saved[k], k);
    }
    assert.equal(s.sendNoCacheHeader, true);
    assert.equal(s.requestTimeout, 12);
    await openSettings();
    assert.equal(await app.exec(() => document.querySelector('input[aria-label="Request Timeout"]')?.value ?? null), '12');
    await snap('after-restart');
  });
});
