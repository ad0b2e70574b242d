import { afterEach, describe, expect, it, vi } from 'vitest';
import { sendRequestInTab, cancelRequestInTab } from '../features/send';
import { createAppStore } from './store';
import * as ws from './slices/workspacesSlice';
import * as env from './slices/environmentsSlice';
import * as hist from './slices/historySlice';
import * as modals from './slices/modalsSlice';
import * as settings from './slices/settingsSlice';
import * as consoleSlice from './slices/consoleSlice';
import * as vault from './slices/vaultSlice';
import * as cookie from './slices/cookieJarSlice';
import * as views from './slices/responseViewStateSlice';
import * as tabs from './slices/tabsSlice';
import * as collections from './slices/collectionsSlice';
import { selectActiveWorkspaceCollections, selectActiveWorkspaceEnvironments } from './selectors';
import { newHttpRequest, GIT_CONFIG_DEFAULTS, newCollection } from '../model/defaults';

afterEach(() => vi.useRealTimers());

describe('action types are "slice/reducer"', () => {
  const modules = { collections, environments: env, settings, console: consoleSlice, tabs, history: hist, workspaces: ws, modals, cookieJar: cookie, vault, responseViewState: views };
  const expected: Record<string, string[]> = {
    workspaces: ['addWorkspace', 'renameWorkspace', 'deleteWorkspace', 'setActiveWorkspace', 'updateWorkspaceDescription', 'setWorkspaceLocked', 'updateWorkspaceGitConfig'],
    collections: ['replaceCollectionsState', 'importCollection', 'renameCollection', 'updateCollection', 'deleteCollection', 'toggleCollectionFavorite', 'moveCollectionToWorkspace', 'addFolder', 'renameFolder', 'updateFolderDescription', 'deleteFolder', 'addFolderTreeToCollection', 'addRequestToCollection', 'addRequestToFolder', 'renameRequest', 'deleteRequest', 'duplicateRequest', 'updateRequestInCollection', 'moveRequestToFolder', 'moveRequestToCollectionRoot', 'moveRequest', 'moveFolder', 'saveResponseExample', 'deleteResponseExample', 'renameResponseExample'],
    environments: ['replaceEnvironmentsState', 'setActiveEnvironment', 'addEnvironment', 'duplicateEnvironment', 'deleteEnvironment', 'updateEnvironment', 'setGlobalVariables', 'upsertActiveEnvVariable'],
    history: ['replaceHistoryState', 'addHistoryItem', 'clearHistory'],
    modals: ['openModal', 'closeModal'],
    responseViewState: ['setResponseActiveTab', 'setResponseWrapLines', 'setResponseFilterVisible', 'setResponseFilterQuery', 'setResponseShowSearch', 'setResponsePdfMode', 'resetResponseViewForPayloadChange', 'clearResponseViewState'],
    tabs: ['openTab', 'openTabNew', 'openFolderTab', 'openExampleTab', 'closeTab', 'closeAllTabs', 'closeUnmodifiedTabs', 'closeOtherTabs', 'duplicateTab', 'setActiveTab', 'markTabAsSaved', 'replaceTabsState', 'updateRequestInTab', 'updateRequestMethod', 'updateRequestUrl', 'syncQueryParamsFromUrl', 'rebuildUrlFromParams', 'reconcileRequestPathParams', 'addRequestKeyValue', 'updateRequestKeyValue', 'removeRequestKeyValue', 'setBulkRequestKeyValues', 'reorderRequestKeyValues', 'setRequestBodyType', 'setRawBodySubType', 'updateRequestBody', 'setBinaryBody', 'updateGraphQLQuery', 'updateGraphQLVariables', 'updateGraphQLOperationName', 'addFormDataPair', 'updateFormDataPair', 'removeFormDataPair', 'setBulkFormDataPairs', 'reorderFormDataPairs', 'updatePreRequestScript', 'updateTestScript', 'setRequestType', 'setRequestActiveSubTab', 'updateAuthType', 'updateAuthBasic', 'updateAuthBearer', 'updateAuthApiKey', 'updateAuthOAuth1', 'updateAuthOAuth2', 'updateAuthOAuth2Config'],
    settings: ['setTheme', 'setSystemLightTheme', 'setSystemDarkTheme', 'setRequestTimeout', 'setResponseLayout', 'setSidebarActiveTab', 'setSidebarOpenSections', 'setSidebarSection', 'setAlwaysDiscardUnsavedOnClose', 'setUseKeychainStore', 'setSendNoCacheHeader', 'setSendUuidTokenHeader', 'setEnableTraceLogging', 'setRedactSensitiveHeaders', 'setRedactMode', 'setShowHistoryTimestamp', 'setFollowRedirectsDefault', 'setMaxRedirectsDefault', 'setSslVerificationEnabled', 'setClientCertificates', 'setEditorFontFamily', 'setEditorFontSize'],
    console: ['addLog', 'updateLog', 'clearLogs'],
    vault: ['setupVault', 'unlockVault', 'lockVault', 'resetVault', 'replaceVaultSecrets', 'addVaultSecret', 'updateVaultSecret', 'deleteVaultSecret', 'toggleVaultSecret', 'setVaultKeyStored'],
    cookieJar: ['replaceCookieJarState', 'setCookiesFromResponse', 'setCookie', 'removeCookie', 'clearDomain', 'clearAll'],
  };
  it.each(Object.entries(expected))('%s', (slice, names) => {
    const mod = modules[slice as keyof typeof modules] as unknown as Record<string, { type: string }>;
    expect(names.map((n) => mod[n]?.type)).toEqual(names.map((n) => `${slice}/${n}`));
  });

  it('thunks and slice order', () => {
    expect(sendRequestInTab.typePrefix).toBe('tabs/sendRequest');
    expect(cancelRequestInTab.typePrefix).toBe('tabs/cancelRequest');
    expect(Object.keys(createAppStore().getState())).toEqual(['collections', 'environments', 'settings', 'console', 'tabs', 'history', 'workspaces', 'modals', 'cookieJar', 'vault', 'responseViewState']);
  });
});

describe('initial state', () => {
  it('starts from the documented slice states', () => {
    const s = createAppStore().getState();
    expect(s.workspaces).toEqual({ list: [{ id: 'ws-default', name: 'Default Workspace' }], activeId: 'ws-default' });
    expect(s.collections.collections.map((c) => [c.id, c.workspaceId])).toEqual([['default-collection', 'ws-default']]);
    expect(s.environments).toEqual({ environments: [], activeEnvironmentId: null, globalVariables: [] });
    expect(s.tabs).toEqual({ tabsById: {}, tabOrder: [], activeTabId: null, previewTabId: null });
    expect(s.history).toEqual({ requests: [] });
    expect(Object.values(s.modals).every((v) => v === false)).toBe(true);
    expect(s.responseViewState).toEqual({ byTabId: {}, defaultWrapLines: true });
    expect(s.settings).toMatchObject({ theme: 'system', requestTimeout: 5000, maxRedirectsDefault: 10, redactSensitiveHeaders: true, editorFontSize: 12 });
    expect(s.vault).toEqual({ isUnlocked: false, hasVault: false, vaultKeyStored: false, vaultKeyHash: null, secrets: [] });
    expect(s.cookieJar).toEqual({ jarJSON: null });
  });
});

describe('workspaces', () => {
  const two = () => createAppStore({ workspaces: { list: [{ id: 'ws-default', name: 'Default Workspace' }, { id: 'w2', name: 'Two' }], activeId: 'w2' } });

  it('deleting the active other workspace makes ws-default active; ws-default itself is never deleted', () => {
    const store = two();
    store.dispatch(ws.deleteWorkspace('ws-default'));
    expect(store.getState().workspaces.list).toHaveLength(2);
    store.dispatch(ws.deleteWorkspace('w2'));
    expect(store.getState().workspaces).toEqual({ list: [{ id: 'ws-default', name: 'Default Workspace' }], activeId: 'ws-default' });
  });

  it('the first remaining becomes active, and ws-default is put back at the head when missing', () => {
    const store = createAppStore({ workspaces: { list: [{ id: 'a', name: 'A' }, { id: 'b', name: 'B' }], activeId: 'a' } });
    store.dispatch(ws.deleteWorkspace('a'));
    expect(store.getState().workspaces).toEqual({ list: [{ id: 'ws-default', name: 'Default Workspace' }, { id: 'b', name: 'B' }], activeId: 'b' });
    store.dispatch(ws.deleteWorkspace('b'));
    expect(store.getState().workspaces).toEqual({ list: [{ id: 'ws-default', name: 'Default Workspace' }], activeId: 'ws-default' });
  });

  it('deleting does not look at locked; a missing id changes nothing', () => {
    const store = two();
    store.dispatch(ws.setWorkspaceLocked({ id: 'w2', locked: true }));
    const before = store.getState().workspaces;
    for (const a of [ws.deleteWorkspace('nope'), ws.setActiveWorkspace('nope'), ws.renameWorkspace({ id: 'nope', name: 'x' }), ws.updateWorkspaceGitConfig({ id: 'nope', config: {} })]) store.dispatch(a);
    expect(store.getState().workspaces).toBe(before);
    store.dispatch(ws.deleteWorkspace('w2'));
    expect(store.getState().workspaces.list.map((w) => w.id)).toEqual(['ws-default']);
  });

  it('adds with a new UUID and makes it active; git config overlays defaults', () => {
    const store = two();
    const action = store.dispatch(ws.addWorkspace({ name: 'Workspace 3' }));
    const { list, activeId } = store.getState().workspaces;
    expect(activeId).toBe(action.payload.id);
    expect(list[2]).toEqual({ id: action.payload.id, name: 'Workspace 3' });
    store.dispatch(ws.updateWorkspaceGitConfig({ id: 'w2', config: { enabled: true } }));
    store.dispatch(ws.updateWorkspaceGitConfig({ id: 'w2', config: { branch: 'dev' } }));
    expect(store.getState().workspaces.list[1].gitConfig).toEqual({ ...GIT_CONFIG_DEFAULTS, enabled: true, branch: 'dev' });
  });

  it('selectors show the active workspace collections and the environments with no workspace', () => {
    const store = createAppStore({
      workspaces: { list: [{ id: 'ws-default', name: 'D' }, { id: 'w2', name: 'T' }], activeId: 'w2' },
      collections: { collections: [{ ...newCollection('w2'), id: 'x', name: 'b' }, { ...newCollection('ws-default'), id: 'y' }, { ...newCollection('w2'), id: 'z', name: 'a' }] },
      environments: { environments: [{ id: 'e1', name: 'e1', variables: [], workspaceId: 'w2' }, { id: 'e2', name: 'e2', variables: [] }, { id: 'e3', name: 'e3', variables: [], workspaceId: 'ws-default' }], activeEnvironmentId: null, globalVariables: [] },
    });
    expect(selectActiveWorkspaceCollections(store.getState()).map((c) => c.id)).toEqual(['z', 'x']);
    expect(selectActiveWorkspaceEnvironments(store.getState()).map((e) => e.id)).toEqual(['e1', 'e2']);
  });
});

describe('history', () => {
  it('caps at 50, newest first, and ignores an entry whose id equals the newest', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(10_000);
    const store = createAppStore();
    for (let i = 0; i < 51; i++) {
      vi.setSystemTime(10_000 + i);
      store.dispatch(hist.addHistoryItem(newHttpRequest({ id: `r${i}`, name: `n${i}` })));
    }
    const list = store.getState().history.requests;
    expect(list).toHaveLength(50);
    expect(list[0]).toMatchObject({ id: 'hist-10050', name: 'n50', timestamp: new Date(10_050).toISOString() });
    expect(list[49].name).toBe('n1');
    const before = store.getState().history;
    store.dispatch(hist.addHistoryItem({ ...list[0] }));
    expect(store.getState().history).toBe(before);
    store.dispatch(hist.clearHistory());
    expect(store.getState().history.requests).toEqual([]);
  });

  it('two entries in one millisecond get different ids', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(5_000);
    const store = createAppStore();
    store.dispatch(hist.addHistoryItem(newHttpRequest({ id: 'a' })));
    store.dispatch(hist.addHistoryItem(newHttpRequest({ id: 'b' })));
    expect(store.getState().history.requests.map((h) => h.id)).toEqual(['hist-5001', 'hist-5000']);
  });
});

describe('environments, modals, settings, console, vault', () => {
  it('environment actions', () => {
    const store = createAppStore({ environments: { environments: [
      { id: 'e1', name: 'Dev', color: '#f00', workspaceId: 'w', variables: [{ id: 'v1', key: 'k', value: 'v' }, { id: 'v2', key: 's', value: 'secret', type: 'secret' }] },
      { id: 'e2', name: 'Prod', variables: [] },
    ], activeEnvironmentId: 'e1', globalVariables: [] } });
    store.dispatch(env.duplicateEnvironment('e1'));
    const copy = store.getState().environments.environments[2];
    expect(copy).toMatchObject({ name: 'Dev (Copy)', color: '#f00', workspaceId: 'w' });
    expect(copy.id).toMatch(/^env-[0-9a-f-]{36}$/);
    expect(copy.variables.map((v) => v.value)).toEqual(['v', '']);
    expect(copy.variables[0].id).not.toBe('v1');
    store.dispatch(env.upsertActiveEnvVariable({ key: 'k', value: 'new' }));
    store.dispatch(env.upsertActiveEnvVariable({ key: 'added', value: '1' }));
    expect(store.getState().environments.environments[0].variables.slice(-1)[0]).toMatchObject({ key: 'added', value: '1', initialValue: '', enabled: true, type: 'default' });
    expect(store.getState().environments.environments[0].variables[0].value).toBe('new');
    store.dispatch(env.deleteEnvironment('e1'));
    expect(store.getState().environments.activeEnvironmentId).toBe('e2');
    store.dispatch(env.setActiveEnvironment(''));
    expect(store.getState().environments.activeEnvironmentId).toBeNull();
  });

  it('modals open and close by name; other names do nothing', () => {
    const store = createAppStore();
    store.dispatch(modals.openModal('manage-workspace'));
    store.dispatch(modals.openModal('cookies'));
    store.dispatch(modals.closeModal('cookies'));
    const before = store.getState().modals;
    store.dispatch(modals.openModal('toString'));
    expect(store.getState().modals).toBe(before);
    expect(Object.entries(before).filter(([, v]) => v).map(([k]) => k)).toEqual(['isManageWorkspaceOpen']);
  });

  it.each([
    [settings.setMaxRedirectsDefault(-1), 'maxRedirectsDefault', 10],
    [settings.setMaxRedirectsDefault('abc'), 'maxRedirectsDefault', 10],
    [settings.setMaxRedirectsDefault(3.7), 'maxRedirectsDefault', 3],
    [settings.setEditorFontSize(0), 'editorFontSize', 12],
    [settings.setEditorFontSize(14.9), 'editorFontSize', 14],
    [settings.setClientCertificates('x'), 'clientCertificates', []],
    [settings.setSidebarSection({ id: 'c1', open: false }), 'sidebarOpenSections', { history: true, c1: false }],
    [settings.setTheme('nord'), 'theme', 'nord'],
  ])('settings %#', (action, key, value) => {
    const store = createAppStore();
    store.dispatch(action);
    expect(store.getState().settings[key as keyof settings.SettingsState]).toEqual(value);
  });

  it('console entries get an id and a local time; updateLog changes the last of a request', () => {
    const store = createAppStore();
    store.dispatch(consoleSlice.addLog({ level: 'INFO', message: 'a', requestId: 'r' }));
    store.dispatch(consoleSlice.addLog({ level: 'TRACE', message: 'b', requestId: 'r' }));
    store.dispatch(consoleSlice.updateLog({ requestId: 'r', updates: { statusCode: 200 } }));
    const [a, b] = store.getState().console.logs;
    expect(a.id).toMatch(/^log-\d+-0\.\d+/);
    expect(a.timestamp).toMatch(/^\d{2}:\d{2}:\d{2}\.\d{3}$/);
    expect([a.statusCode, b.statusCode]).toEqual([undefined, 200]);
    expect(consoleSlice.consoleTimestamp(new Date(2020, 0, 1, 3, 4, 5, 6))).toBe('03:04:05.006');
  });

  it('console writes leave earlier states and entries as they were; an update of an unknown request changes nothing', () => {
    const store = createAppStore();
    store.dispatch(consoleSlice.addLog({ level: 'INFO', message: 'a', requestId: 'r' }));
    const first = store.getState().console;
    store.dispatch(consoleSlice.addLog({ level: 'INFO', message: 'b', requestId: 's' }));
    store.dispatch(consoleSlice.updateLog({ requestId: 'r', updates: { statusCode: 201 } }));
    expect(first.logs.map((l) => [l.message, l.statusCode])).toEqual([['a', undefined]]);
    const now = store.getState().console.logs;
    expect(now.map((l) => [l.message, l.statusCode])).toEqual([['a', 201], ['b', undefined]]);
    expect(Object.isFrozen(now[0])).toBe(true);
    store.dispatch(consoleSlice.updateLog({ requestId: 'nope', updates: { statusCode: 500 } }));
    expect(store.getState().console.logs).toBe(now);
    store.dispatch(consoleSlice.clearLogs());
    expect(store.getState().console.logs).toEqual([]);
    store.dispatch(consoleSlice.addLog({ level: 'INFO', message: 'c' }));
    expect(store.getState().console.logs.map((l) => l.message)).toEqual(['c']);
  });

  it('vault setup, toggle and reset', () => {
    const store = createAppStore();
    store.dispatch(vault.setupVault({ vaultKeyHash: 'h', vaultKeyStored: true }));
    store.dispatch(vault.addVaultSecret({ id: 's', key: 'k', enabled: true }));
    store.dispatch(vault.toggleVaultSecret('s'));
    expect(store.getState().vault).toMatchObject({ isUnlocked: true, hasVault: true, vaultKeyHash: 'h', secrets: [{ enabled: false }] });
    expect(store.getState().vault.secrets[0].updatedAt).toMatch(/Z$/);
    store.dispatch(vault.resetVault());
    expect(store.getState().vault).toEqual(vault.initialVaultState);
    store.dispatch(cookie.replaceCookieJarState({}));
    expect(store.getState().cookieJar).toEqual({ jarJSON: null });
  });
});

describe('getStore', () => {
  it('throws before initStore', async () => {
    vi.resetModules();
    const mod = await import('./store');
    expect(() => mod.getStore()).toThrow('Store not initialized. Call initStore first.');
  });
});
