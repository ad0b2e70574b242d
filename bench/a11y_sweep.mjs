// Accessibility sweep in the real window: axe-core's default rules over seventeen screens, each in
// the dark and the light theme; prints the violation nodes per screen, per rule and per impact.
// usage (under a display): node bench/a11y_sweep.mjs [--json out.json] [--details] [--shots dir]
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, screenshot, waitFor, sleep } from '../tests/e2e/lib/app.mjs';
import { FIXED_OVERLAYS, FIXED_PAIRS, blocking, isFixedPair, runAxe, setTheme } from '../tests/e2e/lib/axe.mjs';

const args = process.argv.slice(2);
const opt = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : null;
};
const jsonOut = opt('--json');
const shots = opt('--shots');
const details = args.includes('--details');
const IMPACTS = ['critical', 'serious', 'moderate', 'minor'];
const PANE = '[data-tab-view]:not([hidden])';

function startServer() {
  const server = createServer((req, res) => {
    res.writeHead(200, {
      'content-type': 'application/json',
      'set-cookie': ['session=abc123; Path=/; HttpOnly', 'theme=dark; Path=/'],
      'x-request-id': 'a11y-1',
    });
    res.end(JSON.stringify({ regions: [{ id: 1, name: 'Europe', countries: 44 }, { id: 2, name: 'Asia', countries: 48 }], total: 2 }));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, close: () => new Promise((r) => server.close(r)) })));
}

const collection = (port) => ({
  id: 'col-a11y',
  name: 'Regions API',
  workspaceId: 'ws-default',
  folders: [],
  variables: [],
  requests: [
    {
      id: 'r-regions',
      name: 'List Regions',
      method: 'GET',
      url: `http://{{host}}/regions/:kind?limit=10&sort=name`,
      params: [
        { id: 'p1', key: 'limit', value: '10', enabled: true },
        { id: 'p2', key: 'sort', value: 'name', enabled: true },
      ],
      pathParams: [{ id: 'pp1', key: 'kind', value: 'all', enabled: true }],
      headers: [{ id: 'h1', key: 'Accept', value: 'application/json', enabled: true }],
      body: { type: 'raw', subType: 'json', content: '{\n  "filter": "eu"\n}' },
      auth: { type: 'bearer', bearer: { token: '{{token}}' } },
      requestType: 'rest',
    },
    {
      id: 'r-region',
      name: 'Get Region',
      method: 'POST',
      url: `http://127.0.0.1:${port}/regions/1`,
      params: [],
      headers: [],
      body: { type: 'none' },
      auth: { type: 'none' },
      requestType: 'rest',
    },
  ],
});

const clickTab = async (app, name, within) => click(app, await byRole(app, 'tab', { re: `^${name}` }, { within }));
const closeDialog = async (app, name) => {
  await pressInPage(app, KEY.Escape);
  await waitFor(async () => (await findAllByRole(app, 'dialog', name)).length === 0, { message: `${name} closed` }).catch(async () => {
    await app.dispatch({ type: 'modals/closeModal' });
  });
};

/** The seventeen screens, each reached from the one before as a user would. */
function screens(app) {
  return [
    ['start page', async () => byRole(app, 'heading', 'Ready to curl.')],
    ['request Params', async () => {
      await click(app, await byRole(app, 'treeitem', { re: 'List Regions$' }));
      await byRole(app, 'table', 'Query Params', { within: PANE });
    }],
    ['request Headers', async () => {
      await clickTab(app, 'Headers', `${PANE} .request-editor`);
      await byRole(app, 'table', { re: '^Headers' }, { within: PANE });
    }],
    ['request Body', async () => {
      await clickTab(app, 'Body', `${PANE} .request-editor`);
      await byRole(app, 'textbox', 'Request body', { within: PANE });
    }],
    ['request Auth', async () => {
      await clickTab(app, 'Auth', `${PANE} .request-editor`);
      await sleep(200);
    }],
    ['response body', async () => {
      await click(app, await byRole(app, 'textbox', 'URL', { within: PANE }));
      await pressInPage(app, KEY.Control, KEY.Enter);
      await waitFor(() => app.exec((s) => document.querySelector(`${s} .resp-status`)?.textContent === '200 OK', PANE), { message: 'the response', timeout: 60_000 });
      await waitFor(() => app.exec((s) => !!document.querySelector(`${s} .resp-editor .cm-content`)?.textContent.includes('Europe'), PANE), { message: 'the body' });
    }],
    ['response headers', async () => {
      await clickTab(app, 'Headers', `${PANE} .resp-pane`);
      await sleep(200);
    }],
    ['settings General', async () => {
      await app.keys('ctrl+comma');
      await byRole(app, 'dialog', 'Settings');
      await byRole(app, 'spinbutton', 'Request Timeout');
    }],
    ['settings Themes', async () => {
      await click(app, await byRole(app, 'button', 'Themes', { within: '.settings-nav' }));
      await byRole(app, 'group', 'Appearance');
    }],
    ['settings Certificates', async () => {
      await click(app, await byRole(app, 'button', 'Certificates', { within: '.settings-nav' }));
      await click(app, await byRole(app, 'button', 'Add certificate'));
      await byRole(app, 'textbox', 'Host (required)');
    }],
    ['settings Logging', async () => {
      await click(app, await byRole(app, 'button', 'Logging', { within: '.settings-nav' }));
      await sleep(200);
    }],
    ['environments', async () => {
      await closeDialog(app, 'Settings');
      await app.keys('ctrl+e');
      await byRole(app, 'region', 'Manage Environments');
      await click(app, await byRole(app, 'button', 'Local', { within: '.env-list' }));
      await byRole(app, 'region', 'Environment Local');
    }],
    ['import', async () => {
      await click(app, await byRole(app, 'button', 'Collections'));
      await app.keys('ctrl+o');
      await byRole(app, 'dialog', 'Import');
    }],
    ['runner', async () => {
      await closeDialog(app, 'Import');
      await click(app, await byRole(app, 'button', 'Collection Runner'));
      await byRole(app, 'region', 'Collection Runner');
      const select = await waitFor(() => app.exec(() => document.querySelector('select[aria-label="Collection"]')), { message: 'the collection picker' });
      const index = await app.exec((el) => [...el.options].findIndex((o) => o.textContent === 'Regions API'), select);
      await click(app, await app.exec((el, i) => el.options[i], select, index));
      await click(app, await byRole(app, 'button', { re: '^Run \\(\\d+\\)$' }));
      await waitFor(async () => (await findAllByRole(app, 'option', { re: 'List Regions' }, '[aria-label="Run results"]')).length > 0, { message: 'a result', timeout: 60_000 });
      await byRole(app, 'button', { re: '^Run \\(\\d+\\)$' }, { timeout: 60_000 });
      await click(app, (await findAllByRole(app, 'option', { re: 'List Regions' }, '[aria-label="Run results"]'))[0]);
      await byRole(app, 'region', 'Details');
    }],
    ['vault', async () => {
      await click(app, await byRole(app, 'button', 'Collections'));
      await click(app, await byRole(app, 'button', 'Vault', { within: 'footer' }));
      await byRole(app, 'region', 'Local Vault');
      await sleep(300);
    }],
    ['cookies', async () => {
      await click(app, await byRole(app, 'button', 'Cookies', { within: 'footer' }));
      await byRole(app, 'dialog', 'Manage Cookies');
      await sleep(200);
    }],
    ['console', async () => {
      await click(app, await byRole(app, 'button', 'Close cookie manager'));
      // Back to the request, with the console open under it.
      await click(app, (await findAllByRole(app, 'tab', { re: 'List Regions$' }, '.tabbar'))[0]);
      await click(app, await byRole(app, 'button', 'Console', { within: 'footer' }));
      await byRole(app, 'region', 'Console');
      await sleep(200);
    }],
  ];
}

const server = await startServer();
const app = await Tolvek.start();
const rows = [];
try {
  await app.open();
  await byRole(app, 'tree', 'Collections');
  await app.dispatch({ type: 'collections/importCollection', payload: collection(server.port) });
  await app.dispatch({
    type: 'environments/addEnvironment',
    payload: {
      id: 'env-a11y',
      name: 'Local',
      workspaceId: 'ws-default',
      variables: [
        { id: 'v1', key: 'host', value: `127.0.0.1:${server.port}`, enabled: true, type: 'default' },
        { id: 'v2', key: 'token', value: 's3cret', enabled: true, type: 'secret' },
      ],
    },
  });
  await app.dispatch({ type: 'environments/setActiveEnvironment', payload: 'env-a11y' });
  for (const [screen, reach] of screens(app)) {
    await setTheme(app, 'dark');
    await reach();
    for (const theme of ['dark', 'light']) {
      await setTheme(app, theme);
      const started = performance.now();
      const violations = await runAxe(app);
      const ms = performance.now() - started;
      rows.push({ screen, theme, ms, violations });
      if (shots) await screenshot(app, shots, `${String(rows.length).padStart(2, '0')}-${screen.replace(/\W+/g, '-')}-${theme}`);
    }
  }
} finally {
  await app.dispose();
  await server.close();
}

// ---- report ----------------------------------------------------------------------------------------
const count = (vs, impact) => vs.reduce((a, v) => a + v.nodes.filter((n) => n.impact === impact).length, 0);
const pad = (s, n) => String(s).padEnd(n);
console.log(`axe-core sweep: ${rows.length / 2} screens x 2 themes; fixed palette colours allowed: ${FIXED_PAIRS.length} pairs, ${FIXED_OVERLAYS.length} overlays`);
// "blocking": the critical and serious nodes that are not a fixed palette pair (what the suites fail on).
console.log(`${pad('screen', 24)}${pad('theme', 7)}${IMPACTS.map((i) => pad(i, 10)).join('')}${pad('blocking', 10)}axe ms`);
for (const r of rows) {
  console.log(`${pad(r.screen, 24)}${pad(r.theme, 7)}${IMPACTS.map((i) => pad(count(r.violations, i), 10)).join('')}${pad(blocking(r.violations).length, 10)}${Math.round(r.ms)}`);
}
const byRule = new Map();
for (const r of rows) {
  for (const v of r.violations) {
    for (const n of v.nodes) {
      const key = `${v.id}\t${n.impact}`;
      byRule.set(key, (byRule.get(key) ?? 0) + 1);
    }
  }
}
const total = (impact) => rows.reduce((a, r) => a + count(r.violations, impact), 0);
console.log(
  `\ntotal: ${IMPACTS.map((i) => `${i} ${total(i)}`).join(', ')}; nodes ${IMPACTS.reduce((a, i) => a + total(i), 0)}; ` +
    `rules ${new Set([...byRule.keys()].map((k) => k.split('\t')[0])).size}; blocking ${rows.reduce((a, r) => a + blocking(r.violations).length, 0)}`,
);
console.log('\nper rule (nodes over all screens and themes):');
for (const [key, n] of [...byRule].sort((a, b) => IMPACTS.indexOf(a[0].split('\t')[1]) - IMPACTS.indexOf(b[0].split('\t')[1]) || b[1] - a[1])) {
  const [rule, impact] = key.split('\t');
  console.log(`  ${pad(rule, 34)}${pad(impact, 10)}${n}`);
}
const pairs = new Map();
for (const r of rows) {
  for (const v of r.violations.filter((x) => x.id === 'color-contrast')) {
    for (const n of v.nodes) {
      if (!n.data) continue;
      const fixed = isFixedPair(n.data);
      const key = `${n.data.fgColor} on ${n.data.bgColor} (${n.data.contrastRatio}:1)${fixed ? ' [fixed palette pair]' : ''}`;
      const e = pairs.get(key) ?? { n: 0, where: new Set() };
      e.n++;
      e.where.add(`${r.theme} ${n.target}`);
      pairs.set(key, e);
    }
  }
}
if (pairs.size) {
  console.log('\ncontrast pairs:');
  for (const [key, e] of pairs) console.log(`  ${key}: ${e.n} nodes, e.g. ${[...e.where].slice(0, 3).join(' | ')}`);
}
if (details) {
  console.log('\nnodes:');
  for (const r of rows) {
    for (const v of r.violations) {
      for (const n of v.nodes) console.log(`  [${r.screen} / ${r.theme}] ${v.id} (${n.impact}) ${n.target}\n      ${n.html}\n      ${n.data ? `${n.data.fgColor} on ${n.data.bgColor} = ${n.data.contrastRatio}` : n.summary}`);
    }
  }
}
if (jsonOut) {
  mkdirSync(join(jsonOut, '..'), { recursive: true });
  writeFileSync(jsonOut, JSON.stringify(rows, null, 2));
}
