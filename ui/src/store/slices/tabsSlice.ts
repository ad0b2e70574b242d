import { createSlice, original, type PayloadAction, type UnknownAction } from '@reduxjs/toolkit';
import type { Example, Request } from '../../model/types';
import { exampleTabId, newId } from '../../model/ids';
import { deepCopy } from '../../model/clone';
import { renameRequest, renameResponseExample, updateRequestInCollection } from './collectionsSlice';
import {
  appendTab,
  folderPlaceholder,
  initialTabsState,
  removeTabs,
  reuseTab,
  sharedCopy,
  staysSaved,
  tabFor,
  withDefaultAuth,
  type Tab,
  type TabResponse,
  type TabsState,
} from './tabModel';
import { tabEditReducers } from './tabEdits';

export { initialTabsState, TAB_STAYS_SAVED, type Tab, type TabResponse, type TabsState, type KeyValueListType } from './tabModel';

/** The send and cancel actions of a tab; their thunks live with the send feature. */
export const SEND_REQUEST = 'tabs/sendRequest';
export const CANCEL_REQUEST = 'tabs/cancelRequest';
export const UNKNOWN_SEND_ERROR = 'An unknown error occurred';

export interface SendRejection {
  tabId: string;
  error: string;
}

/** The lifecycle actions of the send and cancel thunks, as the reducers read them. */
interface Lifecycle<P> extends UnknownAction {
  payload: P;
  meta: { arg: string };
  error?: { message?: string };
}
const lifecycle =
  <P,>(type: string) =>
  (action: UnknownAction): action is Lifecycle<P> =>
    action.type === type;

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
    ...tabEditReducers,
  },
  extraReducers: (builder) => {
    builder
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
      })
      .addMatcher(lifecycle<undefined>(`${SEND_REQUEST}/pending`), (state, action) => {
        const tab = state.tabsById[action.meta.arg];
        if (!tab) return;
        tab.loading = true;
        tab.error = null;
        tab.response = null;
      })
      .addMatcher(lifecycle<{ tabId: string; response: TabResponse }>(`${SEND_REQUEST}/fulfilled`), (state, action) => {
        const tab = state.tabsById[action.payload.tabId];
        if (!tab) return;
        tab.loading = false;
        tab.response = action.payload.response;
        if (state.previewTabId === tab.id) state.previewTabId = null;
      })
      .addMatcher(lifecycle<SendRejection | undefined>(`${SEND_REQUEST}/rejected`), (state, action) => {
        const tab = state.tabsById[action.payload?.tabId ?? action.meta.arg];
        if (!tab) return;
        tab.loading = false;
        tab.error = action.payload?.error || action.error?.message || UNKNOWN_SEND_ERROR;
      })
      .addMatcher(lifecycle<{ tabId: string; canceled: boolean }>(`${CANCEL_REQUEST}/fulfilled`), (state, action) => {
        const tab = state.tabsById[action.payload.tabId];
        if (!tab) return;
        tab.loading = false;
        if (action.payload.canceled) {
          tab.error = 'Canceled';
          tab.response = null;
        }
      })
      .addMatcher(lifecycle<SendRejection | undefined>(`${CANCEL_REQUEST}/rejected`), (state, action) => {
        const tab = state.tabsById[action.payload?.tabId ?? action.meta.arg];
        if (!tab) return;
        tab.loading = false;
        tab.error = action.payload?.error || action.error?.message || 'Failed to cancel request';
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
