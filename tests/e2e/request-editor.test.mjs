// The request editor in the real window: typing a URL with variables until the tables follow,
// completion and quick add, headers by keyboard, a JSON body with Auto format, every auth type,
// an OAuth 2.0 token exchange and sign-in against loopback servers, and an OAuth 1.0 signature
// computed inside the web view and checked here.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createHmac } from 'node:crypto';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, screenshot, typeText, waitFor, sleep } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'request-editor');
const EL = 'element-6066-11e4-a52e-4f735466cecf';
const PANE = '[data-tab-view]:not([hidden]) .request-editor';

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));

function readBody(req) {
  return new Promise((resolve) => {
    let data = '';
    req.on('data', (c) => (data += c));
    req.on('end', () => resolve(data));
  });
}

const activeTab = async (app) => {
  const tabs = await app.state('tabs');
  return tabs.tabsById[tabs.activeTabId];
};

/** Focuses the editable element of a CodeMirror editor by its accessible name and puts the caret at the end. */
async function focusEditor(app, name) {
  const ref = await byRole(app, 'textbox', name, { within: PANE });
  await click(app, ref);
  await pressInPage(app, KEY.Control, '\uE010'); // Ctrl+End
  return ref;
}

describe('request editor', () => {
  let app;
  let shot = 0;
  let server;
  let port;
  const seen = [];
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);

  before(async () => {
    server = http.createServer(async (req, res) => {
      const body = await readBody(req);
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      const url = new URL(req.url, 'http://127.0.0.1');
      if (url.pathname === '/authorize') {
        // A provider that signs the user in at once and sends the browser to the callback.
        const cb = new URL(url.searchParams.get('redirect_uri'));
        cb.searchParams.set('code', 'CODE-1');
        cb.searchParams.set('state', url.searchParams.get('state') ?? '');
        res.writeHead(302, { location: cb.href });
        res.end();
        return;
      }
      if (url.pathname === '/token') {
        res.setHeader('content-type', 'application/json');
        res.end(JSON.stringify({ access_token: `tok-${seen.length}`, token_type: 'Bearer', refresh_token: 'ref-1', expires_in: 3600 }));
        return;
      }
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ ok: true }));
    });
    port = await listen(server);
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'button', 'New Request');
    // An active environment with the host.
    await app.dispatch({
      type: 'environments/addEnvironment',
      payload: { id: 'env-e2e', name: 'Local', variables: [{ id: 'v1', key: 'host', value: `127.0.0.1:${port}`, enabled: true, type: 'default' }, { id: 'v2', key: 'token', value: 's3cret', enabled: true, type: 'secret' }] },
    });
    await app.dispatch({ type: 'environments/setActiveEnvironment', payload: 'env-e2e' });
  });
  after(async () => {
    await app?.dispose();
    server?.close();
  });

  test('a new request: the URL with {{host}} is coloured and the tables follow the URL', async () => {
    await click(app, await byRole(app, 'button', 'New Request'));
    await byRole(app, 'textbox', 'URL', { within: PANE });
    await focusEditor(app, 'URL');
    await typeText(app, 'http://{{host}}/users/:id?q=a%20b&x=1');
    await waitFor(async () => (await activeTab(app)).request.params?.map((p) => `${p.key}=${p.value}`).join('&') === 'q=a%20b&x=1', {
      message: 'query rows from the URL',
    });
    await waitFor(async () => (await activeTab(app)).request.pathParams?.map((p) => p.key).join() === 'id', { message: 'path row' });
    const kinds = await app.exec(
      (sel) => [...document.querySelectorAll(sel + ' .variable-field-url .var-ref')].map((e) => [e.textContent, e.dataset.kind]),
      PANE,
    );
    assert.deepEqual(kinds, [['{{host}}', 'environment']]);
    await byRole(app, 'table', 'Query Params', { within: PANE });
    await byRole(app, 'table', 'Path Variables', { within: PANE });
    await snap('url-and-params');
  });

  test('the request editor with its tables passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'request editor with its tables');
  });

  test('URL completion lists what starts with the text and swallows a following }}', async () => {
    await focusEditor(app, 'URL');
    await typeText(app, '&y={{ho');
    const option = await byRole(app, 'option', { re: '^host' });
    assert.ok(option);
    await snap('url-completion');
    await sleep(200); // a completion list takes keys once it has been shown for a moment
    await pressInPage(app, KEY.Enter);
    await waitFor(async () => (await activeTab(app)).request.url.endsWith('&y={{host}}'), { message: 'completion applied' });
    await focusEditor(app, 'URL');
    await typeText(app, '/{{$gu');
    await byRole(app, 'option', { re: '^\\$guid' });
    await sleep(200);
    await pressInPage(app, KEY.Tab);
    await waitFor(async () => (await activeTab(app)).request.url.endsWith('/{{$guid}}'), { message: 'generator completion' });
  });

  test('quick add: double-clicking an unresolved reference adds it to the environment', async () => {
    await focusEditor(app, 'URL');
    await typeText(app, '&z={{newvar}}');
    await waitFor(async () => (await activeTab(app)).request.url.endsWith('/{{$guid}}&z={{newvar}}'), { message: 'typed after the generator', timeout: 5000 }).catch(async (e) => {
      throw new Error(e.message + ': ' + (await activeTab(app)).request.url);
    });
    await waitFor(() => app.exec((sel) => !!document.querySelector(sel + ' .var-unresolved'), PANE), { message: 'unresolved colour' });
    const ref = await app.wd('POST', '/execute/sync', { script: `return document.querySelector(arguments[0] + ' .var-unresolved');`, args: [PANE] });
    await app.wd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', origin: ref, x: 0, y: 0 },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
      ] }],
    });
    await app.wd('DELETE', '/actions');
    await byRole(app, 'dialog', 'Add variable');
    await snap('quick-add');
    await typeText(app, 'hello' + KEY.Enter);
    await waitFor(async () => (await app.state('environments')).environments.find((e) => e.id === 'env-e2e').variables.some((v) => v.key === 'newvar' && v.value === 'hello'), {
      message: 'variable added',
    });
    await waitFor(() => app.exec((sel) => !document.querySelector(sel + ' .variable-field-url .var-unresolved'), PANE), { message: 'now resolved' });
  });

  test('headers by keyboard, with name suggestions; imported markup stays text', async () => {
    await click(app, await byRole(app, 'tab', { re: '^Headers' }, { within: PANE }));
    await click(app, await byRole(app, 'button', 'Add Headers', { within: PANE }));
    const key = (await findAllByRole(app, 'combobox', 'Key', PANE)).at(-1);
    await click(app, key);
    await typeText(app, 'accept-l');
    await byRole(app, 'listbox', 'Header suggestions');
    await snap('header-suggestions');
    await pressInPage(app, KEY.Enter);
    await waitFor(async () => (await activeTab(app)).request.headers.some((h) => h.key === 'Accept-Language'), { message: 'header key' });
    const values = await findAllByRole(app, 'textbox', 'Value', PANE);
    await click(app, values.at(-1));
    await typeText(app, '<img src=x onerror=window.__xss=1>{{to');
    await byRole(app, 'option', { re: '^E?token' });
    await sleep(200);
    await pressInPage(app, KEY.Enter);
    await waitFor(async () => (await activeTab(app)).request.headers.some((h) => h.value === '<img src=x onerror=window.__xss=1>{{token}}'), { message: 'header value' });
    assert.equal(await app.exec(() => window.__xss ?? null), null);
    assert.equal(await app.exec((sel) => document.querySelectorAll(sel + ' img').length, PANE), 0);
    await snap('headers');
  });

  test('a JSON body and Auto format keep the tokens as typed', async () => {
    await click(app, await byRole(app, 'tab', { re: '^Body' }, { within: PANE }));
    const raw = await app.wd('POST', '/execute/sync', {
      script: `return [...document.querySelectorAll(arguments[0] + ' [role="radiogroup"][aria-label="Body type"] label')].find((l) => l.textContent.trim() === 'raw').querySelector('input');`,
      args: [PANE],
    });
    await click(app, raw);
    await waitFor(async () => (await activeTab(app)).request.body.type === 'raw', { message: 'raw body' });
    await app.exec((sel) => {
      const s = document.querySelector(sel + ' select[aria-label="Raw body type"]');
      const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      set.call(s, 'json');
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    }, PANE);
    await waitFor(async () => (await activeTab(app)).request.body.subType === 'json', { message: 'json sub-type' });
    await focusEditor(app, 'Request body');
    await typeText(app, '{"n":12345678901234567890,"f":1.0,"a":[1,2]}');
    await waitFor(async () => (await activeTab(app)).request.body.content?.startsWith('{"n"'), { message: 'body typed' });
    await click(app, await byRole(app, 'button', 'Auto format', { within: PANE }));
    await waitFor(async () => (await activeTab(app)).request.body.content === '{\n  "n": 12345678901234567890,\n  "f": 1.0,\n  "a": [\n    1,\n    2\n  ]\n}', {
      message: 'formatted body',
    });
    await snap('json-body-formatted');
  });

  test('every auth type has its editor', async () => {
    await click(app, await byRole(app, 'tab', { re: '^Auth' }, { within: PANE }));
    const pick = async (type) => {
      await app.exec((sel, t) => {
        const s = document.querySelector(sel + ' select[aria-label="Auth type"]');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, t);
        s.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
      }, PANE, type);
      await waitFor(async () => (await activeTab(app)).request.auth?.type === type, { message: `auth ${type}` });
    };
    const fields = {
      basic: ['Username', 'Password'],
      bearer: ['Token'],
      apikey: ['Key', 'Value', 'Add to'],
      oauth1: ['Consumer Key', 'Consumer Secret', 'Access Token', 'Token Secret', 'Signature Method'],
      oauth2: ['Access Token', 'Token Type', 'Header Prefix'],
    };
    for (const [type, names] of Object.entries(fields)) {
      await pick(type);
      await waitFor(() => app.exec((sel, list) => list.every((n) => document.querySelector(`${sel} [aria-label="${n}"]`)), PANE, names), { message: `${type} fields` });
      await snap(`auth-${type}`);
    }
    await pick('none');
    assert.ok(await app.exec((sel) => document.querySelector(sel).textContent.includes('No authentication will be applied.'), PANE));
  });

  test('OAuth 1.0 signed inside the web view verifies here', async () => {
    const tab = await activeTab(app);
    await app.dispatch({
      type: 'tabs/updateRequestInTab',
      payload: {
        tabId: tab.id,
        changes: {
          method: 'GET', url: `http://{{host}}/photos?size=original`, params: [{ id: 'p1', key: 'size', value: 'original', enabled: true }], pathParams: [], headers: [],
          body: { type: 'none' },
          auth: { type: 'oauth1', oauth1: { consumerKey: 'ck', consumerSecret: 'cs', accessToken: 'at', tokenSecret: 'ts', signatureMethod: 'HMAC-SHA1' } },
        },
      },
    });
    const before = seen.length;
    await click(app, await byRole(app, 'button', 'Send', { within: PANE }));
    const got = await waitFor(() => seen.slice(before).find((r) => r.url.startsWith('/photos')), { message: 'signed request' });
    const header = got.headers.authorization;
    const params = Object.fromEntries([...header.slice(6).matchAll(/(\w+)="([^"]*)"/g)].map((m) => [m[1], decodeURIComponent(m[2])]));
    const enc = (s) => encodeURIComponent(s).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
    const pairs = [...Object.entries(params).filter(([k]) => k !== 'oauth_signature'), ['size', 'original']].map(([k, v]) => [enc(k), enc(v)]).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : 1));
    const base = ['GET', enc(`http://127.0.0.1:${port}/photos`), enc(pairs.map(([k, v]) => `${k}=${v}`).join('&'))].join('&');
    assert.equal(params.oauth_signature, createHmac('sha1', 'cs&ts').update(base).digest('base64'));
    assert.match(params.oauth_nonce, /^[0-9a-f]{32}$/);
  });

  test('OAuth 2.0: client credentials through the native sender, then a sign-in with the code grant', async () => {
    const tab = await activeTab(app);
    await app.dispatch({
      type: 'tabs/updateRequestInTab',
      payload: {
        tabId: tab.id,
        changes: {
          auth: {
            type: 'oauth2',
            oauth2Config: {
              grantType: 'client_credentials', tokenType: 'Bearer', clientAuthentication: 'basic_auth_header', redirectUri: `http://127.0.0.1:${port}/callback`,
              clientId: 'cid', clientSecret: 'sec', authorizationUrl: `http://127.0.0.1:${port}/authorize`, tokenUrl: `http://127.0.0.1:${port}/token`,
              scope: 'read', state: '', accessToken: '', refreshToken: '', headerPrefix: '', audience: '', tokenName: 'e2e',
            },
          },
        },
      },
    });
    let before = seen.length;
    await click(app, await byRole(app, 'button', 'Get New Access Token', { within: PANE }));
    const tokenCall = await waitFor(() => seen.slice(before).find((r) => r.url === '/token'), { message: 'token request' });
    assert.equal(tokenCall.method, 'POST');
    assert.equal(tokenCall.headers.authorization, 'Basic ' + Buffer.from('cid:sec').toString('base64'));
    assert.equal(tokenCall.body, 'grant_type=client_credentials&scope=read');
    await waitFor(async () => (await activeTab(app)).request.auth.oauth2Config.accessToken?.startsWith('tok-'), { message: 'token stored' });
    await snap('oauth2-token');

    await app.exec((sel) => {
      const s = document.querySelector(sel + ' select[aria-label="Grant Type"]');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'authorization_code');
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    }, PANE);
    await waitFor(async () => (await activeTab(app)).request.auth.oauth2Config.grantType === 'authorization_code', { message: 'grant switched' });
    before = seen.length;
    await click(app, await byRole(app, 'button', 'Get New Access Token', { within: PANE }));
    const exchange = await waitFor(() => seen.slice(before).find((r) => r.url === '/token'), { message: 'code exchange', timeout: 60_000 });
    assert.match(exchange.body, /^grant_type=authorization_code&code=CODE-1&redirect_uri=/);
    const authorize = seen.slice(before).find((r) => r.url.startsWith('/authorize'));
    assert.ok(authorize, 'the sign-in window loaded the provider');
    await waitFor(async () => (await activeTab(app)).request.auth.oauth2Config.accessToken === `tok-${seen.indexOf(exchange) + 1}`, { message: 'code token stored' });
    await snap('oauth2-signed-in');
  });

  test('the Variables dialog lists the references of the request', async () => {
    await click(app, await byRole(app, 'button', 'Variables in request', { within: PANE }));
    const dialog = await byRole(app, 'dialog', 'Variables');
    assert.ok(dialog);
    assert.ok(await app.exec(() => document.querySelector('[role="dialog"]').textContent.includes('Active: Local')));
    await snap('variables-dialog');
    await pressInPage(app, KEY.Escape);
    await waitFor(async () => (await findAllByRole(app, 'dialog', 'Variables')).length === 0, { message: 'dialog closed' });
    await sleep(50);
  });

  test('rows reorder by keyboard and the URL follows; bulk edit both ways', async () => {
    const tab = await activeTab(app);
    const row = (id, key, value) => ({ id, key, value, enabled: true });
    await app.dispatch({
      type: 'tabs/updateRequestInTab',
      payload: { tabId: tab.id, changes: { url: 'http://{{host}}/r?a=1&b=2&c=3', params: [row('a', 'a', '1'), row('b', 'b', '2'), row('c', 'c', '3')], headers: [] } },
    });
    await click(app, await byRole(app, 'tab', { re: '^Params' }, { within: PANE }));
    const handles = await findAllByRole(app, 'button', 'Drag to reorder', PANE);
    await app.exec((el) => {
      el.focus();
      return true;
    }, handles[0]);
    await pressInPage(app, ' ');
    await sleep(150);
    await pressInPage(app, KEY.ArrowDown);
    await sleep(150);
    await pressInPage(app, ' ');
    await waitFor(async () => (await activeTab(app)).request.params.map((p) => p.key).join() === 'b,a,c', { message: 'rows reordered' });
    await waitFor(async () => (await activeTab(app)).request.url === 'http://{{host}}/r?b=2&a=1&c=3', { message: 'URL rebuilt' });
    await snap('params-reordered');

    await click(app, await byRole(app, 'tab', { re: '^Headers' }, { within: PANE }));
    await click(app, await byRole(app, 'button', 'Bulk Edit', { within: PANE }));
    await focusEditor(app, 'Headers bulk edit');
    await typeText(app, 'X-One: 1' + KEY.Enter + '//X-Two=a:b');
    await snap('headers-bulk-edit');
    await click(app, await byRole(app, 'button', 'Key-Value Edit', { within: PANE }));
    await waitFor(
      async () => JSON.stringify((await activeTab(app)).request.headers.map((h) => [h.key, h.value, h.enabled])) === JSON.stringify([['X-One', '1', true], ['X-Two', 'a:b', false]]),
      { message: 'bulk rows' },
    );
    await snap('headers-after-bulk');
  });
});
