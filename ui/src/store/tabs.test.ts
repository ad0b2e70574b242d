import { afterEach, describe, expect, it, vi } from 'vitest';
import { sendRequestInTab, cancelRequestInTab } from '../features/send';
import { createAppStore } from './store';
import * as tabs from './slices/tabsSlice';
import { importCollection, renameRequest, renameResponseExample, updateRequestInCollection } from './slices/collectionsSlice';
import { setResponseActiveTab, setResponseWrapLines } from './slices/responseViewStateSlice';
import { selectOpenTabs, selectResponseView, selectDirtyRequestIds } from './selectors';
import { fakeServices } from './services.test-support';
import type { PreparedResult } from '../request/send/sendPreparedRequest';
import { newCollection, newHttpRequest } from '../model/defaults';
import type { Request } from '../model/types';

const request = (id: string, extra: Partial<Request> = {}) => newHttpRequest({ id, name: `Req ${id}`, ...extra });

/** The sender a test puts in place: what the send routine and the test-script step of its store call. */
interface Sender {
  sendPreparedRequest(request: Request, environment: unknown, requestId: string): Promise<Pick<PreparedResult, 'autoHeaders'> & { response: { status: number; body?: unknown } }>;
  runTestScript?(input: { collectionVariables: Record<string, string> }): Promise<unknown>;
}
let sender: Sender | null = null;
const registerSendService = (next: Sender | null) => {
  sender = next;
};

/** A real store that records the type of every action that reaches the reducers. */
function setup() {
  const types: string[] = [];
  const services = fakeServices({
    send: (_deps, request, environment, requestId) => sender!.sendPreparedRequest(request, environment, requestId) as never,
    compose: () => ({}) as never,
    runTestScript: (input) => (sender?.runTestScript ? sender.runTestScript(input) : Promise.resolve(undefined)),
    // The cancel tests stand a bridge in for the page's.
    bridge: { cancelRequest: (id: string) => (globalThis as { window?: { desktopAPI: { cancelRequest(id: string): unknown } } }).window!.desktopAPI.cancelRequest(id) } as never,
  });
  const store = createAppStore(undefined, {
    services,
    middleware: [
      () => (next) => (action) => {
        types.push((action as { type: string }).type);
        return next(action);
      },
    ],
  });
  return { store, types, state: () => store.getState().tabs };
}

afterEach(() => {
  registerSendService(null);
  vi.unstubAllGlobals();
});

describe('preview tab', () => {
  it('reuses an unmodified preview tab, keeps a modified one, and a response ends the preview', async () => {
    const { store, state, types } = setup();
    store.dispatch(tabs.openTab(request('A')));
    const first = state().activeTabId!;
    expect(state().previewTabId).toBe(first);
    expect(state().tabsById[first]).toMatchObject({ requestId: 'A', name: 'Req A', isDirty: false, requestActiveSubTab: 'params', request: { auth: { type: 'none' } } });

    store.dispatch(tabs.openTab(request('B')));
    expect(state().tabOrder).toEqual([first]);
    expect(state().tabsById[first].requestId).toBe('B');

    store.dispatch(tabs.updateRequestUrl({ tabId: first, url: 'https://x' }));
    expect(state().tabsById[first].isDirty).toBe(true);
    store.dispatch(tabs.openTab(request('C')));
    const third = state().activeTabId!;
    expect(state().tabOrder).toEqual([first, third]);
    expect(state().previewTabId).toBe(third);

    // opening a request that is already shown activates its tab
    store.dispatch(tabs.openTab(request('B')));
    expect(state().activeTabId).toBe(first);

    registerSendService({
      sendPreparedRequest: async () => ({ response: { status: 200, body: 'ok' }, autoHeaders: {} }),
    });
    await store.dispatch(sendRequestInTab(third));
    expect(state().previewTabId).toBeNull();
    store.dispatch(tabs.openTab(request('D')));
    expect(state().tabOrder).toHaveLength(3);
    expect(state().tabsById[third].requestId).toBe('C');
    expect(types).toContain('tabs/sendRequest/fulfilled');
    expect(types.filter((t) => t === 'tabs/openTab')).toHaveLength(5);
  });

  it('openTabNew always adds a non-preview tab; folder and example tabs are found again', () => {
    const { store, state } = setup();
    store.dispatch(tabs.openTabNew(request('A')));
    store.dispatch(tabs.openTabNew(request('A')));
    expect(state().tabOrder).toHaveLength(2);
    expect(state().previewTabId).toBeNull();

    store.dispatch(tabs.openFolderTab({ folderId: 'f1', folderName: 'Users', collectionId: 'c1' }));
    const folderTab = state().activeTabId!;
    expect(state().tabsById[folderTab]).toMatchObject({ requestId: 'f1', name: 'Users', folderTabId: 'f1', folderTabCollectionId: 'c1', request: { id: 'f1', method: 'GET', url: '', body: { type: 'none' } } });
    // a preview folder tab is not reused for another folder
    store.dispatch(tabs.openFolderTab({ folderId: 'f2', folderName: 'Orders', collectionId: 'c1' }));
    expect(state().tabOrder).toHaveLength(4);
    store.dispatch(tabs.openFolderTab({ folderId: 'f1', folderName: 'Users', collectionId: 'c1' }));
    expect(state().activeTabId).toBe(folderTab);

    const example = { id: 'ex1', name: '200 OK', request: { method: 'GET', url: '', headers: [], params: [], body: null }, response: { status: 200, statusText: 'OK', time: 1, size: 2, headers: {}, body: 'hi' }, savedAt: 1 };
    store.dispatch(tabs.openExampleTab({ request: request('A'), example }));
    expect(state().activeTabId).toBe('example-ex1');
    expect(state().tabsById['example-ex1']).toMatchObject({ name: '200 OK', exampleId: 'ex1', response: { status: 200 } });
    store.dispatch(tabs.setActiveTab(folderTab));
    store.dispatch(tabs.openExampleTab({ request: request('A'), example }));
    expect(state().activeTabId).toBe('example-ex1');
    expect(state().tabOrder).toHaveLength(5);
    // renaming the example renames its open tab, not the request's tabs
    store.dispatch(renameResponseExample({ requestId: 'A', exampleId: 'ex1', name: 'Happy path' }));
    expect(state().tabsById['example-ex1'].name).toBe('Happy path');
    expect(Object.values(state().tabsById).filter((t) => t.name === 'Happy path')).toHaveLength(1);
  });
});

describe('closing and duplicating', () => {
  function three() {
    const s = setup();
    for (const id of ['A', 'B', 'C']) s.store.dispatch(tabs.openTabNew(request(id)));
    return { ...s, ids: s.state().tabOrder.slice() };
  }

  it.each([
    ['the active middle tab activates its left neighbour', 1, 0],
    ['the active first tab activates the new first', 0, 1],
    ['the active last tab activates its left neighbour', 2, 1],
  ])('closing %s', (_t, closeIndex, expectIndex) => {
    const { store, state, ids } = three();
    store.dispatch(tabs.setActiveTab(ids[closeIndex]));
    store.dispatch(tabs.closeTab(ids[closeIndex]));
    expect(state().activeTabId).toBe(ids[expectIndex]);
    expect(state().tabOrder).not.toContain(ids[closeIndex]);
    expect(Object.keys(state().tabsById).sort()).toEqual([...state().tabOrder].sort());
  });

  it('closing an inactive tab keeps the active one; closing the preview clears the mark; the last closes to none', () => {
    const { store, state } = setup();
    store.dispatch(tabs.openTab(request('P')));
    const preview = state().activeTabId!;
    store.dispatch(tabs.openTabNew(request('Q')));
    const q = state().activeTabId!;
    store.dispatch(tabs.closeTab(preview));
    expect(state().previewTabId).toBeNull();
    expect(state().activeTabId).toBe(q);
    store.dispatch(tabs.closeTab(q));
    expect(state()).toEqual({ tabsById: {}, tabOrder: [], activeTabId: null, previewTabId: null });
  });

  it('close unmodified keeps modified tabs and activates the last kept', () => {
    const { store, state, ids } = three();
    store.dispatch(tabs.updateRequestMethod({ tabId: ids[0], method: 'PUT' }));
    store.dispatch(tabs.updateRequestMethod({ tabId: ids[1], method: 'PUT' }));
    store.dispatch(tabs.setActiveTab(ids[2]));
    store.dispatch(tabs.closeUnmodifiedTabs());
    expect(state().tabOrder).toEqual([ids[0], ids[1]]);
    expect(state().activeTabId).toBe(ids[1]);
  });

  it('close others keeps one tab and activates it; close all empties', () => {
    const { store, state, ids } = three();
    store.dispatch(tabs.closeOtherTabs(ids[1]));
    expect(state().tabOrder).toEqual([ids[1]]);
    expect(state().activeTabId).toBe(ids[1]);
    store.dispatch(tabs.closeAllTabs());
    expect(state().tabOrder).toEqual([]);
    expect(state().activeTabId).toBeNull();
  });

  it('duplicating inserts a modified deep copy without requestId right after the source', () => {
    const { store, state, ids } = three();
    store.dispatch(tabs.duplicateTab(ids[0]));
    const order = state().tabOrder;
    expect(order).toHaveLength(4);
    const copyId = order[1];
    expect(state().activeTabId).toBe(copyId);
    const copy = state().tabsById[copyId];
    expect(copy.requestId).toBeUndefined();
    expect(copy.isDirty).toBe(true);
    expect(copy.request).toEqual(state().tabsById[ids[0]].request);
    expect(copy.request).not.toBe(state().tabsById[ids[0]].request);
    store.dispatch(tabs.updateRequestUrl({ tabId: copyId, url: 'changed' }));
    expect(state().tabsById[ids[0]].request.url).toBe('');
  });

  it('response views follow closed and replaced tabs', () => {
    const { store, ids } = three();
    for (const id of ids) store.dispatch(setResponseActiveTab({ tabId: id, value: 'headers' }));
    store.dispatch(tabs.closeTab(ids[0]));
    expect(Object.keys(store.getState().responseViewState.byTabId).sort()).toEqual([ids[1], ids[2]].sort());
    store.dispatch(tabs.closeOtherTabs(ids[2]));
    expect(Object.keys(store.getState().responseViewState.byTabId)).toEqual([ids[2]]);
    store.dispatch(tabs.replaceTabsState({ tabsById: {}, tabOrder: [], activeTabId: null, previewTabId: null }));
    expect(store.getState().responseViewState.byTabId).toEqual({});
  });

  it('a view never set reads as the defaults with the last chosen wrap setting', () => {
    const { store } = setup();
    expect(selectResponseView(store.getState(), 'x')).toEqual({ activeTab: 'body', wrapLines: true, filterVisible: false, filterQuery: '', showSearch: false, pdfMode: 'preview' });
    store.dispatch(setResponseWrapLines({ tabId: 'a', value: false }));
    expect(selectResponseView(store.getState(), 'y').wrapLines).toBe(false);
    expect(store.getState().responseViewState.byTabId.y).toBeUndefined();
  });
});

describe('tab actions on a missing id change nothing', () => {
  it.each([
    ['closeTab', tabs.closeTab('nope')],
    ['setActiveTab', tabs.setActiveTab('nope')],
    ['closeOtherTabs', tabs.closeOtherTabs('nope')],
    ['duplicateTab', tabs.duplicateTab('nope')],
    ['markTabAsSaved', tabs.markTabAsSaved('nope')],
    ['updateRequestUrl', tabs.updateRequestUrl({ tabId: 'nope', url: 'x' })],
    ['syncQueryParamsFromUrl', tabs.syncQueryParamsFromUrl({ tabId: 'nope', url: 'x?a=1' })],
    ['setRequestBodyType', tabs.setRequestBodyType({ tabId: 'nope', type: 'raw' })],
  ])('%s', (_name, action) => {
    const { store } = setup();
    store.dispatch(tabs.openTabNew(request('A')));
    store.dispatch(tabs.openTab(request('B')));
    const before = store.getState().tabs;
    store.dispatch(action);
    expect(store.getState().tabs).toBe(before);
  });
});

describe('editing the working copy', () => {
  function one() {
    const s = setup();
    s.store.dispatch(tabs.openTabNew(request('A')));
    const id = s.state().activeTabId!;
    return { ...s, id, tab: () => s.state().tabsById[id] };
  }

  it('syncs params from the URL without dirtying, and rebuilds the URL from params', () => {
    const { store, id, tab } = one();
    store.dispatch(tabs.syncQueryParamsFromUrl({ tabId: id, url: 'https://x/p?a=1&b=2#f' }));
    expect(tab().request.params.map((p) => `${p.key}=${p.value}`)).toEqual(['a=1', 'b=2']);
    expect(tab().isDirty).toBe(false);
    store.dispatch(tabs.updateRequestUrl({ tabId: id, url: '\r\nhttps://x/p?a=1&b=2#f\n' }));
    expect(tab().request.url).toBe('https://x/p?a=1&b=2#f');
    const b = tab().request.params[1];
    store.dispatch(tabs.updateRequestKeyValue({ tabId: id, type: 'params', updatedKeyValue: { ...b, enabled: false } }));
    store.dispatch(tabs.rebuildUrlFromParams({ tabId: id }));
    expect(tab().request.url).toBe('https://x/p?a=1#f');
    expect(tab().isDirty).toBe(true);
  });

  it('keeps path parameter rows in step with the URL without dirtying', () => {
    const { store, id, tab } = one();
    store.dispatch(tabs.reconcileRequestPathParams({ tabId: id, url: '/users/:id' }));
    const row = tab().request.pathParams![0];
    store.dispatch(tabs.updateRequestKeyValue({ tabId: id, type: 'pathParams', updatedKeyValue: { ...row, value: '7' } }));
    store.dispatch(tabs.markTabAsSaved(id));
    store.dispatch(tabs.reconcileRequestPathParams({ tabId: id, url: '/org/:org/users/:id' }));
    expect(tab().request.pathParams!.map((r) => [r.key, r.value])).toEqual([['org', ''], ['id', '7']]);
    expect(tab().isDirty).toBe(false);
  });

  it('bulk rows keep ids and metadata of old rows by key; reordering moves to the target index', () => {
    const { store, id, tab } = one();
    for (let i = 0; i < 3; i++) store.dispatch(tabs.addRequestKeyValue({ tabId: id, type: 'headers' }));
    const [h1, h2, h3] = tab().request.headers;
    store.dispatch(tabs.setBulkRequestKeyValues({ tabId: id, type: 'headers', keyValues: [
      { ...h1, key: 'X', value: '1', description: 'd' },
    ] }));
    const x = tab().request.headers[0];
    store.dispatch(tabs.setBulkRequestKeyValues({ tabId: id, type: 'headers', keyValues: [
      { id: 'tmp1', key: 'X', value: '2', enabled: true },
      { id: 'tmp2', key: 'X', value: '3', enabled: true },
      { id: 'tmp3', key: 'Y', value: '4', enabled: true },
    ] }));
    const rows = tab().request.headers;
    expect(rows[0]).toMatchObject({ id: x.id, value: '2', description: 'd' });
    expect(new Set(rows.map((r) => r.id)).size).toBe(3);
    expect(rows.map((r) => r.id)).not.toContain('tmp3');

    store.dispatch(tabs.setBulkRequestKeyValues({ tabId: id, type: 'params', keyValues: [h1, h2, h3] }));
    const p = tab().request.params.map((r) => r.id);
    store.dispatch(tabs.reorderRequestKeyValues({ tabId: id, type: 'params', fromId: p[0], toId: p[2] }));
    expect(tab().request.params.map((r) => r.id)).toEqual([p[1], p[2], p[0]]);
    const before = store.getState().tabs;
    store.dispatch(tabs.reorderRequestKeyValues({ tabId: id, type: 'params', fromId: p[0], toId: 'missing' }));
    store.dispatch(tabs.reorderRequestKeyValues({ tabId: id, type: 'params', fromId: p[0], toId: p[0] }));
    expect(store.getState().tabs).toBe(before);
  });

  it('switching body types starts from the empty body; typed edits only apply to their body type', () => {
    const { store, id, tab } = one();
    store.dispatch(tabs.setRequestBodyType({ tabId: id, type: 'raw' }));
    store.dispatch(tabs.updateRequestBody({ tabId: id, content: '{"a":1}' }));
    store.dispatch(tabs.setRawBodySubType({ tabId: id, subType: 'json' }));
    store.dispatch(tabs.setRequestBodyType({ tabId: id, type: 'form-data' }));
    store.dispatch(tabs.setRequestBodyType({ tabId: id, type: 'raw' }));
    expect(tab().request.body).toEqual({ type: 'raw', subType: 'text', content: '' });
    store.dispatch(tabs.markTabAsSaved(id));
    store.dispatch(tabs.updateGraphQLQuery({ tabId: id, query: '{ a }' }));
    expect(tab().isDirty).toBe(false);
    store.dispatch(tabs.addFormDataPair({ tabId: id }));
    expect(tab().request.body).toMatchObject({ type: 'form-data', pairs: [{ key: '', value: '', enabled: true }] });
    store.dispatch(tabs.setRequestType({ tabId: id, type: 'graphql' }));
    expect(tab().request).toMatchObject({ method: 'POST', requestType: 'graphql', body: { type: 'graphql', query: '', variables: '' } });
    store.dispatch(tabs.updateGraphQLOperationName({ tabId: id, operationName: 'Op' }));
    store.dispatch(tabs.updateGraphQLOperationName({ tabId: id, operationName: '' }));
    expect('operationName' in tab().request.body).toBe(false);
    store.dispatch(tabs.setRequestType({ tabId: id, type: 'rest' }));
    expect(tab().request.body).toEqual({ type: 'none' });
    store.dispatch(tabs.setBinaryBody({ tabId: id, fileName: 'a.bin', dataBase64: 'AAE=' }));
    expect(tab().request.body).toEqual({ type: 'binary', fileName: 'a.bin', dataBase64: 'AAE=' });
  });

  it('auth edits create auth when absent and keep unspecified basic fields', () => {
    const { store, id, tab } = one();
    store.dispatch(tabs.updateRequestInTab({ tabId: id, changes: { auth: undefined } }));
    store.dispatch(tabs.updateAuthBasic({ tabId: id, username: 'u' }));
    store.dispatch(tabs.updateAuthBasic({ tabId: id, password: 'p' }));
    expect(tab().request.auth?.basic).toEqual({ username: 'u', password: 'p' });
    store.dispatch(tabs.updateAuthType({ tabId: id, type: 'basic' }));
    expect(tab().request.auth?.type).toBe('basic');
    store.dispatch(tabs.updateRequestInTab({ tabId: id, changes: { auth: undefined } }));
    store.dispatch(tabs.updateAuthOAuth2Config({ tabId: id, config: { accessToken: 'tok', headerPrefix: 'Bearer' } }));
    expect(tab().request.auth).toMatchObject({ type: 'oauth2', oauth2: { accessToken: 'tok', tokenType: 'Bearer', headerPrefix: 'Bearer' } });
  });

  it('sub-tab changes do not dirty; other edits do', () => {
    const { store, id, tab } = one();
    store.dispatch(tabs.setRequestActiveSubTab({ tabId: id, subTab: 'headers' }));
    expect(tab()).toMatchObject({ requestActiveSubTab: 'headers', isDirty: false });
    store.dispatch(tabs.updateTestScript({ tabId: id, script: 'x' }));
    expect(tab().isDirty).toBe(true);
    expect(selectDirtyRequestIds(store.getState())).toEqual({ A: true });
  });
});

describe('collection actions followed by tabs', () => {
  it('rename renames tabs showing the request; a collection update replaces the first tab copy', () => {
    const { store, state } = setup();
    const r = request('R1');
    store.dispatch(importCollection({ ...newCollection('ws-default'), id: 'c', requests: [r] }));
    store.dispatch(tabs.openTab(r));
    store.dispatch(tabs.openTabNew(r));
    store.dispatch(renameRequest({ id: 'R1', name: 'Renamed' }));
    expect(selectOpenTabs(store.getState()).map((t) => [t.name, t.request.name])).toEqual([['Renamed', 'Renamed'], ['Renamed', 'Renamed']]);
    store.dispatch(updateRequestInCollection({ ...r, url: 'https://new' }));
    const [first, second] = state().tabOrder.map((i) => state().tabsById[i]);
    expect(first.request.url).toBe('https://new');
    expect(first.isDirty).toBe(true);
    expect(second.request.url).toBe('');
  });
});

describe('send and cancel', () => {
  it('a send records history, writes back to the collection and keeps an unmodified tab unmodified', async () => {
    const { store, state, types } = setup();
    const r = request('R1', { auth: { type: 'inherit' }, testScript: 'pm.test()' });
    store.dispatch(importCollection({ ...newCollection('ws-default'), id: 'c', auth: { type: 'bearer', bearer: { token: 'T' } }, requests: [r], variables: [{ id: 'v', key: 'cv', value: '1' }] }));
    store.dispatch(tabs.openTab(r));
    const tabId = state().activeTabId!;
    const sent: { auth: unknown; requestId: string }[] = [];
    const testInputs: unknown[] = [];
    registerSendService({
      async sendPreparedRequest(req, _env, requestId) {
        sent.push({ auth: req.auth, requestId });
        return { response: { status: 201, body: 'made' }, autoHeaders: { 'User-Agent': 'x' } };
      },
      async runTestScript(input) {
        testInputs.push(input.collectionVariables);
        return [{ name: 't', passed: true }];
      },
    });
    const result = await store.dispatch(sendRequestInTab(tabId));
    expect(result.type).toBe('tabs/sendRequest/fulfilled');
    expect(sent).toEqual([{ auth: { type: 'bearer', bearer: { token: 'T' } }, requestId: tabId }]);
    expect(testInputs).toEqual([{ cv: '1' }]);
    const tab = state().tabsById[tabId];
    expect(tab).toMatchObject({ loading: false, error: null, isDirty: false, response: { status: 201, testResults: [{ name: 't', passed: true }] } });
    expect(tab.request.autoHeaders).toEqual({ 'User-Agent': 'x' });
    expect(store.getState().collections.collections.find((c) => c.id === 'c')!.requests[0].autoHeaders).toEqual({ 'User-Agent': 'x' });
    expect(store.getState().history.requests).toHaveLength(1);
    expect(types).toEqual(expect.arrayContaining(['tabs/sendRequest/pending', 'history/addHistoryItem', 'tabs/updateRequestInTab', 'collections/updateRequestInCollection', 'tabs/sendRequest/fulfilled']));
    // The tab was never marked modified, so there is nothing to mark saved.
    expect(types).not.toContain('tabs/markTabAsSaved');
  });

  it('a repeated send with the same automatic headers leaves the request untouched; changed ones are stored', async () => {
    const { store, state, types } = setup();
    store.dispatch(tabs.openTabNew(request('N')));
    const tabId = state().activeTabId!;
    let auto: Record<string, string> = { 'User-Agent': 'x' };
    registerSendService({ sendPreparedRequest: async () => ({ response: { status: 200, body: '' }, autoHeaders: { ...auto } }) });
    await store.dispatch(sendRequestInTab(tabId));
    const first = state().tabsById[tabId].request;
    expect(first.autoHeaders).toEqual({ 'User-Agent': 'x' });
    types.length = 0;
    await store.dispatch(sendRequestInTab(tabId));
    expect(state().tabsById[tabId].request).toBe(first);
    expect(types).not.toContain('tabs/updateRequestInTab');
    expect(state().tabsById[tabId].isDirty).toBe(false);
    auto = { 'User-Agent': 'x', Accept: '*/*' };
    await store.dispatch(sendRequestInTab(tabId));
    expect(state().tabsById[tabId].request.autoHeaders).toEqual(auto);
    expect(state().tabsById[tabId].isDirty).toBe(false);
  });

  it('tokens refreshed before the send are kept in the tab and the collection, own or inherited', async () => {
    const { store, state } = setup();
    const stale = { type: 'oauth2', oauth2Config: { accessToken: 'old', refreshToken: 'r' } };
    const fresh = { type: 'oauth2', oauth2Config: { accessToken: 'new', refreshToken: 'r2' } };
    const own = request('OWN', { auth: stale });
    const inheriting = request('INH', { auth: { type: 'inherit' } });
    store.dispatch(importCollection({ ...newCollection('ws-default'), id: 'c', auth: stale, requests: [own, inheriting] }));
    registerSendService({
      async sendPreparedRequest(req) {
        return { response: { status: 200, body: '' }, autoHeaders: {}, refreshedRequest: { ...req, auth: fresh } };
      },
    });
    store.dispatch(tabs.openTab(own));
    const ownTab = state().activeTabId!;
    await store.dispatch(sendRequestInTab(ownTab));
    const c = () => store.getState().collections.collections.find((x) => x.id === 'c')!;
    expect(state().tabsById[ownTab].request.auth).toEqual(fresh);
    expect(c().requests.find((r) => r.id === 'OWN')!.auth).toEqual(fresh);

    store.dispatch(tabs.openTabNew(inheriting));
    const inhTab = state().activeTabId!;
    await store.dispatch(sendRequestInTab(inhTab));
    expect(c().auth).toEqual(fresh);
    expect(c().requests.find((r) => r.id === 'INH')!.auth).toEqual({ type: 'inherit' });
  });

  it('the write-back after a send keeps the rows and body the tab holds, and a clean tab is never modified in between', async () => {
    const { store, state } = setup();
    const r = request('R1', {
      params: [{ id: 'p', key: 'a', value: '1', enabled: true }],
      headers: [{ id: 'h', key: 'X-A', value: '1', enabled: true }],
      body: { type: 'raw', subType: 'json', content: '{}' },
    });
    store.dispatch(importCollection({ ...newCollection('ws-default'), id: 'c', requests: [r] }));
    store.dispatch(tabs.openTab(r));
    const tabId = state().activeTabId!;
    registerSendService({ sendPreparedRequest: async () => ({ response: { status: 200, body: 'ok' }, autoHeaders: { 'User-Agent': 'x' } }) });
    await store.dispatch(sendRequestInTab(tabId));
    const before = state().tabsById[tabId].request;
    const dirtySeen: boolean[] = [];
    const unsubscribe = store.subscribe(() => dirtySeen.push(store.getState().tabs.tabsById[tabId].isDirty));
    await store.dispatch(sendRequestInTab(tabId));
    unsubscribe();
    const after = state().tabsById[tabId].request;
    expect(dirtySeen.length).toBeGreaterThan(0);
    expect(dirtySeen.every((d) => d === false)).toBe(true);
    // Same rows, body and automatic headers by identity, same values as the stored request.
    expect(after).toBe(before);
    const stored = store.getState().collections.collections.find((c) => c.id === 'c')!.requests[0];
    expect({ ...after, updatedAt: undefined }).toEqual({ ...stored, updatedAt: undefined });

    // An outside update still replaces what differs, with copies that share nothing with the payload.
    const payload = { ...stored, headers: [{ id: 'h', key: 'X-A', value: '2', enabled: true }] };
    store.dispatch(updateRequestInCollection(payload));
    const replaced = state().tabsById[tabId];
    expect(replaced.isDirty).toBe(true);
    expect(replaced.request.headers).toEqual(payload.headers);
    expect(replaced.request.headers).not.toBe(payload.headers);
    expect(replaced.request.params).toBe(after.params);
    expect(replaced.request.body).toBe(after.body);
  });

  it('an edited tab stays modified after its send', async () => {
    const { store, state } = setup();
    const r = request('R1');
    store.dispatch(importCollection({ ...newCollection('ws-default'), id: 'c', requests: [r] }));
    store.dispatch(tabs.openTab(r));
    const tabId = state().activeTabId!;
    store.dispatch(tabs.updateRequestUrl({ tabId, url: 'https://edited' }));
    registerSendService({ sendPreparedRequest: async () => ({ response: { status: 200 }, autoHeaders: {} }) });
    await store.dispatch(sendRequestInTab(tabId));
    expect(state().tabsById[tabId].isDirty).toBe(true);
    expect(store.getState().collections.collections[1].requests[0].url).toBe('https://edited');
  });

  it.each([
    ['a status-0 response', async () => ({ response: { status: 0, body: { message: 'Request timed out after 5 ms' } }, autoHeaders: {} }), 'Request timed out after 5 ms'],
    ['a status-0 response without message', async () => ({ response: { status: 0, body: {} }, autoHeaders: {} }), 'An unknown error occurred'],
    ['a thrown error', async () => { throw new Error('boom'); }, 'boom'],
  ])('%s rejects and sets the tab error', async (_t, send, error) => {
    const { store, state } = setup();
    store.dispatch(tabs.openTabNew(request('A')));
    const tabId = state().activeTabId!;
    registerSendService({ sendPreparedRequest: send as never });
    const result = await store.dispatch(sendRequestInTab(tabId));
    expect(result.type).toBe('tabs/sendRequest/rejected');
    expect(result.payload).toEqual({ tabId, error });
    expect(state().tabsById[tabId]).toMatchObject({ loading: false, error, response: null });
  });

  it('a missing tab fails both thunks with "Tab not found"', async () => {
    const { store } = setup();
    expect((await store.dispatch(sendRequestInTab('x'))).payload).toEqual({ tabId: 'x', error: 'Tab not found' });
    expect((await store.dispatch(cancelRequestInTab('x'))).payload).toEqual({ tabId: 'x', error: 'Tab not found' });
  });

  it.each([
    ['cancelled', { ok: true, canceled: true }, 'tabs/cancelRequest/fulfilled', 'Canceled', 1],
    ['nothing to cancel', { ok: true, canceled: false }, 'tabs/cancelRequest/fulfilled', null, 1],
    ['refused', { ok: false, canceled: false }, 'tabs/cancelRequest/rejected', 'Failed to cancel request', 0],
    ['bridge rejects', 'throw', 'tabs/cancelRequest/rejected', 'Failed to cancel request', 0],
  ])('cancel: %s', async (_t, answer, type, error, logs) => {
    const calls: string[] = [];
    vi.stubGlobal('window', {
      desktopAPI: {
        cancelRequest: async (id: string) => {
          calls.push(id);
          if (answer === 'throw') throw new Error('no');
          return answer;
        },
      },
    });
    const { store, state } = setup();
    store.dispatch(tabs.openTabNew(request('A')));
    const tabId = state().activeTabId!;
    const result = await store.dispatch(cancelRequestInTab(tabId));
    expect(calls).toEqual([tabId]);
    expect(result.type).toBe(type);
    expect(state().tabsById[tabId]).toMatchObject({ loading: false, error });
    const consoleLogs = store.getState().console.logs;
    expect(consoleLogs).toHaveLength(logs);
    if (logs) expect(consoleLogs[0]).toMatchObject({ level: 'INFO', message: `Canceled request for tab ${tabId}` });
  });
});
