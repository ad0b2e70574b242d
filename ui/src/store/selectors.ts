import { createSelector } from '@reduxjs/toolkit';
import type { RootState } from './rootReducer';
import type { Tab } from './slices/tabsSlice';
import { readResponseView, type ResponseView } from './slices/responseViewStateSlice';
import { displayOrderKeeper } from './collectionOrder';
import { collectionLookup } from './collectionLookup';

const selectTabsState = (s: RootState) => s.tabs;
const selectCollectionList = (s: RootState) => s.collections.collections;
const selectActiveWorkspaceId = (s: RootState) => s.workspaces.activeId;

/** Open tabs in tab order; ids without a tab are skipped. */
export const selectOpenTabs = createSelector([selectTabsState], (tabs): Tab[] =>
  tabs.tabOrder.map((id) => tabs.tabsById[id]).filter((t): t is Tab => !!t),
);

/** What the tab bar shows of a tab. */
export interface TabHead {
  id: string;
  name: string;
  isDirty: boolean;
  /** The method badge: the request's method, or "GQL" for a GraphQL request. */
  method: string;
  kind: 'request' | 'folder' | 'example';
}

const sameHead = (a: TabHead, b: TabHead) => a.name === b.name && a.isDirty === b.isDirty && a.method === b.method && a.kind === b.kind;

function tabHeadsKeeper() {
  let heads = new Map<string, TabHead>();
  let last: TabHead[] = [];
  return (tabs: RootState['tabs']): TabHead[] => {
    const next = new Map<string, TabHead>();
    const list: TabHead[] = [];
    for (const id of tabs.tabOrder) {
      const t = tabs.tabsById[id];
      if (!t) continue;
      const fresh: TabHead = {
        id,
        name: t.name,
        isDirty: t.isDirty,
        method: t.request.requestType === 'graphql' ? 'GQL' : String(t.request.method || ''),
        kind: t.folderTabId ? 'folder' : t.exampleId ? 'example' : 'request',
      };
      const old = heads.get(id);
      const head = old && sameHead(old, fresh) ? old : fresh;
      next.set(id, head);
      list.push(head);
    }
    heads = next;
    // A send, a body edit or a response leaves every head as it was: the same array comes back.
    if (list.length === last.length && list.every((h, i) => h === last[i])) return last;
    last = list;
    return list;
  };
}

/** The open tabs as the tab bar shows them, in tab order; unchanged heads keep their identity. */
export const selectTabHeads = createSelector([selectTabsState], tabHeadsKeeper());

export const selectActiveTab = (s: RootState): Tab | null =>
  (s.tabs.activeTabId && s.tabs.tabsById[s.tabs.activeTabId]) || null;

/** Request id → true for every modified tab that shows a request. */
export const selectDirtyRequestIds = createSelector([selectTabsState], (tabs) => {
  const out: Record<string, true> = {};
  for (const id of tabs.tabOrder) {
    const t = tabs.tabsById[id];
    if (t?.isDirty && t.requestId && !t.folderTabId) out[t.requestId] = true;
  }
  return out;
});

/** The active workspace's collections, favourites first, then by name. */
const keepDisplayOrder = displayOrderKeeper();
export const selectActiveWorkspaceCollections = createSelector(
  [selectCollectionList, selectActiveWorkspaceId],
  (collections, activeId) => keepDisplayOrder(collections.filter((c) => (c.workspaceId || activeId) === activeId)),
);

/** Environments of the active workspace, and those of no workspace. */
export const selectActiveWorkspaceEnvironments = createSelector(
  [(s: RootState) => s.environments.environments, selectActiveWorkspaceId],
  (environments, activeId) => environments.filter((e) => !e.workspaceId || e.workspaceId === activeId),
);

export const selectActiveEnvironment = (s: RootState) =>
  s.environments.environments.find((e) => e.id === s.environments.activeEnvironmentId) ?? null;

/** Request id → collection id and folder id → collection id, rebuilt when the collections change. */
export const selectCollectionIndex = createSelector([(s: RootState) => s.collections], collectionLookup);

export const selectResponseView = (s: RootState, tabId: string): ResponseView =>
  readResponseView(s.responseViewState, tabId);
