// Local persistence against the web view's real IndexedDB in the real window:
// schema, first start, the debounced incremental writer, workspace switches,
// restarts, legacy clean-up and the keychain step (gnome-keyring on this session).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Tolvek, run, tempDir, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const request = (id, name, extra = {}) => ({
  id,
  name,
  method: 'GET',
  url: `https://api.example.com/${id}`,
  params: [],
  headers: [],
  body: { type: 'none' },
  requestType: 'rest',
  ...extra,
});

/** Every object (at any depth) that has an own `settings` member and looks like a request. */
function requestsWithSettings(value, path = '$', out = []) {
  if (Array.isArray(value)) value.forEach((v, i) => requestsWithSettings(v, `${path}[${i}]`, out));
  else if (value && typeof value === 'object') {
    if (Object.hasOwn(value, 'settings') && Object.hasOwn(value, 'method')) out.push(path);
    for (const [k, v] of Object.entries(value)) requestsWithSettings(v, `${path}.${k}`, out);
  }
  return out;
}

describe('persistence in the real web view', () => {
  let app;
  before(async () => {
    app = await Tolvek.start();
    await app.open();
  });
  after(async () => {
    await app?.dispose();
  });

  test('the database has the two-version schema (IndexedDB version 20)', async () => {
    const schema = await app.evalAsync(async () => {
      const db = await window.__e2e.openDb('Pellan_DB');
      try {
        const names = Array.from(db.objectStoreNames);
        const tx = db.transaction(names, 'readonly');
        const stores = {};
        for (const n of names) {
          const s = tx.objectStore(n);
          stores[n] = {
            keyPath: s.keyPath,
            autoIncrement: s.autoIncrement,
            indexes: Array.from(s.indexNames).map((i) => {
              const ix = s.index(i);
              return [i, ix.keyPath, ix.unique, ix.multiEntry];
            }),
          };
        }
        return { version: db.version, names, stores };
      } finally {
        db.close();
      }
    });
    const ix = (...names) => names.map((n) => [n, n, false, false]);
    assert.deepEqual(schema, {
      version: 20,
      names: ['collections', 'environments', 'history', 'settings', 'tabs', 'workspaces'],
      stores: {
        collections: { keyPath: 'id', autoIncrement: false, indexes: ix('name', 'workspaceId') },
        environments: { keyPath: 'id', autoIncrement: false, indexes: ix('name', 'workspaceId') },
        history: { keyPath: 'id', autoIncrement: false, indexes: ix('level', 'timestamp') },
        settings: { keyPath: 'id', autoIncrement: false, indexes: [] },
        tabs: { keyPath: 'id', autoIncrement: false, indexes: ix('name', 'requestId', 'workspaceId') },
        workspaces: { keyPath: 'id', autoIncrement: false, indexes: ix('name') },
      },
    });
  });

  test('a first start stores the default workspace, the sample data and the first-start settings', async () => {
    const [workspaces, collections, environments, settings, tabs, history] = await Promise.all(
      ['workspaces', 'collections', 'environments', 'settings', 'tabs', 'history'].map((s) => app.idbAll(s)),
    );
    assert.deepEqual(workspaces, [
      { id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null },
    ]);
    assert.equal(collections.length, 1);
    assert.equal(collections[0].id, 'default-collection');
    assert.equal(collections[0].name, 'Default Collection');
    assert.equal(collections[0].workspaceId, 'ws-default');
    assert.deepEqual(collections[0].requests.map((r) => [r.name, r.method]), [
      ['Get Countries', 'GET'],
      ['Create Post', 'POST'],
    ]);
    assert.deepEqual(environments.map((e) => e.name).sort(), ['Development', 'Production']);
    assert.deepEqual(tabs, []);
    assert.deepEqual(history, []);
    assert.deepEqual(settings, [
      {
        id: 'global',
        theme: 'dark',
        requestTimeout: 5000,
        responseLayout: 'vertical',
        sidebarActiveTab: 'collections',
        alwaysDiscardUnsavedOnClose: false,
        useKeychainStore: false,
        sendNoCacheHeader: false,
        sendUuidTokenHeader: false,
        enableTraceLogging: false,
        redactSensitiveHeaders: true,
        redactMode: 'mask',
        sidebarOpenSections: { history: true },
        sslVerificationEnabled: true,
        clientCertificates: [],
        editorFontFamily: "'IBM Plex Mono', Monaco, 'Courier New', monospace",
        editorFontSize: 12,
      },
    ]);
    const state = await app.state();
    assert.equal(state.workspaces.activeId, 'ws-default');
    assert.equal(state.settings.theme, 'dark');
    assert.deepEqual(state.collections.collections.map((c) => c.id), ['default-collection']);
    // The window shows what was loaded.
    const shown = await waitFor(async () => {
      const names = await app.exec(() =>
        [...document.querySelectorAll('[role="tree"] [role="treeitem"][aria-level="1"]')].map((el) => el.getAttribute('aria-label')),
      );
      return names.length ? names : null;
    }, { message: 'the collection tree' });
    assert.deepEqual(shown, ['Default Collection']);
  });

  test('the first start screen passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'first start screen');
  });

  test('a burst of edits is written once, in one transaction, touching only the changed row', async () => {
    // The first save after start-up writes the settings and stamps rows: get it out of the way.
    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 5000 });
    await app.flushSaves();
    // Dexie binds the database's transaction method when it opens, so transactions are seen
    // through the writes made in them (each write names its transaction and that one's scope).
    await app.exec(() => {
      const log = (window.__e2eTx = []);
      const byTx = new WeakMap();
      for (const op of ['put', 'add', 'delete', 'clear']) {
        const original = IDBObjectStore.prototype[op];
        IDBObjectStore.prototype[op] = function (...args) {
          const tx = this.transaction;
          if (tx.db.name === 'Pellan_DB') {
            let rec = byTx.get(tx);
            if (!rec) {
              rec = { mode: tx.mode, stores: Array.from(tx.objectStoreNames).sort(), puts: [], deletes: [], complete: false };
              byTx.set(tx, rec);
              log.push(rec);
              tx.addEventListener('complete', () => (rec.complete = true));
            }
            if (op === 'put' || op === 'add') rec.puts.push([this.name, args[0]?.id]);
            else rec.deletes.push([this.name, op === 'clear' ? '*' : String(args[0])]);
          }
          return original.apply(this, args);
        };
      }
    });
    await app.evalAsync(async () => {
      const store = window.__e2e.store();
      for (let i = 0; i < 10; i++) {
        store.dispatch({ type: 'collections/renameCollection', payload: { id: 'default-collection', name: `Burst ${i}` } });
        await new Promise((r) => setTimeout(r, 30));
      }
    });
    await waitFor(async () => (await app.idbAll('collections')).some((c) => c.name === 'Burst 9'), {
      message: 'the burst to be stored',
    });
    const log = await waitFor(async () => {
      const l = await app.exec(() => window.__e2eTx);
      return l.every((t) => t.complete) ? l : null;
    });
    assert.equal(log.length, 1, JSON.stringify(log));
    assert.deepEqual(log[0].puts, [['collections', 'default-collection']]);
    assert.deepEqual(log[0].deletes, []);
    for (const table of ['collections', 'environments', 'history', 'tabs']) assert.ok(log[0].stores.includes(table));
    assert.equal(log[0].mode, 'readwrite');
    assert.equal((await app.state('collections')).collections[0].name, 'Burst 9');
  });

  test('adding, switching and deleting workspaces keep each workspace\'s rows apart', async () => {
    const historyBefore = (await app.state('history')).requests;
    await app.dispatch({ type: 'workspaces/addWorkspace', payload: { name: 'Second', id: 'ws-e2e-second' } });
    await app.flushSaves();
    let state = await app.state();
    assert.equal(state.workspaces.activeId, 'ws-e2e-second');
    assert.deepEqual(state.collections.collections, []);
    assert.deepEqual(state.tabs.tabOrder, []);
    assert.deepEqual(state.history.requests, historyBefore);

    await app.dispatch({
      type: 'collections/importCollection',
      payload: { id: 'col-second', name: 'Second Collection', folders: [], requests: [request('req-second', 'Second request')] },
    });
    await app.dispatch({ type: 'environments/addEnvironment', payload: { id: 'env-second', name: 'Second Env', variables: [] } });
    await app.flushSaves();
    // An edit and, right after it, a switch away: the edit stays with its own workspace.
    await app.exec(() => {
      const store = window.__e2e.store();
      store.dispatch({ type: 'collections/renameCollection', payload: { id: 'col-second', name: 'Edited before switching' } });
      store.dispatch({ type: 'workspaces/setActiveWorkspace', payload: 'ws-default' });
    });
    await app.flushSaves();
    state = await app.state();
    assert.equal(state.workspaces.activeId, 'ws-default');
    assert.deepEqual(state.collections.collections.map((c) => c.id), ['default-collection']);
    const rows = await app.idbAll('collections');
    assert.deepEqual(
      rows.map((c) => [c.id, c.name, c.workspaceId]).sort(),
      [
        ['col-second', 'Edited before switching', 'ws-e2e-second'],
        ['default-collection', 'Burst 9', 'ws-default'],
      ],
    );
    const envRows = await app.idbAll('environments');
    assert.deepEqual(envRows.filter((e) => e.id === 'env-second').map((e) => e.workspaceId), ['ws-e2e-second']);

    await app.dispatch({ type: 'workspaces/setActiveWorkspace', payload: 'ws-e2e-second' });
    await app.flushSaves();
    state = await app.state();
    assert.deepEqual(state.collections.collections.map((c) => c.name), ['Edited before switching']);
    assert.deepEqual(state.environments.environments.map((e) => e.id), ['env-second']);

    await app.dispatch({ type: 'workspaces/deleteWorkspace', payload: 'ws-e2e-second' });
    await app.flushSaves();
    state = await app.state();
    assert.equal(state.workspaces.activeId, 'ws-default');
    assert.deepEqual(state.workspaces.list.map((w) => w.id), ['ws-default']);
    assert.deepEqual(state.collections.collections.map((c) => c.id), ['default-collection']);
    assert.deepEqual((await app.idbAll('workspaces')).map((w) => w.id), ['ws-default']);
    assert.deepEqual((await app.idbAll('collections')).map((c) => c.id), ['default-collection']);
    const envAfter = await app.idbAll('environments');
    assert.equal(envAfter.some((e) => e.id === 'env-second'), false);
    assert.deepEqual(envAfter.map((e) => e.name).sort(), ['Development', 'Production']);
  });

  test('what is kept survives a restart', async () => {
    const store = (action) => app.dispatch(action);
    await store({ type: 'collections/addRequestToCollection', payload: { collectionId: 'default-collection', request: request('req-kept', 'Kept request') } });
    const kept = (await app.state('collections')).collections[0].requests.find((r) => r.id === 'req-kept');
    await store({ type: 'tabs/openTab', payload: kept });
    const tabId = (await app.state('tabs')).activeTabId;
    await store({ type: 'tabs/updateRequestUrl', payload: { tabId, url: 'https://api.example.com/edited?x=1' } });
    for (const n of [1, 2, 3]) {
      await store({ type: 'history/addHistoryItem', payload: request(`req-h${n}`, `History ${n}`) });
    }
    const envs = (await app.state('environments')).environments;
    const production = envs.find((e) => e.name === 'Production');
    await store({ type: 'environments/setActiveEnvironment', payload: production.id });
    await store({ type: 'settings/setTheme', payload: 'light' });
    await store({ type: 'settings/setEditorFontSize', payload: 15 });
    await store({ type: 'cookieJar/replaceCookieJarState', payload: { jarJSON: { version: 'tough-cookie@4.1.4', cookies: [{ key: 'sid', value: 'abc', domain: 'example.com' }] } } });
    await store({ type: 'workspaces/addWorkspace', payload: { name: 'Kept workspace', id: 'ws-e2e-kept' } });
    await app.flushSaves();
    await store({ type: 'workspaces/setActiveWorkspace', payload: 'ws-default' });
    await app.flushSaves();
    const before = await app.state();

    await app.restart();
    const after = await app.state();
    assert.deepEqual(after.collections, before.collections);
    assert.deepEqual(after.environments.environments, before.environments.environments);
    assert.equal(after.environments.activeEnvironmentId, production.id);
    assert.deepEqual(after.tabs.tabsById, before.tabs.tabsById);
    assert.deepEqual(after.tabs.tabOrder, [...before.tabs.tabOrder].sort());
    assert.equal(after.tabs.activeTabId, tabId);
    assert.equal(after.tabs.tabsById[tabId].request.url, 'https://api.example.com/edited?x=1');
    assert.deepEqual(after.history.requests.map((h) => h.name), ['History 3', 'History 2', 'History 1']);
    assert.deepEqual(after.history, before.history);
    // A workspace without a `locked` flag is unlocked, as everywhere else; the stored row says so.
    const unlocked = (ws) => ({ ...ws, list: ws.list.map((w) => ({ locked: false, ...w })) });
    assert.deepEqual(after.workspaces, unlocked(before.workspaces));
    assert.deepEqual(after.settings, before.settings);
    assert.equal(after.settings.theme, 'light');
    assert.equal(after.settings.editorFontSize, 15);
    assert.deepEqual(after.cookieJar, before.cookieJar);
  });

  test('legacy `settings` members of requests are dropped on load and on the next save', async () => {
    await app.flushSaves();
    const legacy = { timeout: 1, followRedirects: false };
    const req = (id, name) => ({ id, name, method: 'GET', url: `https://api.example.com/${id}`, params: [], headers: [], body: { type: 'none' }, settings: legacy });
    await app.idbPut('collections', [
      {
        id: 'col-legacy',
        name: 'Legacy',
        workspaceId: 'ws-default',
        requests: [req('legacy-root', 'Root')],
        folders: [{ id: 'f1', name: 'F1', requests: [req('legacy-f1', 'In F1')], folders: [{ id: 'f2', name: 'F2', requests: [req('legacy-f2', 'In F2')], folders: [] }] }],
      },
    ]);
    await app.idbPut('tabs', [
      { id: 'tab-legacy', requestId: 'legacy-root', name: 'Root', workspaceId: 'ws-default', request: req('legacy-root', 'Root'), response: null, loading: false, error: null, isDirty: false },
    ]);
    await app.idbPut('history', [{ ...req('legacy-hist', 'Old send'), id: 'hist-1000', timestamp: new Date(1000).toISOString() }]);
    const raw = await app.idbAll('collections');
    assert.equal(requestsWithSettings(raw).length, 3, 'the legacy rows are in place');

    await app.restart({ flush: false });
    const state = await app.state();
    const legacyCollection = state.collections.collections.find((c) => c.id === 'col-legacy');
    assert.ok(legacyCollection, 'the legacy collection is loaded');
    assert.deepEqual(legacyCollection.folders[0].folders[0].requests.map((r) => r.name), ['In F2']);
    assert.deepEqual(requestsWithSettings(state.collections), []);
    assert.ok(state.tabs.tabsById['tab-legacy']);
    assert.deepEqual(requestsWithSettings(state.tabs), []);
    assert.ok(state.history.requests.some((h) => h.id === 'hist-1000'));
    assert.deepEqual(requestsWithSettings(state.history), []);

    // Any change saves the cleaned rows back.
    await app.dispatch({ type: 'settings/setRequestTimeout', payload: 6000 });
    await app.flushSaves();
    for (const table of ['collections', 'tabs', 'history']) {
      assert.deepEqual(requestsWithSettings(await app.idbAll(table)), [], table);
    }
  });
});

describe('the keychain step against gnome-keyring', () => {
  let keyring;
  let app;
  const root = tempDir('tolvek-e2e-keyring-');
  const env = { XDG_DATA_HOME: join(root, 'data'), XDG_RUNTIME_DIR: join(root, 'runtime') };

  before(async () => {
    mkdirSync(env.XDG_DATA_HOME, { recursive: true });
    mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true });
    chmodSync(env.XDG_RUNTIME_DIR, 0o700);
    // Unlocked with a password on stdin: without it every call would wait for a prompt.
    keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    keyring.stdin.end('e2e-keyring-password');
    await waitFor(
      async () =>
        /true/.test(
          await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets']),
        ),
      { message: 'the secret service on the session bus', interval: 100 },
    );
    app = await Tolvek.start({ xdgDataHome: env.XDG_DATA_HOME });
    await app.open();
  });

  after(async () => {
    await app?.dispose();
    if (keyring && keyring.exitCode === null) {
      keyring.kill('SIGTERM');
      await new Promise((r) => keyring.once('exit', r));
    }
    rmSync(root, { recursive: true, force: true });
  });

  const refPattern = /^\{\{keychain:(secret-[0-9a-f-]{36})\}\}$/;

  test('secrets of a saved collection go to the keychain and the rows keep references', async (t) => {
    const probe = await app.call('keychainListKeys');
    if (!probe.ok || probe.value?.ok !== true) {
      t.skip(`keychain commands unavailable: ${JSON.stringify(probe)}`);
      return;
    }
    await app.dispatch({ type: 'settings/setUseKeychainStore', payload: true });
    await app.dispatch({
      type: 'collections/importCollection',
      payload: {
        id: 'col-secrets',
        name: 'Secrets',
        auth: { type: 'bearer', bearer: { token: 'collection-bearer-token' } },
        requests: [request('req-basic', 'Basic', { auth: { type: 'basic', basic: { username: 'ann', password: 'basic-password' } } })],
        folders: [
          {
            id: 'f-secrets',
            name: 'Deep',
            folders: [],
            requests: [
              request('req-oauth', 'OAuth', {
                auth: { type: 'oauth2', oauth2Config: { clientSecret: 'client-secret', accessToken: '', refreshToken: 'refresh-token' } },
              }),
            ],
          },
        ],
      },
    });
    await app.flushSaves();
    const row = (await app.idbAll('collections')).find((c) => c.id === 'col-secrets');
    const refs = {
      'collection-bearer-token': row.auth.bearer.token,
      'basic-password': row.requests[0].auth.basic.password,
      'client-secret': row.folders[0].requests[0].auth.oauth2Config.clientSecret,
      'refresh-token': row.folders[0].requests[0].auth.oauth2Config.refreshToken,
    };
    assert.equal(row.folders[0].requests[0].auth.oauth2Config.accessToken, '', 'empty values stay as they are');
    assert.equal(row.requests[0].auth.basic.username, 'ann');
    for (const [secret, ref] of Object.entries(refs)) {
      const m = refPattern.exec(ref);
      assert.ok(m, `${secret} became a reference (${ref})`);
      assert.deepEqual(await app.call('keychainGet', m[1]), { ok: true, value: { data: secret, ok: true } });
      // The item is a real Secret Service item of the service "tolvek".
      const stored = await run('secret-tool', ['lookup', 'service', 'tolvek', 'account', m[1]], { env: { ...process.env, ...env } });
      assert.equal(stored, secret);
    }
    const keys = (await app.call('keychainListKeys')).value.data;
    assert.deepEqual([...keys].sort(), Object.values(refs).map((r) => refPattern.exec(r)[1]).sort());
  });

  test('a collection whose token already is a reference stores nothing new', async (t) => {
    const probe = await app.call('keychainListKeys');
    if (!probe.ok || probe.value?.ok !== true) {
      t.skip('keychain commands unavailable');
      return;
    }
    const before = probe.value.data;
    await app.dispatch({
      type: 'collections/importCollection',
      payload: {
        id: 'col-ref',
        name: 'Already a reference',
        auth: { type: 'bearer', bearer: { token: '{{keychain:secret-00000000-0000-4000-8000-000000000000}}' } },
        requests: [],
        folders: [],
      },
    });
    // And a rename of the collection saved before: its secrets are found again, not stored twice.
    await app.dispatch({ type: 'collections/renameCollection', payload: { id: 'col-secrets', name: 'Secrets renamed' } });
    await app.flushSaves();
    const rows = await app.idbAll('collections');
    assert.equal(rows.find((c) => c.id === 'col-ref').auth.bearer.token, '{{keychain:secret-00000000-0000-4000-8000-000000000000}}');
    assert.equal(rows.find((c) => c.id === 'col-secrets').name, 'Secrets renamed');
    assert.deepEqual((await app.call('keychainListKeys')).value.data, before);
  });
});
