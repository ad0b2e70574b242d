// Sending from the real window against loopback servers: a request made in the sidebar with a
// variable from the environment, sent with Ctrl+Enter; the response's status, time, size, body,
// headers, cookies, redirects and TLS details on screen; time limit, query encoding, a stored large
// body loaded in slices, the console, the cookie manager, and everything still there after a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { rmSync } from 'node:fs';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, screenshot, typeInto, waitFor, sleep } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';
import { startSendServers } from './lib/sendServers.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'send');
const ACTIVE = '[data-tab-view]:not([hidden])';

const text = (app, selector) => app.exec((s) => document.querySelector(s)?.textContent ?? null, selector);
const activeTab = async (app) => {
  const tabs = await app.state('tabs');
  return tabs.tabsById[tabs.activeTabId];
};
const bodyText = (app) =>
  app.exec((s) => {
    const el = document.querySelector(s + ' .resp-editor .cm-content');
    return el ? [...el.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n') : null;
  }, ACTIVE);

async function setUrl(app, url) {
  const tab = await activeTab(app);
  const field = await byRole(app, 'textbox', 'URL', { within: ACTIVE });
  await click(app, field);
  // Select what is there and type over it, as a user would.
  await pressInPage(app, KEY.Control, 'a');
  await pressInPage(app, KEY.Backspace);
  await typeInto(app, field, url);
  await waitFor(async () => (await app.state('tabs')).tabsById[tab.id].request.url === url, { message: `URL ${url}` });
  return tab.id;
}

async function sendAndWait(app, tabId, { keys = true } = {}) {
  const before = (await app.state('tabs')).tabsById[tabId].response;
  if (keys) {
    await click(app, await byRole(app, 'textbox', 'URL', { within: ACTIVE }));
    await pressInPage(app, KEY.Control, KEY.Enter);
  } else await click(app, await byRole(app, 'button', 'Send', { within: ACTIVE }));
  await waitFor(
    async () => {
      const t = (await app.state('tabs')).tabsById[tabId];
      return !t.loading && (t.error || (t.response && t.response !== before)) ? t : null;
    },
    { message: 'the response', timeout: 60_000 },
  );
  return (await app.state('tabs')).tabsById[tabId];
}

describe('sending and the response view', () => {
  let app;
  let servers;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  let tabId;

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    servers = await startSendServers();
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
    await app.dispatch({
      type: 'environments/addEnvironment',
      payload: { id: 'env-loopback', name: 'Loopback', variables: [{ id: 'v1', key: 'host', value: `127.0.0.1:${servers.mainPort}`, enabled: true }] },
    });
    await app.dispatch({ type: 'environments/setActiveEnvironment', payload: 'env-loopback' });
  });
  after(async () => {
    await app?.dispose();
    await servers?.close();
  });

  test('a request made in the sidebar, sent with Ctrl+Enter, shows status, time, size, body, headers and cookies', async () => {
    await click(app, await byRole(app, 'button', 'More actions'));
    await click(app, await byRole(app, 'menuitem', 'New Request'));
    await byRole(app, 'textbox', 'URL', { within: ACTIVE });
    await snap('new-request');
    tabId = await setUrl(app, 'http://{{host}}/json');
    const tab = await sendAndWait(app, tabId);
    assert.equal(tab.error, null, JSON.stringify((await app.state('console')).logs.map((l) => l.message)));
    assert.equal(tab.response.status, 200);
    assert.equal(servers.seen.main.at(-1).url, '/json');
    assert.equal(servers.seen.main.at(-1).headers['user-agent'], 'PellanRestClient/1.0');

    await waitFor(async () => (await text(app, `${ACTIVE} .resp-status`)) === '200 OK', { message: 'status on screen' });
    assert.match(await app.exec((s) => document.querySelector(s + ' [aria-label^="Response time "]').textContent, ACTIVE), /^\d+ ms$/);
    assert.equal(await app.exec((s) => document.querySelector(s + ' [aria-label^="Response size "]').textContent, ACTIVE), `${tab.response.size} B`);
    assert.equal(tab.response.size, 72);
    // The body is re-indented without touching its numbers.
    const body = await waitFor(async () => {
      const b = await bodyText(app);
      return b && b.includes('"tags"') ? b : null;
    }, { message: 'formatted body' });
    assert.ok(body.includes('"id": 12345678901234567890'), body);
    assert.ok(body.includes('"price": 1.0'), body);
    await snap('body');

    // Timing breakdown.
    await click(app, await byRole(app, 'button', { re: '^Response time \\d+ ms$' }, { within: ACTIVE }));
    await byRole(app, 'dialog', 'Response Time');
    assert.ok((await text(app, '[role="dialog"][aria-label="Response Time"]')).includes('Waiting (TTFB)'));
    await snap('timing');
    await pressInPage(app, KEY.Escape);
    await waitFor(async () => (await findAllByRole(app, 'dialog', 'Response Time')).length === 0, { message: 'the timing panel closed' });

    await click(app, await byRole(app, 'tab', { re: '^Headers' }, { within: `${ACTIVE} .resp-pane` }));
    await waitFor(() => text(app, `${ACTIVE} table[aria-label="Response headers"]`), { message: 'the headers table' });
    assert.ok((await text(app, `${ACTIVE} .resp-table`)).includes('x-served-by'));
    await snap('headers');

    await click(app, await byRole(app, 'tab', { re: '^Cookies' }, { within: `${ACTIVE} .resp-pane` }));
    const cookies = await text(app, `${ACTIVE} [aria-label="Response cookies"]`);
    assert.ok(cookies.includes('session') && cookies.includes('abc123') && cookies.includes('(host-only)'), cookies);
    await snap('cookies');

    // The jar now sends them back.
    await sendAndWait(app, tabId);
    assert.equal(servers.seen.main.at(-1).headers.cookie, 'session=abc123; theme=dark');
  });

  test('the response view passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'response view');
  });

  test('a redirect to another port: hops on the Timeline, credentials not carried across origins, cookies per hop', async () => {
    await app.dispatch({
      type: 'tabs/updateRequestInTab',
      payload: { tabId, changes: { headers: [{ id: 'h1', key: 'Authorization', value: 'Bearer secret-token', enabled: true }] } },
    });
    await setUrl(app, 'http://{{host}}/redirect');
    const tab = await sendAndWait(app, tabId);
    assert.equal(tab.response.status, 200);
    assert.equal(servers.seen.main.at(-1).headers.authorization, 'Bearer secret-token');
    const landing = servers.seen.other.at(-1);
    assert.equal(landing.url, '/landing');
    assert.equal(landing.headers.authorization, undefined, 'authorization must not reach another origin');
    assert.equal(landing.headers.cookie, undefined, 'cookie must not reach another origin');

    await click(app, await byRole(app, 'tab', 'Timeline', { within: `${ACTIVE} .resp-pane` }));
    const timeline = await text(app, `${ACTIVE} [aria-label="Redirects"]`);
    assert.ok(timeline.includes('Hop 1 Redirect') && timeline.includes('302') && timeline.includes(`localhost:${servers.otherPort}/landing`), timeline);
    assert.ok(timeline.includes('Final URL:'), timeline);
    await click(app, (await findAllByRole(app, 'button', { re: '^Hop 1' }, `${ACTIVE} .resp-timeline`))[0]);
    assert.ok((await text(app, `${ACTIVE} .resp-timeline`)).includes('Cookies (1)'));
    await snap('timeline');

    // The jar holds the hop's cookie for 127.0.0.1 and the final one for localhost.
    const jar = (await app.state('cookieJar')).jarJSON.cookies.map((c) => `${c.key}@${c.domain}`).sort();
    assert.ok(jar.includes('hop@127.0.0.1') && jar.includes('landed@localhost'), jar.join());
    await app.dispatch({ type: 'tabs/updateRequestInTab', payload: { tabId, changes: { headers: [] } } });
  });

  test('the cookie manager lists the jar by domain and edits a cookie', async () => {
    await app.dispatch({ type: 'modals/openModal', payload: 'cookies' });
    const dialog = await byRole(app, 'dialog', 'Manage Cookies');
    const groups = await app.exec(() => [...document.querySelectorAll('.cookie-group')].map((g) => g.getAttribute('aria-label')));
    assert.deepEqual(groups, ['127.0.0.1', 'localhost']);
    await snap('cookie-manager');
    await click(app, await byRole(app, 'button', 'theme', { within: '.cookie-manager' }));
    const area = await byRole(app, 'textbox', 'Cookie', { within: '.cookie-manager' });
    const editText = await app.exec(() => document.querySelector('.cookie-textarea').value);
    assert.equal(editText, 'theme=dark; Path=/'); // host-only: no Domain
    await app.wd('POST', `/element/${area['element-6066-11e4-a52e-4f735466cecf']}/clear`, {});
    await typeInto(app, area, 'theme=light; Path=/');
    await snap('cookie-edit');
    await click(app, await byRole(app, 'button', 'Save', { within: '.cookie-form' }));
    await waitFor(async () => (await app.state('cookieJar')).jarJSON.cookies.some((c) => c.key === 'theme' && c.value === 'light' && c.hostOnly), {
      message: 'the edited cookie',
    });
    await click(app, await byRole(app, 'button', 'Close cookie manager'));
    void dialog;
  });

  test('TLS details of an https response', async () => {
    await app.dispatch({ type: 'settings/setSslVerificationEnabled', payload: false });
    await setUrl(app, `https://localhost:${servers.tlsPort}/`);
    const tab = await sendAndWait(app, tabId, { keys: false });
    assert.equal(tab.error, null);
    assert.equal(tab.response.status, 200);
    await click(app, await byRole(app, 'button', 'Network info', { within: ACTIVE }));
    const info = await text(app, '[role="dialog"][aria-label="Network info"]');
    assert.ok(info.includes('TLS Protocol') && /TLSv1\.[23]/.test(info), info);
    assert.ok(info.includes('Certificate CN') && info.includes('localhost'), info);
    await snap('tls');
    await pressInPage(app, KEY.Escape);
    await waitFor(async () => (await findAllByRole(app, 'dialog', 'Network info')).length === 0, { message: 'the network panel closed' });
    await app.dispatch({ type: 'settings/setSslVerificationEnabled', payload: true });
  });

  test('the time limit cancels a slow request; typed query text is sent once-encoded', async () => {
    // While a send runs over the last response, the loading state covers that response on screen.
    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 5000 });
    await setUrl(app, 'http://{{host}}/slow?ms=1500');
    assert.ok((await app.state('tabs')).tabsById[tabId].response, 'a response to keep');
    await click(app, await byRole(app, 'textbox', 'URL', { within: ACTIVE }));
    await pressInPage(app, KEY.Control, KEY.Enter);
    await byRole(app, 'status', 'Response', { within: ACTIVE });
    const cover = await app.exec((active) => {
      const state = document.querySelector(`${active} .resp-view [role="status"]`);
      const r = state.getBoundingClientRect();
      const points = [[0.5, 0.5], [0.1, 0.1], [0.9, 0.9]].map(([fx, fy]) => document.elementFromPoint(r.x + r.width * fx, r.y + r.height * fy));
      return { covered: points.every((el) => state.contains(el)), text: state.textContent, height: r.height };
    }, ACTIVE);
    assert.ok(cover.covered && cover.height > 100, JSON.stringify(cover));
    assert.equal(cover.text, 'Loading...Waiting for response from the server.');
    await snap('sending-over-a-response');
    await waitFor(async () => !(await app.state('tabs')).tabsById[tabId].loading, { message: 'the slow answer', timeout: 10_000 });
    await waitFor(async () => (await findAllByRole(app, 'status', 'Response')).length === 0, { message: 'the loading state put away' });

    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 400 });
    await setUrl(app, 'http://{{host}}/slow?ms=3000');
    const tab = await sendAndWait(app, tabId);
    assert.equal(tab.error, 'Request timed out after 400 ms');
    await byRole(app, 'alert', 'Response');
    assert.ok((await text(app, `${ACTIVE} .resp-state`)).includes('Could not get response'));
    await snap('timeout');
    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 5000 });

    await setUrl(app, 'http://{{host}}/echo?q=a%20b&x=%2F');
    await sleep(400); // the query table follows the URL after a short pause
    await sendAndWait(app, tabId);
    assert.equal(servers.seen.main.at(-1).url, '/echo?q=a%20b&x=%2F');
  });

  test('a body over 10 MiB arrives as a preview and loads whole, a character on a slice border intact', async () => {
    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 0 });
    await setUrl(app, 'http://{{host}}/big');
    const tab = await sendAndWait(app, tabId);
    assert.equal(tab.response.body.truncated, true);
    const banner = await waitFor(() => text(app, `${ACTIVE} .resp-banner`), { message: 'the banner' });
    assert.match(banner, /^Response is 10\.29 MB — showing first 512 B preview only\./);
    await snap('large-preview');
    await click(app, await byRole(app, 'button', 'Load full response', { within: ACTIVE }));
    await waitFor(async () => !(await text(app, `${ACTIVE} .resp-banner`)), { message: 'the whole body', timeout: 60_000 });
    await waitFor(async () => ((await bodyText(app)) ?? '').includes('"items"'), { message: 'the formatted body', timeout: 60_000 });
    // Search the loaded text: one euro sign, no replacement character.
    await click(app, await byRole(app, 'button', 'Find (Ctrl+F)', { within: ACTIVE }));
    const find = await byRole(app, 'textbox', 'Find', { within: ACTIVE });
    await typeInto(app, find, '€');
    await waitFor(async () => (await text(app, `${ACTIVE} .resp-search-count`)) === '1 match', { message: 'one match' });
    await snap('large-loaded');
    await app.wd('POST', `/element/${find['element-6066-11e4-a52e-4f735466cecf']}/clear`, {});
    await typeInto(app, find, '\uFFFD');
    await waitFor(async () => (await text(app, `${ACTIVE} .resp-search-count`)) === '0 matches', { message: 'no replacement character' });
    // The filter runs on the whole loaded body.
    await click(app, await byRole(app, 'button', 'Show filter (JSONPath)', { within: ACTIVE }));
    const filter = await byRole(app, 'combobox', 'JSONPath filter', { within: ACTIVE });
    await typeInto(app, filter, '$.items[-1:]');
    await pressInPage(app, KEY.Enter);
    await waitFor(async () => (await bodyText(app)) === '[\n  "end"\n]', { message: 'the filter on the whole body', timeout: 60_000 });
    await snap('large-filtered');
    await click(app, await byRole(app, 'button', 'Clear filters', { within: ACTIVE }));
    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 5000 });
  });

  test('audio plays from the response and a PDF is previewed in a frame', async () => {
    await setUrl(app, 'http://{{host}}/media/wav');
    await sendAndWait(app, tabId);
    // The page's policy lets media load from data: URLs: the player reads the sound's length.
    const audio = await waitFor(
      () => app.exec((s) => {
        const a = document.querySelector(s + ' .resp-pane:not([hidden]) audio');
        return a && !a.error && a.readyState >= 1 ? { duration: a.duration } : null;
      }, ACTIVE),
      { message: 'the audio player with its metadata' },
    );
    assert.ok(Math.abs(audio.duration - 0.5) < 0.05);
    await snap('audio');
    await setUrl(app, 'http://{{host}}/media/pdf');
    await sendAndWait(app, tabId);
    const frame = await byRole(app, 'button', 'Preview PDF', { within: ACTIVE });
    assert.equal((await app.exec((s) => document.querySelector(s + ' .resp-pdf iframe')?.getAttribute('src')?.slice(0, 33), ACTIVE)), 'data:application/pdf;base64,JVBER');
    assert.ok(frame);
    await sleep(5000);
    await snap('pdf-preview');
  });

  test('the console keeps a line per request and response', async () => {
    await click(app, await byRole(app, 'button', 'Console', { within: 'footer' }));
    await byRole(app, 'region', 'Console');
    await waitFor(async () => (await app.exec(() => document.querySelectorAll('.console-row').length)) > 0, { message: 'console rows' });
    const logs = (await app.state('console')).logs;
    assert.ok(logs.some((l) => l.level === 'INFO' && /^GET http:\/\/127\.0\.0\.1:\d+\/json$/.test(l.message)));
    assert.ok(logs.some((l) => /^Response 200 in \d+ms$/.test(l.message)));
    await snap('console');
  });

  test('after a restart the request, its response and the history are still there', async () => {
    // A body large enough to be kept apart from the tab's row.
    await setUrl(app, 'http://{{host}}/wide');
    const sent = await sendAndWait(app, tabId);
    assert.ok(typeof sent.response.body === 'string' && sent.response.body.length > 100_000);
    // An edit after the response writes the row again.
    await app.dispatch({ type: 'tabs/updateRequestInTab', payload: { tabId, changes: { name: 'Wide' } } });
    const history = (await app.state('history')).requests;
    assert.ok(history.length >= 6);
    assert.match(history[0].id, /^hist-\d+$/);
    await app.restart();
    await byRole(app, 'tree', 'Collections');
    const after = (await app.state('history')).requests;
    assert.deepEqual(after.map((h) => h.id), history.map((h) => h.id));
    const tab = (await app.state('tabs')).tabsById[tabId];
    assert.equal(tab.request.name, 'Wide');
    assert.equal(tab.response.status, 200);
    assert.equal(tab.response.body, sent.response.body);
    await waitFor(async () => (await text(app, `${ACTIVE} .resp-status`)) === '200 OK', { message: 'status on screen after the restart' });
    await waitFor(async () => ((await bodyText(app)) ?? '').includes('"text": "row 0 é € 😀"'), { message: 'the formatted body after the restart' });
    const stored = (await app.state('collections')).collections.flatMap((c) => c.requests).find((r) => r.url === 'http://{{host}}/wide');
    assert.ok(stored, 'the sent request was written into its collection');
    await snap('after-restart');
  });
});
