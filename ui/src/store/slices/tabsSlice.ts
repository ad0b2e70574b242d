import { createAsyncThunk, createSlice, original, type PayloadAction } from '@reduxjs/toolkit';
import type { Auth, Body, Example, KeyValue, OAuth2Config, Request } from '../../model/types';
import { exampleTabId, newId } from '../../model/ids';
import { emptyBody, newKeyValue, oauth2FromConfig } from '../../model/defaults';
import { deepCopy } from '../../model/clone';
import { paramsFromUrl, reconcilePathParams, urlFromParams } from '../../model/urlParams';
import { resolveInheritedAuth } from '../../model/auth';
import { collectionIdOfRequest, renameRequest, renameResponseExample, updateCollection, updateRequestInCollection, type CollectionsState } from './collectionsSlice';
import { addHistoryItem } from './historySlice';
import { addLog } from './consoleSlice';
import type { EnvironmentsState } from './environmentsSlice';
import { getSendService, type PreparedSendResult } from '../sendService';
import { desktopBridge } from '../desktop';

export type TabResponse = PreparedSendResult['response'] & { testResults?: unknown };

export interface Tab {
  id: string;
  /** The request shown; for a folder tab the folder id; absent for a duplicated tab. */
  requestId?: string;
  name: string;
  request: Request;
  response: TabResponse | Example['response'] | null;
  loading: boolean;
  error: string | null;
  isDirty: boolean;
  requestActiveSubTab?: string;
  exampleId?: string;
  folderTabId?: string;
  folderTabCollectionId?: string;
}

export interface TabsState {
  tabsById: Record<string, Tab>;
  tabOrder: string[];
  activeTabId: string | null;
  previewTabId: string | null;
}

export const initialTabsState: TabsState = { tabsById: {}, tabOrder: [], activeTabId: null, previewTabId: null };

export type KeyValueListType = 'params' | 'headers' | 'pathParams';

// ---------------------------------------------------------------------------------------------
// Asynchronous actions. The sender itself is registered by the send feature (see sendService).

interface ThunkState {
  tabs: TabsState;
  collections: CollectionsState;
  environments: EnvironmentsState;
}

export interface SendRejection {
  tabId: string;
  error: string;
}

const UNKNOWN_SEND_ERROR = 'An unknown error occurred';

/** Meta flag of a send's write-back whose tab is marked saved right after it. */
const TAB_STAYS_SAVED = 'tabStaysSaved';
const staysSaved = (action: unknown) => (action as { meta?: Record<string, unknown> }).meta?.[TAB_STAYS_SAVED] === true;

const enabledMap = (rows: { key: string; value: string; enabled?: boolean }[] | undefined, onlyEnabled: boolean) => {
  const out: Record<string, string> = {};
  for (const v of rows ?? []) if (!onlyEnabled || v.enabled !== false) out[v.key] = v.value;
  return out;
};

/** Same names, values and order. */
function sameHeaderMap(a: Record<string, string> | undefined, b: Record<string, string>): boolean {
  if (!a) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k, i) => k === kb[i] && a[k] === b[k]);
}

export const sendRequestInTab = createAsyncThunk<
  { tabId: string; response: TabResponse },
  string,
  { state: ThunkState; rejectValue: SendRejection }
>('tabs/sendRequest', async (tabId, { getState, dispatch, rejectWithValue }) => {
  const start = getState();
  const tab = start.tabs.tabsById[tabId];
  if (!tab) return rejectWithValue({ tabId, error: 'Tab not found' });
  const sent = tab.request;
  const wasDirty = tab.isDirty;
  try {
    dispatch(addHistoryItem(sent));
    const collections = start.collections.collections;
    const collectionId = collectionIdOfRequest(start.collections, sent.id);
    const collection = collections.find((c) => c.id === collectionId) ?? null;
    const request = sent.auth?.type === 'inherit' ? { ...sent, auth: resolveInheritedAuth(sent, collection) } : sent;
    const environments = start.environments;
    const environment = environments.environments.find((e) => e.id === environments.activeEnvironmentId) ?? null;
    const service = getSendService();
    if (!service) throw new Error('No request sender is registered');
    const result = await service.sendPreparedRequest(request, environment, tabId, {}, { collection, environment });
    let response: TabResponse = result.response;
    if (response.status === 0) {
      const message = (response.body as { message?: unknown } | undefined)?.message;
      return rejectWithValue({ tabId, error: typeof message === 'string' && message ? message : UNKNOWN_SEND_ERROR });
    }
    const autoHeaders = result.autoHeaders ?? {};
    // Tokens refreshed before the send are what is kept: in the request's own auth, or in the
    // collection's when the request inherits it.
    const refreshedAuth = result.refreshedRequest?.auth;
    const ownRefresh = refreshedAuth && sent.auth?.type !== 'inherit' ? refreshedAuth : undefined;
    if (refreshedAuth && sent.auth?.type === 'inherit' && collection)
      dispatch(updateCollection({ id: collection.id, auth: { ...(collection.auth ?? { type: 'oauth2' }), ...refreshedAuth } }));
    const kept = ownRefresh ? { ...sent, auth: ownRefresh } : sent;
    const editedDuringSend = getState().tabs.tabsById[tabId]?.request !== sent;
    // The same automatic headers as the tab already holds change nothing; skipping the edit spares a
    // redraw of the request editor on every send.
    const unchanged = !ownRefresh && sameHeaderMap(getState().tabs.tabsById[tabId]?.request.autoHeaders, autoHeaders);
    const endsSaved = !wasDirty && !editedDuringSend;
    if (!unchanged)
      dispatch({
        ...tabsSlice.actions.updateRequestInTab({ tabId, changes: ownRefresh ? { autoHeaders, auth: ownRefresh } : { autoHeaders } }),
        meta: { [TAB_STAYS_SAVED]: endsSaved },
      });
    // Only a tab that shows a stored request writes back; a duplicated tab must not overwrite its original.
    if (collection && tab.requestId === sent.id) {
      const latest = getState().tabs.tabsById[tabId]?.request;
      // A tab that ends up saved is not marked modified in between: the bar and header would redraw twice.
      dispatch({ ...updateRequestInCollection({ ...kept, autoHeaders }), meta: { [TAB_STAYS_SAVED]: endsSaved } });
      // Edits typed while the request was running stay in the tab.
      if (editedDuringSend && latest) dispatch(tabsSlice.actions.updateRequestInTab({ tabId, changes: latest }));
    }
    // A tab that is still clean needs no action (each one runs every mounted selector).
    if (endsSaved && getState().tabs.tabsById[tabId]?.isDirty) dispatch(tabsSlice.actions.markTabAsSaved(tabId));
    if (sent.testScript && sent.testScript.trim() && service.runTestScript) {
      try {
        const testResults = await service.runTestScript({
          request: sent,
          response,
          environment: enabledMap(environment?.variables, false),
          collectionVariables: enabledMap(collection?.variables, true),
        });
        response = { ...response, testResults };
      } catch (err) {
        console.error('Test script failed:', err);
      }
    }
    return { tabId, response };
  } catch (err) {
    const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
    return rejectWithValue({ tabId, error: message || UNKNOWN_SEND_ERROR });
  }
});

export const cancelRequestInTab = createAsyncThunk<
  { tabId: string; canceled: boolean },
  string,
  { state: ThunkState; rejectValue: SendRejection }
>('tabs/cancelRequest', async (tabId, { getState, dispatch, rejectWithValue }) => {
  if (!getState().tabs.tabsById[tabId]) return rejectWithValue({ tabId, error: 'Tab not found' });
  try {
    let result: { ok?: boolean; canceled?: boolean } | null | undefined;
    try {
      const bridge = desktopBridge();
      result = bridge?.cancelRequest ? await bridge.cancelRequest(tabId) : { ok: false, canceled: false };
    } catch {
      result = { ok: false, canceled: false };
    }
    if (!result?.ok) return rejectWithValue({ tabId, error: 'Failed to cancel request' });
    dispatch(addLog({ level: 'INFO', message: `Canceled request for tab ${tabId}` }));
    return { tabId, canceled: result.canceled === true };
  } catch (err) {
    return rejectWithValue({ tabId, error: (err instanceof Error && err.message) || 'Unknown error' });
  }
});

// ---------------------------------------------------------------------------------------------

/** Plain data (what records hold) equal in value. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const pa = Object.getPrototypeOf(a);
  if (pa !== Object.getPrototypeOf(b) || (pa !== Object.prototype && pa !== Array.prototype && pa !== null)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k, i) => k === kb[i] && sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/**
 * A deep copy of `next` that reuses the parts of `prev` equal to it, so that writing back what the tab
 * already holds (a send stores the request into its collection) hands the editors the same rows and
 * body; `prev` itself when nothing differs.
 */
function sharedCopy(prev: Request, next: Request): Request {
  const prevKeys = Object.keys(prev);
  const nextKeys = Object.keys(next);
  let same = prevKeys.length === nextKeys.length;
  const out: Record<string, unknown> = {};
  nextKeys.forEach((k, i) => {
    const p = (prev as unknown as Record<string, unknown>)[k];
    const n = (next as unknown as Record<string, unknown>)[k];
    if (k in prev && sameValue(p, n)) out[k] = p;
    else {
      out[k] = deepCopy(n);
      same = false;
    }
    if (prevKeys[i] !== k) same = false;
  });
  return same ? prev : (out as unknown as Request);
}

function tabFor(request: Request, fields: Partial<Tab> = {}): Tab {
  return {
    id: newId(),
    requestId: request.id,
    name: request.name,
    request,
    response: null,
    loading: false,
    error: null,
    isDirty: false,
    requestActiveSubTab: 'params',
    ...fields,
  };
}

function withDefaultAuth(request: Request): Request {
  const copy = deepCopy(request);
  if (!copy.auth) copy.auth = { type: 'none' };
  return copy;
}

/** Points an existing (preview) tab at another request or folder. */
function reuseTab(tab: Tab, requestId: string, name: string, request: Request) {
  tab.requestId = requestId;
  tab.name = name;
  tab.request = request;
  tab.response = null;
  tab.error = null;
  tab.loading = false;
  tab.isDirty = false;
  tab.requestActiveSubTab = 'params';
  delete tab.exampleId;
  delete tab.folderTabId;
  delete tab.folderTabCollectionId;
}

function appendTab(state: TabsState, tab: Tab, preview: boolean) {
  state.tabsById[tab.id] = tab;
  state.tabOrder.push(tab.id);
  state.activeTabId = tab.id;
  if (preview) state.previewTabId = tab.id;
}

function folderPlaceholder(folderId: string, name: string): Request {
  return { id: folderId, name, method: 'GET', url: '', params: [], headers: [], body: { type: 'none' } };
}

/** Runs an edit on a tab's working copy; an edit that returns false changed nothing. */
function edit(state: TabsState, tabId: string, fn: (tab: Tab) => boolean | void, dirty = true) {
  const tab = state.tabsById[tabId];
  if (!tab) return;
  if (fn(tab) === false) return;
  if (dirty) tab.isDirty = true;
}

function moveRow<T extends { id: string }>(list: T[] | undefined, fromId: string, toId: string): boolean {
  if (!list || fromId === toId) return false;
  const from = list.findIndex((r) => r.id === fromId);
  const to = list.findIndex((r) => r.id === toId);
  if (from < 0 || to < 0) return false;
  const [row] = list.splice(from, 1);
  list.splice(to, 0, row);
  return true;
}

/** Bulk-edited rows keep the id and metadata of the old row with the same key (each old row used once). */
function mergeBulkRows(oldRows: readonly KeyValue[] | undefined, rows: readonly KeyValue[]): KeyValue[] {
  const taken = new Set<number>();
  return rows.map((row) => {
    const index = (oldRows ?? []).findIndex((o, i) => !taken.has(i) && o.key === row.key);
    if (index < 0) return { ...row, id: newId() };
    taken.add(index);
    const old = (oldRows ?? [])[index];
    const merged: KeyValue = { ...row, id: old.id };
    for (const k of ['description', 'type', 'required', 'deprecated'] as const) {
      if (old[k] !== undefined) (merged as unknown as Record<string, unknown>)[k] = old[k];
    }
    return merged;
  });
}

const formPairs = (body: Body): KeyValue[] | null =>
  body.type === 'form-data' || body.type === 'x-www-form-urlencoded' ? (body.pairs ??= []) : null;

const ensureAuth = (request: Request, type: string = 'none'): Auth => (request.auth ??= { type });

type TabPayload<T = object> = PayloadAction<{ tabId: string } & T>;

function removeTabs(state: TabsState, keep: (id: string) => boolean) {
  state.tabOrder = state.tabOrder.filter((id) => {
    if (keep(id)) return true;
    delete state.tabsById[id];
    return false;
  });
  if (state.previewTabId && !state.tabsById[state.previewTabId]) state.previewTabId = null;
}

const tabsSlice = createSlice({
  name: 'tabs',
  initialState: initialTabsState,
  reducers: {
    openTab(state, action: PayloadAction<Request>) {
      const request = action.payload;
      const existing = state.tabOrder.find((id) => {
        const t = state.tabsById[id];
        return t && !t.exampleId && t.requestId === request.id;
      });
      if (existing) {
        state.activeTabId = existing;
        return;
      }
      const preview = state.previewTabId ? state.tabsById[state.previewTabId] : undefined;
      if (preview && !preview.isDirty) {
        reuseTab(preview, request.id, request.name, withDefaultAuth(request));
        state.activeTabId = preview.id;
        return;
      }
      appendTab(state, tabFor(withDefaultAuth(request)), true);
    },
    openTabNew(state, action: PayloadAction<Request>) {
      appendTab(state, tabFor(deepCopy(action.payload)), false);
    },
    openFolderTab(state, action: PayloadAction<{ folderId: string; folderName: string; collectionId: string }>) {
      const { folderId, folderName, collectionId } = action.payload;
      const existing = state.tabOrder.find((id) => state.tabsById[id]?.folderTabId === folderId);
      if (existing) {
        state.activeTabId = existing;
        return;
      }
      const placeholder = folderPlaceholder(folderId, folderName);
      const preview = state.previewTabId ? state.tabsById[state.previewTabId] : undefined;
      if (preview && !preview.isDirty && !preview.folderTabId) {
        reuseTab(preview, folderId, folderName, placeholder);
        preview.folderTabId = folderId;
        preview.folderTabCollectionId = collectionId;
        state.activeTabId = preview.id;
        return;
      }
      appendTab(state, tabFor(placeholder, { folderTabId: folderId, folderTabCollectionId: collectionId }), true);
    },
    openExampleTab(state, action: PayloadAction<{ request: Request; example: Example }>) {
      const { request, example } = action.payload;
      const id = exampleTabId(example.id);
      if (state.tabsById[id]) {
        state.activeTabId = id;
        return;
      }
      appendTab(
        state,
        tabFor(deepCopy(request), { id, name: example.name, response: deepCopy(example.response), exampleId: example.id }),
        false,
      );
    },
    closeTab(state, action: PayloadAction<string>) {
      const id = action.payload;
      const index = state.tabOrder.indexOf(id);
      if (index < 0 || !state.tabsById[id]) return;
      state.tabOrder.splice(index, 1);
      delete state.tabsById[id];
      if (state.previewTabId === id) state.previewTabId = null;
      if (state.activeTabId === id) state.activeTabId = state.tabOrder[index > 0 ? index - 1 : 0] ?? null;
    },
    closeAllTabs(state) {
      state.tabsById = {};
      state.tabOrder = [];
      state.activeTabId = null;
      state.previewTabId = null;
    },
    closeUnmodifiedTabs(state) {
      removeTabs(state, (id) => state.tabsById[id]?.isDirty === true);
      if (state.activeTabId && !state.tabsById[state.activeTabId]) {
        state.activeTabId = state.tabOrder[state.tabOrder.length - 1] ?? null;
      }
    },
    closeOtherTabs(state, action: PayloadAction<string>) {
      const id = action.payload;
      if (!state.tabsById[id]) return;
      removeTabs(state, (other) => other === id);
      state.activeTabId = id;
    },
    duplicateTab(state, action: PayloadAction<string>) {
      const source = state.tabsById[action.payload];
      if (!source) return;
      const copy: Tab = { ...deepCopy(source), id: newId(), isDirty: true };
      delete copy.requestId;
      state.tabsById[copy.id] = copy;
      state.tabOrder.splice(state.tabOrder.indexOf(source.id) + 1, 0, copy.id);
      state.activeTabId = copy.id;
    },
    setActiveTab(state, action: PayloadAction<string>) {
      if (state.tabsById[action.payload]) state.activeTabId = action.payload;
    },
    markTabAsSaved(state, action: PayloadAction<string>) {
      const tab = state.tabsById[action.payload];
      if (tab) tab.isDirty = false;
    },
    replaceTabsState(_state, action: PayloadAction<TabsState>) {
      return action.payload;
    },

    // --- edits of the working copy ---
    updateRequestInTab(state, action: TabPayload<{ changes: Partial<Request> }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          Object.assign(tab.request, action.payload.changes);
        },
        !staysSaved(action),
      );
    },
    updateRequestMethod(state, action: TabPayload<{ method: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.method = action.payload.method;
      });
    },
    updateRequestUrl(state, action: TabPayload<{ url: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.url = String(action.payload.url ?? '').replace(/^[\r\n]+|[\r\n]+$/g, '');
      });
    },
    syncQueryParamsFromUrl(state, action: TabPayload<{ url: string }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          tab.request.params = paramsFromUrl(action.payload.url ?? '', tab.request.params ?? []);
        },
        false,
      );
    },
    rebuildUrlFromParams(state, action: TabPayload) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.url = urlFromParams(tab.request.url ?? '', tab.request.params ?? []);
      });
    },
    reconcileRequestPathParams(state, action: TabPayload<{ url: string }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          tab.request.pathParams = reconcilePathParams(action.payload.url ?? '', tab.request.pathParams);
        },
        false,
      );
    },
    addRequestKeyValue(state, action: TabPayload<{ type: 'params' | 'headers' }>) {
      edit(state, action.payload.tabId, (tab) => {
        (tab.request[action.payload.type] ??= []).push(newKeyValue());
      });
    },
    updateRequestKeyValue(state, action: TabPayload<{ type: KeyValueListType; updatedKeyValue: KeyValue }>) {
      edit(state, action.payload.tabId, (tab) => {
        const list = tab.request[action.payload.type];
        const index = list?.findIndex((r) => r.id === action.payload.updatedKeyValue.id) ?? -1;
        if (!list || index < 0) return false;
        list[index] = action.payload.updatedKeyValue;
      });
    },
    removeRequestKeyValue(state, action: TabPayload<{ type: KeyValueListType; id: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const list = tab.request[action.payload.type];
        const index = list?.findIndex((r) => r.id === action.payload.id) ?? -1;
        if (!list || index < 0) return false;
        list.splice(index, 1);
      });
    },
    setBulkRequestKeyValues(state, action: TabPayload<{ type: KeyValueListType; keyValues: KeyValue[] }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request[action.payload.type] = mergeBulkRows(tab.request[action.payload.type], action.payload.keyValues);
      });
    },
    reorderRequestKeyValues(state, action: TabPayload<{ type: KeyValueListType; fromId: string; toId: string }>) {
      edit(state, action.payload.tabId, (tab) =>
        moveRow(tab.request[action.payload.type], action.payload.fromId, action.payload.toId),
      );
    },
    setRequestBodyType(state, action: TabPayload<{ type: Body['type'] }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.body = emptyBody(action.payload.type);
      });
    },
    setRawBodySubType(state, action: TabPayload<{ subType: 'text' | 'json' | 'html' | 'xml' }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'raw') return false;
        tab.request.body.subType = action.payload.subType;
      });
    },
    updateRequestBody(state, action: TabPayload<{ content: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'raw') return false;
        tab.request.body.content = action.payload.content;
      });
    },
    setBinaryBody(state, action: TabPayload<{ fileName: string; dataBase64: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.body = { type: 'binary', fileName: action.payload.fileName, dataBase64: action.payload.dataBase64 };
      });
    },
    updateGraphQLQuery(state, action: TabPayload<{ query: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'graphql') return false;
        tab.request.body.query = action.payload.query;
      });
    },
    updateGraphQLVariables(state, action: TabPayload<{ variables: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'graphql') return false;
        tab.request.body.variables = action.payload.variables;
      });
    },
    updateGraphQLOperationName(state, action: TabPayload<{ operationName: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const body = tab.request.body;
        if (body?.type !== 'graphql') return false;
        if (action.payload.operationName) body.operationName = action.payload.operationName;
        else delete body.operationName;
      });
    },
    addFormDataPair(state, action: TabPayload<{ pair?: KeyValue }>) {
      edit(state, action.payload.tabId, (tab) => {
        let pairs = formPairs(tab.request.body);
        if (!pairs) {
          tab.request.body = { type: 'form-data', pairs: [] };
          pairs = tab.request.body.pairs;
        }
        pairs.push(action.payload.pair ?? newKeyValue());
      });
    },
    updateFormDataPair(state, action: TabPayload<{ pair: KeyValue }>) {
      edit(state, action.payload.tabId, (tab) => {
        const pairs = formPairs(tab.request.body);
        const index = pairs?.findIndex((p) => p.id === action.payload.pair.id) ?? -1;
        if (!pairs || index < 0) return false;
        pairs[index] = action.payload.pair;
      });
    },
    removeFormDataPair(state, action: TabPayload<{ id: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const pairs = formPairs(tab.request.body);
        const index = pairs?.findIndex((p) => p.id === action.payload.id) ?? -1;
        if (!pairs || index < 0) return false;
        pairs.splice(index, 1);
      });
    },
    setBulkFormDataPairs(state, action: TabPayload<{ pairs: KeyValue[] }>) {
      edit(state, action.payload.tabId, (tab) => {
        const body = tab.request.body;
        if (body.type !== 'form-data' && body.type !== 'x-www-form-urlencoded') return false;
        body.pairs = mergeBulkRows(body.pairs, action.payload.pairs);
      });
    },
    reorderFormDataPairs(state, action: TabPayload<{ fromId: string; toId: string }>) {
      edit(state, action.payload.tabId, (tab) =>
        moveRow(formPairs(tab.request.body) ?? undefined, action.payload.fromId, action.payload.toId),
      );
    },
    updatePreRequestScript(state, action: TabPayload<{ script: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.preRequestScript = action.payload.script;
      });
    },
    updateTestScript(state, action: TabPayload<{ script: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.testScript = action.payload.script;
      });
    },
    setRequestType(state, action: TabPayload<{ type: 'rest' | 'graphql' }>) {
      edit(state, action.payload.tabId, (tab) => {
        const request = tab.request;
        request.requestType = action.payload.type;
        if (action.payload.type === 'graphql') {
          if (request.body?.type !== 'graphql') request.body = emptyBody('graphql');
          request.method = 'POST';
        } else if (request.body?.type === 'graphql') {
          request.body = { type: 'none' };
        }
      });
    },
    setRequestActiveSubTab(state, action: TabPayload<{ subTab: string }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          tab.requestActiveSubTab = action.payload.subTab;
        },
        false,
      );
    },
    updateAuthType(state, action: TabPayload<{ type: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        ensureAuth(tab.request, action.payload.type).type = action.payload.type;
      });
    },
    updateAuthBasic(state, action: TabPayload<{ username?: string; password?: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const auth = ensureAuth(tab.request);
        auth.basic = {
          username: action.payload.username ?? auth.basic?.username ?? '',
          password: action.payload.password ?? auth.basic?.password ?? '',
        };
      });
    },
    updateAuthBearer(state, action: TabPayload<{ token: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        ensureAuth(tab.request).bearer = { token: action.payload.token };
      });
    },
    updateAuthApiKey(state, action: TabPayload<{ key: string; value: string; addTo: 'header' | 'query' }>) {
      edit(state, action.payload.tabId, (tab) => {
        const { key, value, addTo } = action.payload;
        ensureAuth(tab.request).apikey = { key, value, addTo };
      });
    },
    updateAuthOAuth1(
      state,
      action: TabPayload<{
        consumerKey: string;
        consumerSecret: string;
        accessToken: string;
        tokenSecret: string;
        signatureMethod?: string;
      }>,
    ) {
      edit(state, action.payload.tabId, (tab) => {
        const { consumerKey, consumerSecret, accessToken, tokenSecret, signatureMethod } = action.payload;
        ensureAuth(tab.request).oauth1 = { consumerKey, consumerSecret, accessToken, tokenSecret, signatureMethod };
      });
    },
    updateAuthOAuth2(state, action: TabPayload<{ accessToken: string; tokenType: string; headerPrefix: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const { accessToken, tokenType, headerPrefix } = action.payload;
        ensureAuth(tab.request).oauth2 = { accessToken, tokenType, headerPrefix };
      });
    },
    updateAuthOAuth2Config(state, action: TabPayload<{ config: Partial<OAuth2Config> }>) {
      edit(state, action.payload.tabId, (tab) => {
        const auth = ensureAuth(tab.request, 'oauth2');
        auth.oauth2Config = action.payload.config;
        if (action.payload.config?.accessToken) auth.oauth2 = oauth2FromConfig(action.payload.config);
      });
    },
  },
  extraReducers: (builder) => {
    builder
      .addCase(sendRequestInTab.pending, (state, action) => {
        const tab = state.tabsById[action.meta.arg];
        if (!tab) return;
        tab.loading = true;
        tab.error = null;
        tab.response = null;
      })
      .addCase(sendRequestInTab.fulfilled, (state, action) => {
        const tab = state.tabsById[action.payload.tabId];
        if (!tab) return;
        tab.loading = false;
        tab.response = action.payload.response;
        if (state.previewTabId === tab.id) state.previewTabId = null;
      })
      .addCase(sendRequestInTab.rejected, (state, action) => {
        const tab = state.tabsById[action.payload?.tabId ?? action.meta.arg];
        if (!tab) return;
        tab.loading = false;
        tab.error = action.payload?.error || action.error.message || UNKNOWN_SEND_ERROR;
      })
      .addCase(cancelRequestInTab.fulfilled, (state, action) => {
        const tab = state.tabsById[action.payload.tabId];
        if (!tab) return;
        tab.loading = false;
        if (action.payload.canceled) {
          tab.error = 'Canceled';
          tab.response = null;
        }
      })
      .addCase(cancelRequestInTab.rejected, (state, action) => {
        const tab = state.tabsById[action.payload?.tabId ?? action.meta.arg];
        if (!tab) return;
        tab.loading = false;
        tab.error = action.payload?.error || action.error.message || 'Failed to cancel request';
      })
      .addCase(renameRequest, (state, action) => {
        for (const id of state.tabOrder) {
          const tab = state.tabsById[id];
          if (!tab || tab.exampleId || tab.requestId !== action.payload.id) continue;
          tab.name = action.payload.name;
          if (tab.request.id === action.payload.id) tab.request.name = action.payload.name;
        }
      })
      .addCase(renameResponseExample, (state, action) => {
        // An open example tab carries the example's name as its title.
        const tab = state.tabsById[exampleTabId(action.payload.exampleId)];
        if (tab?.exampleId === action.payload.exampleId) tab.name = action.payload.name;
      })
      .addCase(updateRequestInCollection, (state, action) => {
        const id = state.tabOrder.find((tid) => {
          const t = state.tabsById[tid];
          return t && !t.exampleId && t.requestId === action.payload.id;
        });
        if (!id) return;
        const tab = state.tabsById[id];
        const kept = sharedCopy(original(tab.request) ?? tab.request, action.payload);
        if (kept !== original(tab.request)) tab.request = kept;
        if (!staysSaved(action)) tab.isDirty = true;
      });
  },
});

export const {
  openTab,
  openTabNew,
  openFolderTab,
  openExampleTab,
  closeTab,
  closeAllTabs,
  closeUnmodifiedTabs,
  closeOtherTabs,
  duplicateTab,
  setActiveTab,
  markTabAsSaved,
  replaceTabsState,
  updateRequestInTab,
  updateRequestMethod,
  updateRequestUrl,
  syncQueryParamsFromUrl,
  rebuildUrlFromParams,
  reconcileRequestPathParams,
  addRequestKeyValue,
  updateRequestKeyValue,
  removeRequestKeyValue,
  setBulkRequestKeyValues,
  reorderRequestKeyValues,
  setRequestBodyType,
  setRawBodySubType,
  updateRequestBody,
  setBinaryBody,
  updateGraphQLQuery,
  updateGraphQLVariables,
  updateGraphQLOperationName,
  addFormDataPair,
  updateFormDataPair,
  removeFormDataPair,
  setBulkFormDataPairs,
  reorderFormDataPairs,
  updatePreRequestScript,
  updateTestScript,
  setRequestType,
  setRequestActiveSubTab,
  updateAuthType,
  updateAuthBasic,
  updateAuthBearer,
  updateAuthApiKey,
  updateAuthOAuth1,
  updateAuthOAuth2,
  updateAuthOAuth2Config,
} = tabsSlice.actions;
export default tabsSlice.reducer;
