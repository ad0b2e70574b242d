// GraphQL requests in the real window against loopback servers: the schema fetched by introspection
// through a URL with an environment variable and reused from the cache, failure toasts, the explorer
// writing the query, the docs and the schema tab, and subscriptions over the native WebSocket session
// whose handshake carries the request's bearer header, with Stop.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { rmSync } from 'node:fs';
import { Tolvek, byRole, click, findAllByRole, screenshot, typeInto, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';
import { SDL_TEXT, startGraphQLServers } from './lib/graphqlServers.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'graphql');
const ACTIVE = '[data-tab-view]:not([hidden])';
const INTROSPECTION = (h) => typeof h.params?.query === 'string' && h.params.query.includes('__schema');

const activeTabId = async (app) => (await app.state('tabs')).activeTabId;
const tabOf = async (app, id) => (await app.state('tabs')).tabsById[id];
const statusLine = (app) => app.exec((s) => document.querySelector(s + ' [aria-label="Schema status"]')?.textContent ?? null, ACTIVE);
const toasts = (app) => app.exec(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent));
const waitToast = (app, text) =>
  waitFor(async () => (await toasts(app)).some((t) => t.includes(text)), { message: `toast "${text}"` });
const subState = (app) => app.exec((s) => document.querySelector(s + ' [aria-label="Subscription state"]')?.textContent ?? null, ACTIVE);
const subCount = (app) => app.exec((s) => document.querySelector(s + ' .gql-sub-count')?.textContent ?? null, ACTIVE);

describe('GraphQL requests', () => {
  let app;
  let servers;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);

  async function newGraphQLTab(url) {
    const before = await activeTabId(app);
    await click(app, await byRole(app, 'button', 'New'));
    await click(app, await byRole(app, 'menuitem', 'GraphQL'));
    const id = await waitFor(async () => {
      const now = await activeTabId(app);
      return now && now !== before ? now : null;
    }, { message: 'a new GraphQL tab' });
    await byRole(app, 'tablist', 'GraphQL sections', { within: ACTIVE });
    const field = await byRole(app, 'textbox', 'URL', { within: ACTIVE });
    await click(app, field);
    await typeInto(app, field, url);
    await waitFor(async () => (await tabOf(app, id)).request.url === url, { message: `URL ${url}` });
    return id;
  }
  const setQuery = (tabId, query) => app.dispatch({ type: 'tabs/updateGraphQLQuery', payload: { tabId, query } });
  const bearer = async (tabId, token) => {
    await app.dispatch({ type: 'tabs/updateAuthType', payload: { tabId, type: 'bearer' } });
    await app.dispatch({ type: 'tabs/updateAuthBearer', payload: { tabId, token } });
  };

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    servers = await startGraphQLServers({
      files: {
        '/schema.graphql': { type: 'text/plain', body: SDL_TEXT },
        '/page': { type: 'text/html', body: '<html>not json</html>' },
      },
    });
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
    await app.dispatch({
      type: 'environments/addEnvironment',
      payload: {
        id: 'env-gql',
        name: 'GraphQL',
        variables: [
          { id: 'v1', key: 'baseUrl', value: `http://127.0.0.1:${servers.httpPort}`, enabled: true },
          { id: 'v2', key: 'wsBase', value: `http://127.0.0.1:${servers.wsPort}`, enabled: true },
          { id: 'v3', key: 'token', value: 'sekret-42', enabled: true },
        ],
      },
    });
    await app.dispatch({ type: 'environments/setActiveEnvironment', payload: 'env-gql' });
  });
  after(async () => {
    await app?.dispose();
    await servers?.close();
  });

  let tabId;
  test('Fetch Schema introspects the resolved URL with the auth header; the cache serves a second tab, Fetch again replaces it', async () => {
    tabId = await newGraphQLTab('{{baseUrl}}/graphql');
    await bearer(tabId, '{{token}}');
    assert.equal(await waitFor(() => statusLine(app), { message: 'status line' }), 'No schema — autocomplete unavailable');
    await snap('empty-query');
    await click(app, await byRole(app, 'button', 'Fetch Schema', { within: ACTIVE }));
    await waitFor(async () => (await statusLine(app)) === 'Schema loaded — autocomplete active', { message: 'schema loaded' });
    await waitToast(app, 'Schema loaded');
    const sent = servers.seen.http.filter(INTROSPECTION);
    assert.equal(sent.length, 1);
    assert.equal(sent[0].headers.authorization, 'Bearer sekret-42');
    assert.equal(sent[0].headers.accept, 'application/json');
    assert.ok(!sent[0].params.query.includes('specifiedByURL'));
    await snap('schema-loaded');

    // A second tab on the same endpoint uses the cached schema without a request.
    const second = await newGraphQLTab('{{baseUrl}}/graphql');
    await waitFor(async () => (await statusLine(app)) === 'Schema loaded — autocomplete active', { message: 'cached schema in the second tab' });
    assert.equal(servers.seen.http.filter(INTROSPECTION).length, 1);
    // Fetch Schema within five minutes still sends a new introspection.
    await click(app, await byRole(app, 'button', 'Fetch Schema', { within: ACTIVE }));
    await waitFor(() => servers.seen.http.filter(INTROSPECTION).length === 2, { message: 'a second introspection' });
    await waitFor(async () => (await statusLine(app)) === 'Schema loaded — autocomplete active', { message: 'loaded again' });
    await app.dispatch({ type: 'tabs/closeTab', payload: second });
    await app.dispatch({ type: 'tabs/setActiveTab', payload: tabId });
  });

  test('typing a query completes field names from the schema', async () => {
    await setQuery(tabId, '');
    const editor = await byRole(app, 'textbox', 'GraphQL query', { within: ACTIVE });
    await click(app, editor);
    await typeInto(app, editor, '{ us');
    const options = await waitFor(
      () => app.exec(() => [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((l) => l.textContent)),
      { message: 'completion list' },
    ).then(async () => waitFor(async () => {
      const l = await app.exec(() => [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((li) => li.textContent));
      return l.length ? l : null;
    }, { message: 'completion options' }));
    assert.ok(options.some((o) => o.startsWith('users')), JSON.stringify(options));
    await snap('completion');
  });

  test('the explorer writes the query from checked fields, Send posts it and the response shows', async () => {
    await click(app, await byRole(app, 'button', 'Explorer', { within: ACTIVE }));
    await byRole(app, 'complementary', 'Schema explorer', { within: ACTIVE });
    await click(app, await byRole(app, 'checkbox', 'Select field users', { within: ACTIVE }));
    await waitFor(async () => (await tabOf(app, tabId)).request.body.query.startsWith('query'), { message: 'generated query' });
    assert.equal((await tabOf(app, tabId)).request.body.query, 'query {\n  users {\n      id\n      name\n      role\n    }\n}');
    await click(app, await byRole(app, 'checkbox', 'Select argument first', { within: ACTIVE }));
    await waitFor(async () => (await tabOf(app, tabId)).request.body.query.includes('$users_first'), { message: 'argument in the query' });
    assert.equal(
      (await tabOf(app, tabId)).request.body.query,
      'query($users_first: Int) {\n  users(first: $users_first) {\n      id\n      name\n      role\n    }\n}',
    );
    await snap('explorer');
    // Unchecking the root field removes everything below it.
    await click(app, await byRole(app, 'checkbox', 'Select field users', { within: ACTIVE }));
    await waitFor(async () => (await tabOf(app, tabId)).request.body.query === '', { message: 'query emptied' });
    await setQuery(tabId, '{ users(first: 1) { name } }');
    await app.dispatch({ type: 'tabs/updateGraphQLVariables', payload: { tabId, variables: '' } });
    const before = servers.seen.http.length;
    await click(app, await byRole(app, 'button', 'Send', { within: ACTIVE }));
    await waitFor(async () => (await tabOf(app, tabId)).response?.status === 200, { message: 'the response', timeout: 60_000 });
    const posted = servers.seen.http.slice(before).find((h) => !INTROSPECTION(h));
    assert.equal(posted.params.query, '{ users(first: 1) { name } }');
    assert.equal(posted.headers.authorization, 'Bearer sekret-42');
    await snap('response');
  });

  test('the GraphQL request with its response passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'GraphQL request with its response');
  });

  test('Prettify formats the query; bad GraphQL and bad variables give their toasts', async () => {
    await click(app, await byRole(app, 'button', 'Prettify query', { within: ACTIVE }));
    await waitFor(async () => (await tabOf(app, tabId)).request.body.query === '{\n  users(first: 1) {\n    name\n  }\n}', { message: 'printed query' });
    await waitToast(app, 'Query formatted');
    await setQuery(tabId, '{ users(');
    await click(app, await byRole(app, 'button', 'Prettify query', { within: ACTIVE }));
    await waitToast(app, 'Invalid GraphQL: Syntax Error');
    await click(app, await byRole(app, 'button', 'Variables', { within: ACTIVE }));
    await app.dispatch({ type: 'tabs/updateGraphQLVariables', payload: { tabId, variables: '{"a":' } });
    await click(app, await byRole(app, 'button', 'Format variables JSON', { within: ACTIVE }));
    await waitToast(app, 'Invalid JSON in variables');
    await app.dispatch({ type: 'tabs/updateGraphQLVariables', payload: { tabId, variables: '{"a":1}' } });
    await click(app, await byRole(app, 'button', 'Format variables JSON', { within: ACTIVE }));
    await waitFor(async () => (await tabOf(app, tabId)).request.body.variables === '{\n  "a": 1\n}', { message: 'formatted variables' });
    await app.dispatch({ type: 'tabs/updateGraphQLVariables', payload: { tabId, variables: '' } });
  });

  test('schema failures: a closed port and an answer that is not JSON show their texts', async () => {
    const t = await newGraphQLTab(`http://127.0.0.1:${servers.staticPort}/page`);
    await click(app, await byRole(app, 'button', 'Fetch Schema', { within: ACTIVE }));
    await waitToast(app, 'Schema fetch failed: Introspection response is not valid JSON');
    await waitFor(async () => (await statusLine(app)) === 'Introspection response is not valid JSON', { message: 'error in the status line' });
    await snap('fetch-failed');
    await app.dispatch({ type: 'tabs/updateRequestUrl', payload: { tabId: t, url: `http://127.0.0.1:${servers.staticPort}/missing` } });
    await click(app, await byRole(app, 'button', 'Fetch Schema', { within: ACTIVE }));
    await waitToast(app, 'Schema fetch failed: Introspection failed with HTTP 404: Not Found');
    await app.dispatch({ type: 'tabs/updateRequestUrl', payload: { tabId: t, url: '' } });
    await click(app, await byRole(app, 'button', 'Fetch Schema', { within: ACTIVE }));
    await waitToast(app, 'Enter a URL first to fetch the schema');
    await app.dispatch({ type: 'tabs/closeTab', payload: t });
    await app.dispatch({ type: 'tabs/setActiveTab', payload: tabId });
  });

  test('Docs browse the schema; the Schema tab loads an SDL file by URL', async () => {
    await click(app, await byRole(app, 'tab', 'Docs', { within: ACTIVE }));
    await byRole(app, 'navigation', 'Breadcrumb', { within: ACTIVE });
    await click(app, await byRole(app, 'button', 'User', { within: ACTIVE }));
    const page = await byRole(app, 'article', 'Type User', { within: ACTIVE });
    const text = await app.exec((el) => el.textContent, page);
    assert.ok(text.includes('Object') && text.includes('A person') && text.includes('friends'), text);
    await click(app, await byRole(app, 'button', 'ID', { within: ACTIVE }));
    const id = await app.exec((el) => el.textContent, await byRole(app, 'article', 'Type ID', { within: ACTIVE }));
    assert.ok(id.includes('Scalar') && id.includes('unique identifier'), id);
    await snap('docs');

    await click(app, await byRole(app, 'tab', 'Schema', { within: ACTIVE }));
    await click(app, await byRole(app, 'radio', 'SDL URL', { within: ACTIVE }));
    const field = await byRole(app, 'textbox', 'SDL file URL:', { within: ACTIVE });
    await typeInto(app, field, `http://127.0.0.1:${servers.staticPort}/schema.graphql`);
    await click(app, await byRole(app, 'button', 'Load Schema', { within: ACTIVE }));
    await waitFor(
      () => app.exec((s) => document.querySelector(s + ' .gql-schema-actions [role="status"]')?.textContent, ACTIVE).then((t) => t === 'Schema loaded successfully. Docs and autocomplete are now active.'),
      { message: 'SDL loaded' },
    );
    await waitToast(app, 'Schema loaded successfully');
    await snap('schema-tab');
    await click(app, await byRole(app, 'tab', 'Docs', { within: ACTIVE }));
    await byRole(app, 'button', 'fromFile', { within: ACTIVE });
  });

  test('a subscription runs over the native session with the bearer header, shows its messages newest first, and Stop ends it', async () => {
    const sub = await newGraphQLTab('{{wsBase}}/graphql');
    await bearer(sub, '{{token}}');
    await setQuery(sub, 'query Other { hello }\nsubscription Ticks { ticks(n: 3) }');
    // The operation to run is named: this document runs as a subscription only because of it.
    await app.dispatch({ type: 'tabs/updateGraphQLOperationName', payload: { tabId: sub, operationName: 'Ticks' } });
    await byRole(app, 'region', 'Subscription', { within: ACTIVE });
    await waitFor(async () => (await app.exec((s) => document.querySelector(s + ' .gql-sub-empty')?.textContent, ACTIVE))?.includes('Click Subscribe to start listening'), { message: 'idle panel' });
    await click(app, await byRole(app, 'button', 'Subscribe', { within: ACTIVE }));
    await waitFor(async () => (await subState(app)) === ' Disconnected' && (await subCount(app)) === '3 messages', { message: 'three messages then complete' });
    assert.equal(servers.seen.ws.at(-1).headers.authorization, 'Bearer sekret-42');
    assert.equal(servers.seen.ws.at(-1).headers['sec-websocket-protocol'], 'graphql-transport-ws');
    assert.equal(servers.seen.subscribe.at(-1).operationName, 'Ticks');
    const rows = await app.exec((s) => [...document.querySelectorAll(s + ' .gql-sub-msg')].map((m) => m.querySelector('.gql-sub-type').textContent + ' ' + (m.querySelector('.gql-sub-payload')?.textContent ?? '')), ACTIVE);
    assert.equal(rows[0], 'complete null', 'the newest message is open');
    assert.deepEqual(rows.slice(1).map((r) => r.trim()), ['data', 'data', 'data'], 'older ones closed');
    await snap('subscription-complete');

    // Bad variables: nothing is sent.
    const handshakes = servers.seen.ws.length;
    await app.dispatch({ type: 'tabs/updateGraphQLVariables', payload: { tabId: sub, variables: '{nope' } });
    await click(app, await byRole(app, 'button', 'Subscribe', { within: ACTIVE }));
    await waitFor(async () => (await subState(app)) === ' Error', { message: 'error state' });
    assert.ok((await app.exec((s) => document.querySelector(s + ' .gql-sub-payload')?.textContent, ACTIVE)).includes('Invalid JSON in variables'));
    assert.equal(servers.seen.ws.length, handshakes);
    await app.dispatch({ type: 'tabs/updateGraphQLVariables', payload: { tabId: sub, variables: '' } });

    // A server error comes back as an error message.
    await app.dispatch({ type: 'tabs/updateGraphQLOperationName', payload: { tabId: sub, operationName: '' } });
    await setQuery(sub, 'subscription { nope }');
    await click(app, await byRole(app, 'button', 'Subscribe', { within: ACTIVE }));
    await waitFor(async () => (await subState(app)) === ' Error', { message: 'server error' });
    assert.ok((await app.exec((s) => document.querySelector(s + ' .gql-sub-payload')?.textContent, ACTIVE)).includes('nope'));

    await setQuery(sub, 'subscription { forever }');
    await click(app, await byRole(app, 'button', 'Subscribe', { within: ACTIVE }));
    await waitFor(async () => (await subState(app)) === ' Connected', { message: 'connected' });
    await snap('subscription-running');
    await click(app, await byRole(app, 'button', 'Stop', { within: ACTIVE }));
    await waitFor(async () => (await subState(app)) === ' Disconnected', { message: 'disconnected after Stop' });
    await waitFor(() => servers.seen.stopped.length === 1, { message: 'the server saw the subscription end' });
    const count = await subCount(app);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await subCount(app), count, 'no messages after Stop');

    // Leaving the tab stops a running subscription too.
    await click(app, await byRole(app, 'button', 'Subscribe', { within: ACTIVE }));
    await waitFor(async () => (await subState(app)) === ' Connected', { message: 'connected again' });
    await app.dispatch({ type: 'tabs/setActiveTab', payload: tabId });
    await waitFor(() => servers.seen.stopped.length === 2, { message: 'leaving the tab ended the subscription' });
    assert.equal((await findAllByRole(app, 'region', 'Subscription', ACTIVE)).length, 0);
  });
});
