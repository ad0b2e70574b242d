// The collection runner in the real window against a scripted loopback server that logs each hit
// with its time: login then an authorised call with the token a test script stored, a failing
// endpoint retried, slow answers, a large body kept in the artifact store, a data file of rows, a run
// longer than the page keeps whose first results are read back from the store, and
// old runs removed with only the artifacts no one else uses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Tolvek, byRole, click, findAllByRole, screenshot, typeInto, clearField, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'runner');
const RUNNER_DB = 'PellanRunner_DB';
const BIG = JSON.stringify({ items: Array.from({ length: 900 }, (_, i) => ({ i, name: `item-${i}`, pad: 'x'.repeat(20) })) });

function startServer() {
  const hits = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    hits.push({ path: url.pathname, at: Date.now(), auth: req.headers.authorization ?? null });
    const json = (status, body) => {
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(typeof body === 'string' ? body : JSON.stringify(body));
    };
    if (url.pathname === '/login') return json(200, { token: 'tok-123' });
    if (url.pathname === '/me') return req.headers.authorization === 'Bearer tok-123' ? json(200, { user: 'ann' }) : json(401, { error: 'no token' });
    if (url.pathname === '/fail') return json(500, { error: 'always' });
    if (url.pathname === '/slow') return setTimeout(() => json(200, { slow: true }), Number(url.searchParams.get('ms') ?? 300));
    if (url.pathname === '/big') return json(200, BIG);
    return json(200, { ok: true, path: url.pathname, q: url.search });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, hits, close: () => new Promise((r) => server.close(r)) })),
  );
}

const request = (id, name, path, extra = {}) => ({
  id,
  name,
  method: 'GET',
  url: `http://{{host}}${path}`,
  // The query rows the editor keeps beside the URL.
  params: [...new URLSearchParams(path.split('?')[1] ?? '')].map(([key, value], i) => ({ id: `p${i}`, key, value, enabled: true })),
  headers: [],
  body: { type: 'none' },
  auth: { type: 'none' },
  ...extra,
});

const LOGIN_TEST = `pm.test('logged in', () => pm.expect(pm.response.code).to.equal(200));
pm.environment.set('token', pm.response.json().token);`;
const STATUS_TEST = `pm.test('status is 200', () => pm.expect(pm.response.code).to.equal(200));`;

function apiCollection() {
  return {
    id: 'col-api',
    name: 'Runner API',
    workspaceId: 'ws-default',
    requests: [
      request('r-login', 'Login', '/login', { method: 'POST', testScript: LOGIN_TEST }),
      request('r-me', 'Me', '/me', { headers: [{ id: 'h1', key: 'Authorization', value: 'Bearer {{token}}', enabled: true }], testScript: STATUS_TEST }),
      request('r-fail', 'Fail', '/fail', { testScript: STATUS_TEST }),
      request('r-slow', 'Slow', '/slow?ms=400'),
      request('r-big', 'Big', '/big'),
    ],
    folders: [],
    variables: [],
  };
}

function rowsCollection() {
  return {
    id: 'col-rows',
    name: 'Rows',
    workspaceId: 'ws-default',
    requests: [request('r-row', 'Row', '/row?n={{n}}')],
    folders: [],
    variables: [],
  };
}

async function chooseOption(app, selectName, optionText) {
  // A plain <select>: found by its accessible name, chosen by clicking its option.
  const select = await waitFor(() => app.exec((n) => document.querySelector(`select[aria-label="${n}"]`), selectName), { message: `select ${selectName}` });
  const options = await app.exec((el) => [...el.options].map((o) => o.textContent), select);
  const index = options.indexOf(optionText);
  assert.ok(index >= 0, `${optionText} in ${options}`);
  const option = await app.exec((el, i) => el.options[i], select, index);
  await click(app, option);
  await waitFor(() => app.exec((el, t) => el.options[el.selectedIndex]?.textContent === t, select, optionText), { message: `${optionText} chosen` });
}

async function setNumber(app, name, value) {
  const field = await byRole(app, 'spinbutton', name);
  await clearField(app, field);
  await typeInto(app, field, String(value));
}

const runnerRows = (app, table) => app.idbAll(table, RUNNER_DB);

async function runAndWait(app, collectionName) {
  const before = (await runnerRows(app, 'runs')).length;
  await click(app, await byRole(app, 'button', { re: '^Run \\(\\d+\\)$' }));
  await waitFor(async () => (await runnerRows(app, 'runs')).length > before, { message: 'the run row' });
  // The run is over when the Run button is back.
  await byRole(app, 'button', { re: '^Run \\(\\d+\\)$' }, { timeout: 60_000 });
  const runs = await runnerRows(app, 'runs');
  const run = runs.sort((a, b) => b.timestamp - a.timestamp)[0];
  assert.equal(run.collectionName, collectionName);
  const results = (await runnerRows(app, 'results')).filter((r) => r.runId === run.id).sort((a, b) => a.indexInRun - b.indexInRun);
  return { run, results };
}

describe('collection runner', () => {
  let app;
  let server;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  const dataDir = mkdtempSync(join(tmpdir(), 'tolvek-runner-data-'));

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    server = await startServer();
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
    await app.dispatch({ type: 'collections/importCollection', payload: apiCollection() });
    await app.dispatch({ type: 'collections/importCollection', payload: rowsCollection() });
    await app.dispatch({
      type: 'environments/addEnvironment',
      payload: { id: 'env-local', name: 'Local', workspaceId: 'ws-default', variables: [{ id: 'v1', key: 'host', value: `127.0.0.1:${server.port}`, enabled: true }] },
    });
  });
  after(async () => {
    await app?.dispose();
    await server?.close();
    rmSync(dataDir, { recursive: true, force: true });
  });

  test('the view opens from the activity bar with its empty texts', async () => {
    await click(app, await byRole(app, 'button', 'Collection Runner'));
    await byRole(app, 'region', 'Collection Runner');
    await waitFor(() => app.exec(() => document.body.textContent.includes('No runs yet.')), { message: 'the empty history' });
    assert.ok(await app.exec(() => document.body.textContent.includes('No run selected')));
    await snap('empty');
    await click(app, await byRole(app, 'button', { re: '^Run \\(' }));
    await waitFor(() => app.exec(() => document.body.textContent.includes('Please select a collection to run.')), { message: 'the toast' });
  });

  test('login, then the token reaches the next request; failures are retried; a large body goes to the artifact store', async () => {
    await chooseOption(app, 'Collection', 'Runner API');
    await chooseOption(app, 'Environment', 'Local');
    await setNumber(app, 'Retry attempts', 2);
    await setNumber(app, 'Delay between retries', 0);
    await snap('configured');
    server.hits.length = 0;
    const { run, results } = await runAndWait(app, 'Runner API');
    await snap('results');
    assert.equal(run.environmentName, 'Local');
    assert.deepEqual(run.config, { delayMs: 0, retryCount: 2, retryDelayMs: 0, stopOnFailure: false });
    assert.equal(run.status, 'completed');
    assert.deepEqual(results.map((r) => r.requestId), ['r-login', 'r-me', 'r-fail', 'r-slow', 'r-big']);
    assert.deepEqual(results.map((r) => r.indexInRun), [0, 1, 2, 3, 4]);
    const [login, me, fail, slow, big] = results;
    assert.equal(login.response.status, 200);
    assert.equal(me.response.status, 200, JSON.stringify(me.response));
    assert.equal(server.hits.find((h) => h.path === '/me').auth, 'Bearer tok-123');
    assert.equal(me.request.url, `http://127.0.0.1:${server.port}/me`);
    assert.deepEqual(me.testResults.tests.map((t) => [t.name, t.passed]), [['status is 200', true]]);
    // Three sends of the failing request, the last one recorded.
    assert.equal(server.hits.filter((h) => h.path === '/fail').length, 3);
    assert.equal(fail.retryCount, 2);
    assert.equal(fail.response.status, 500);
    assert.equal(fail.errorCategory, 'assertion_failure');
    assert.ok(slow.response.timeMs >= 350, String(slow.response.timeMs));
    // The large body is only referenced by the row; the file holds it.
    assert.equal(big.response.body, undefined);
    assert.match(big.response.artifactId, /^[0-9a-f]{64}$/);
    const artifacts = await runnerRows(app, 'artifacts');
    assert.deepEqual(artifacts.map((a) => [a.artifactId, a.refCount, a.mime]), [[big.response.artifactId, 1, 'application/json']]);
    const read = await app.call('artifactRead', { artifactId: big.response.artifactId });
    assert.ok(read.ok, JSON.stringify(read));
    assert.equal(read.value.data ?? read.value.body, BIG);
    // The environment chosen for the run got the token.
    const env = (await app.state('environments')).environments.find((e) => e.id === 'env-local');
    assert.equal(env.variables.find((v) => v.key === 'token')?.value, 'tok-123');

    // On screen: the table, the badge of the failed one, the summary.
    const listText = await app.exec(() => document.querySelector('[aria-label="Run results"]')?.textContent ?? '');
    for (const name of ['Login', 'Me', 'Fail', 'Slow', 'Big']) assert.ok(listText.includes(name), listText);
    assert.ok(listText.includes('Assert'), listText);
    const summary = await app.exec(() => document.querySelector('[aria-label="Run summary"]')?.textContent ?? '');
    assert.ok(summary.includes('No delay') && summary.includes('2x retry (0ms)') && summary.includes('4 passed') && summary.includes('1 failed'), summary);

    // Opening the large result reads its body back, and the row keeps its reference.
    await click(app, await byRole(app, 'option', { re: '^GET Big ' }, { within: '[aria-label="Run results"]' }));
    await byRole(app, 'region', 'Details');
    const details = () => app.exec(() => document.querySelector('[aria-label="Details"]')?.textContent ?? '');
    await waitFor(async () => (await details()).includes('"item-0"'), { message: 'the stored body on screen', timeout: 10_000 }).catch(async (e) => {
      await snap('details-big-failed');
      throw new Error(`${e.message}: ${(await details()).slice(0, 400)}`);
    });
    await snap('details-big');
    const again = (await runnerRows(app, 'results')).find((r) => r.id === big.id);
    assert.equal(again.response.artifactId, big.response.artifactId);
    assert.equal(again.response.body, undefined);
  });

  test('the runner with its results passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'runner with its results');
  });

  test('a result opened shows the request as recorded, read from the store; the view keeps its runs when opened again', async () => {
    const details = () => app.exec(() => document.querySelector('[aria-label="Details"]')?.textContent ?? '');
    await click(app, await byRole(app, 'option', { re: '^GET Me ' }, { within: '[aria-label="Run results"]' }));
    await click(app, await byRole(app, 'tab', 'Headers', { within: '[aria-label="Details"]' }));
    await waitFor(async () => (await details()).includes('Bearer {{token}}'), { message: 'the request header of the stored result' });
    const text = await details();
    assert.ok(text.includes('Authorization') && text.includes('/me') && text.includes('content-type'), text);
    await snap('details-headers');
    // Away and back: the same run and counts at once, without the history read again.
    const summary = () => app.exec(() => document.querySelector('[aria-label="Run summary"]')?.textContent ?? '');
    const before = await summary();
    await click(app, await byRole(app, 'button', 'Collections'));
    await click(app, await byRole(app, 'button', 'Collection Runner'));
    await waitFor(async () => (await summary()) === before, { message: 'the same summary' });
    assert.ok(before.includes('4 passed') && before.includes('1 failed'), before);
  });

  test('a data file of rows: every fast identical request is kept, grouped by iteration', async () => {
    await chooseOption(app, 'Collection', 'Rows');
    const file = join(dataDir, 'rows.json');
    writeFileSync(file, JSON.stringify(Array.from({ length: 12 }, (_, i) => ({ n: i }))));
    await byRole(app, 'button', 'Upload data file');
    // Under automation the web view shows no file chooser of its own; WebDriver hands the file to
    // the button's file field instead, as a chosen file.
    const input = await app.wd('POST', '/element', { using: 'css selector', value: 'input[type="file"][aria-label="Data file"]' });
    await app.wd('POST', `/element/${input['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: file });
    await waitFor(() => app.exec(() => document.body.textContent.includes('12 rows loaded')), { message: 'rows loaded' });
    await click(app, await byRole(app, 'button', 'Preview'));
    await byRole(app, 'dialog', 'Data Preview');
    assert.ok(await app.exec(() => document.querySelector('[role="dialog"]').textContent.includes('12 row(s) · 1 column(s)')));
    await snap('data-preview');
    await click(app, await byRole(app, 'button', 'Close', { within: '[role="dialog"]' }));
    server.hits.length = 0;
    const { run, results } = await runAndWait(app, 'Rows');
    assert.equal(run.iterationCount, 12);
    assert.deepEqual(run.dataFileInfo, { name: 'rows.json', rowCount: 12, format: 'json' });
    assert.equal(results.length, 12);
    assert.equal(new Set(results.map((r) => r.id)).size, 12);
    assert.deepEqual(results.map((r) => r.iterationIndex), [...Array(12).keys()]);
    assert.deepEqual(results.map((r) => r.request.url), [...Array(12).keys()].map((n) => `http://127.0.0.1:${server.port}/row?n=${n}`));
    assert.equal(server.hits.length, 12);
    await waitFor(() => app.exec(() => document.body.textContent.includes('Iteration 1')), { message: 'iteration groups' });
    await snap('iterations');
    await click(app, await byRole(app, 'button', 'Clear'));
  });

  test('a run longer than the page keeps: its first results come back from the store when the list is scrolled up', async () => {
    await chooseOption(app, 'Collection', 'Rows');
    const rows = 1150;
    const file = join(dataDir, 'many-rows.json');
    writeFileSync(file, JSON.stringify(Array.from({ length: rows }, (_, i) => ({ n: i }))));
    const input = await app.wd('POST', '/element', { using: 'css selector', value: 'input[type="file"][aria-label="Data file"]' });
    await app.wd('POST', `/element/${input['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: file });
    await waitFor(() => app.exec((n) => document.body.textContent.includes(`${n} rows loaded`), rows), { message: 'rows loaded' });
    const { results } = await runAndWait(app, 'Rows');
    assert.equal(results.length, rows);
    const list = await byRole(app, 'listbox', 'Run results');
    const shows = (text) => app.exec((el, t) => el.textContent.includes(t), list, text);
    // The newest results are at hand; the first ones are read back from the run store.
    await app.exec((el) => (el.scrollTop = el.scrollHeight), list);
    await waitFor(() => shows(`/row?n=${rows - 1}`), { message: 'the last result' });
    await app.exec((el) => (el.scrollTop = 0), list);
    await waitFor(async () => (await shows('Iteration 1')) && (await shows('/row?n=0')) && !(await shows('Loading…')), { message: 'the first result, read back' });
    await snap('long-run-first-results');
    await click(app, await byRole(app, 'button', 'Clear'));
  });

  test('a stopped run is kept as stopped; Stop ends it at the next check', async () => {
    await chooseOption(app, 'Collection', 'Runner API');
    await setNumber(app, 'Delay between requests', 500);
    await click(app, await byRole(app, 'button', { re: '^Run \\(\\d+\\)$' }));
    await click(app, await byRole(app, 'button', 'Stop'));
    await byRole(app, 'button', { re: '^Run \\(\\d+\\)$' }, { timeout: 30_000 });
    const run = (await runnerRows(app, 'runs')).sort((a, b) => b.timestamp - a.timestamp)[0];
    assert.equal(run.status, 'stopped');
    const results = (await runnerRows(app, 'results')).filter((r) => r.runId === run.id);
    assert.ok(results.length < 5, String(results.length));
    await setNumber(app, 'Delay between requests', 0);
    await snap('stopped');
  });

  test('runs beyond the 200 kept go, and their artifacts only when nothing else uses them', async () => {
    // Three real artifacts: one shared by two runs, one held by a single old run, one an open tab shows.
    const make = (text) =>
      app.evalAsync(async (t) => {
        const { token } = await window.desktopAPI.artifactCreate({});
        await window.desktopAPI.artifactWriteChunk(token, btoa(t));
        return (await window.desktopAPI.artifactFinish(token, {})).artifactId;
      }, text);
    const shared = await make('shared body');
    const alone = await make('body of one old run');
    const shown = await make('body an open tab shows');
    const result = (id, runId, artifactId) => ({
      id,
      runId,
      requestId: 'r-big',
      indexInRun: 0,
      request: request('r-big', 'Big', '/big'),
      response: { status: 200, statusText: 'OK', timeMs: 1, size: 10, headers: {}, artifactId },
    });
    const runRow = (id, timestamp) => ({
      id,
      collectionName: 'Old',
      environmentName: 'No Environment',
      timestamp,
      config: { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false },
      iterationCount: 1,
    });
    const existing = (await runnerRows(app, 'runs')).length;
    const runs = [];
    // The two oldest go once the next run is stored: 198 + existing + 1 new > 200.
    for (let i = 0; i < 200 - existing + 1; i++) runs.push(runRow(`old-${String(i).padStart(3, '0')}`, 1000 + i));
    await app.idbPut('runs', runs, RUNNER_DB);
    await app.idbPut(
      'results',
      [result('old-000-a', 'old-000', shared), result('old-000-b', 'old-000', alone), result('old-000-c', 'old-000', shown), result('old-150-a', 'old-150', shared)],
      RUNNER_DB,
    );
    await app.idbPut(
      'artifacts',
      [shared, alone, shown].map((artifactId, i) => ({ artifactId, size: 10, mime: 'text/plain', createdAt: 1, refCount: i === 0 ? 2 : 1 })),
      RUNNER_DB,
    );
    // An open tab shows the third body.
    await click(app, await byRole(app, 'button', 'Collections'));
    await app.dispatch({ type: 'tabs/openTab', payload: request('tab-req', 'Tab', '/x') });
    const tabs = await app.state('tabs');
    await app.dispatch({ type: 'tabs/sendRequest/fulfilled', meta: { arg: tabs.activeTabId }, payload: { tabId: tabs.activeTabId, response: { status: 200, statusText: 'OK', headers: {}, body: { artifactId: shown }, time: 1, size: 10 } } });
    await click(app, await byRole(app, 'button', 'Collection Runner'));
    await chooseOption(app, 'Collection', 'Rows');
    await runAndWait(app, 'Rows');
    await waitFor(async () => !(await runnerRows(app, 'runs')).some((r) => r.id === 'old-000'), { message: 'the oldest run removed' });
    const left = await runnerRows(app, 'runs');
    assert.equal(left.length, 200);
    assert.ok(!(await runnerRows(app, 'results')).some((r) => r.runId === 'old-000'));
    await waitFor(async () => !(await runnerRows(app, 'artifacts')).some((a) => a.artifactId === alone), { message: 'the unshared artifact row gone' });
    const rows = Object.fromEntries((await runnerRows(app, 'artifacts')).map((a) => [a.artifactId, a.refCount]));
    assert.equal(rows[shared], 1);
    assert.equal(rows[shown], 0);
    assert.equal((await app.call('artifactRead', { artifactId: alone })).ok, false);
    assert.equal((await app.call('artifactRead', { artifactId: shared })).ok, true);
    assert.equal((await app.call('artifactRead', { artifactId: shown })).ok, true);
    await snap('after-retention');
  });
});
