// The open tabs' records and the helpers their reducers share.
import type { PayloadAction } from '@reduxjs/toolkit';
import type { Auth, Body, Example, KeyValue, Request } from '../../model/types';
import { newId } from '../../model/ids';
import { deepCopy } from '../../model/clone';

/** The last response of a tab: the send path's normalised response, with the test results of its script. */
export type TabResponse = { status: number; body?: unknown; [k: string]: unknown } & { testResults?: unknown };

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

/** Meta flag of a send's write-back whose tab is marked saved right after it. */
export const TAB_STAYS_SAVED = 'tabStaysSaved';
export const staysSaved = (action: unknown) => (action as { meta?: Record<string, unknown> }).meta?.[TAB_STAYS_SAVED] === true;

export type TabPayload<T = object> = PayloadAction<{ tabId: string } & T>;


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
export function sharedCopy(prev: Request, next: Request): Request {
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

export function tabFor(request: Request, fields: Partial<Tab> = {}): Tab {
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

export function withDefaultAuth(request: Request): Request {
  const copy = deepCopy(request);
  if (!copy.auth) copy.auth = { type: 'none' };
  return copy;
}

/** Points an existing (preview) tab at another request or folder. */
export function reuseTab(tab: Tab, requestId: string, name: string, request: Request) {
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

export function appendTab(state: TabsState, tab: Tab, preview: boolean) {
  state.tabsById[tab.id] = tab;
  state.tabOrder.push(tab.id);
  state.activeTabId = tab.id;
  if (preview) state.previewTabId = tab.id;
}

export function folderPlaceholder(folderId: string, name: string): Request {
  return { id: folderId, name, method: 'GET', url: '', params: [], headers: [], body: { type: 'none' } };
}

/** Runs an edit on a tab's working copy; an edit that returns false changed nothing. */
export function edit(state: TabsState, tabId: string, fn: (tab: Tab) => boolean | void, dirty = true) {
  const tab = state.tabsById[tabId];
  if (!tab) return;
  if (fn(tab) === false) return;
  if (dirty) tab.isDirty = true;
}

export function moveRow<T extends { id: string }>(list: T[] | undefined, fromId: string, toId: string): boolean {
  if (!list || fromId === toId) return false;
  const from = list.findIndex((r) => r.id === fromId);
  const to = list.findIndex((r) => r.id === toId);
  if (from < 0 || to < 0) return false;
  const [row] = list.splice(from, 1);
  list.splice(to, 0, row);
  return true;
}

/** Bulk-edited rows keep the id and metadata of the old row with the same key (each old row used once). */
export function mergeBulkRows(oldRows: readonly KeyValue[] | undefined, rows: readonly KeyValue[]): KeyValue[] {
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

export const formPairs = (body: Body): KeyValue[] | null =>
  body.type === 'form-data' || body.type === 'x-www-form-urlencoded' ? (body.pairs ??= []) : null;

export const ensureAuth = (request: Request, type: string = 'none'): Auth => (request.auth ??= { type });


export function removeTabs(state: TabsState, keep: (id: string) => boolean) {
  state.tabOrder = state.tabOrder.filter((id) => {
    if (keep(id)) return true;
    delete state.tabsById[id];
    return false;
  });
  if (state.previewTabId && !state.tabsById[state.previewTabId]) state.previewTabId = null;
}
